#include "virtual_modem/replay_modem.h"

#include <algorithm>

#include "trace/trace_timeline.h"

namespace {

// An upload that goes quiet this long, short of or past the recorded length, has ended: the
// utility then waits seconds for the boot loader's report.
constexpr std::int64_t UploadQuietMs = 3000;

std::string Digest(Sha256 sha) { return sha.HexDigest(); }

// The cut is made on the raw bytes, before ShownBytes renders them, so most does not limit the
// length of the result.
std::string Clipped(const std::string& bytes, std::size_t most) {
  return ShownBytes(bytes.size() > most ? bytes.substr(0, most) : bytes) + (bytes.size() > most ? "..." : "");
}

}  // namespace

ReplayModem::ReplayModem(EventLoop& loop, const Trace& trace, ReplayOptions options)
    : Loop(loop), Options(options), CutTrace(trace.Cut), StartMs(loop.NowMs()) {
  Port = options.Com;
  if (Port == 0) {
    for (TraceKind kind : {TraceKind::Rx, TraceKind::Tx}) {
      for (const TraceRecord& r : trace.Records) {
        if (r.Kind == kind) {
          Port = r.Com;
          break;
        }
      }
      if (Port != 0) break;
    }
    if (Port == 0) Port = 1;
  }
  std::int64_t step = 0;
  int baud = 115200;
  double lineFreeMs = 0;
  for (const TraceRecord& r : trace.Records) {
    if (r.Kind == TraceKind::Step) step = r.Number.value_or(0);
    if (r.Com != Port) continue;
    if ((r.Kind == TraceKind::Open || r.Kind == TraceKind::Baud) && r.Baud > 0) baud = r.Baud;
    if (r.Kind != TraceKind::Tx && r.Kind != TraceKind::Rx && r.Kind != TraceKind::LineError && r.Kind != TraceKind::Open &&
        r.Kind != TraceKind::Close) {
      continue;
    }
    if (r.Kind == TraceKind::Tx && r.LineBytes() == 0) continue;
    Item item;
    item.Kind = r.Kind;
    item.AtMs = r.AtMs;
    item.Step = step;
    item.Bytes = r.Kind == TraceKind::LineError ? r.Text : r.Bytes;
    item.Length = r.LineBytes();
    item.Sha256 = r.Sha256;
    if (r.Kind == TraceKind::Open) {
      item.Length = 0;
      item.ArrivedMs = static_cast<double>(r.AtMs);
    } else if (r.Kind == TraceKind::Tx) {
      // Ten bits a byte: what the host wrote reached the modem only as fast as the line took it.
      lineFreeMs = std::max(lineFreeMs, static_cast<double>(r.AtMs)) + static_cast<double>(item.Length) * 10000.0 / baud;
      item.ArrivedMs = lineFreeMs;
    }
    Items.push_back(std::move(item));
  }
  TxAt = NextTx(0);
  Loop.Post([this, alive = std::weak_ptr<bool>(Alive)] {
    if (auto still = alive.lock(); still && *still) Play();
  });
}

ReplayModem::~ReplayModem() {
  *Alive = false;
  if (Timer) Loop.Cancel(Timer);
  if (QuietTimer) Loop.Cancel(QuietTimer);
}

void ReplayModem::ForgetUpload() {
  UploadSent = 0;
  UploadSha = Sha256();
  UploadDiffers = false;
  if (QuietTimer) Loop.Cancel(QuietTimer);
  QuietTimer = 0;
}

void ReplayModem::TakeUpload(std::string_view part) {
  UploadSent += part.size();
  UploadSha.Add(part);
  UploadLastMs = Elapsed();
  if (QuietTimer) Loop.Cancel(QuietTimer);
  QuietTimer = Loop.ScheduleAt(Loop.NowMs() + UploadQuietMs, [this, alive = std::weak_ptr<bool>(Alive)] {
    if (auto still = alive.lock(); !still || !*still) return;
    QuietTimer = 0;
    UploadWentQuiet();
  });
}

void ReplayModem::UploadWentQuiet() {
  if (Diverged() || TxAt >= Items.size()) return;
  const Item& tx = Items[TxAt];
  Diverge("at " + std::to_string(UploadLastMs) + " ms (recorded at " + std::to_string(tx.AtMs) + " ms, step " +
          std::to_string(tx.Step) + ") the utility sent an upload of " + std::to_string(UploadSent) + " bytes (SHA-256 " +
          Digest(UploadSha) + ") where the recording has " + std::to_string(tx.Length) + " bytes (SHA-256 " + tx.Sha256 +
          ")");
}

std::size_t ReplayModem::NextTx(std::size_t from) const {
  while (from < Items.size() && Items[from].Kind != TraceKind::Tx && Items[from].Kind != TraceKind::Open) ++from;
  return from;
}

void ReplayModem::Synced(std::size_t index) {
  Offset = static_cast<double>(Loop.NowMs()) - Items[index].ArrivedMs;
  TxAt = NextTx(index + 1);
  TxPos = 0;
  TxSeen.clear();
  TxSha = Sha256();
  ForgetUpload();
}

void ReplayModem::LineClosed() {
  if (Diverged()) return;
  std::size_t close = CloseAt;
  while (close < Items.size() && Items[close].Kind != TraceKind::Close) ++close;
  if (close >= Items.size()) return;
  CloseAt = close + 1;
  // What the host wrote just before a close may never have left it, and what the modem said then
  // never reached it: the recording goes on after the close.
  if (TxAt < close) {
    TxAt = NextTx(close + 1);
    TxPos = 0;
    TxSeen.clear();
    TxSha = Sha256();
    ForgetUpload();
  }
  if (PlayAt < close) {
    if (Timer) Loop.Cancel(Timer);
    Timer = 0;
    PlayAt = close + 1;
  }
  Play();
}

void ReplayModem::LineOpened() {
  // What the modem said on its own when the port opened is timed from the open.
  if (!Diverged() && TxAt < Items.size() && Items[TxAt].Kind == TraceKind::Open) {
    Synced(TxAt);
    Play();
  }
}

bool ReplayModem::PlayedThrough() const { return !Diverged() && TxAt == Items.size() && PlayAt >= Items.size(); }

void ReplayModem::Diverge(const std::string& why) {
  if (Diverged()) return;
  Divergence = why;
  if (Timer) Loop.Cancel(Timer);
  Timer = 0;
  if (QuietTimer) Loop.Cancel(QuietTimer);
  QuietTimer = 0;
  if (OnDiverged) OnDiverged(why);
}

void ReplayModem::FromHost(std::string_view bytes) {
  if (Diverged()) return;
  const std::int64_t now = Elapsed();
  std::size_t i = 0;
  // Past an upload that differed, everything the host sends is more of that upload until it goes quiet.
  if (UploadDiffers) {
    TakeUpload(bytes);
    return;
  }
  while (i < bytes.size()) {
    if (TxAt >= Items.size()) {
      Diverge("past the end of the recording" + std::string(CutTrace ? " (the trace was cut)" : "") + ", at " +
              std::to_string(now) + " ms the utility sent \"" + Clipped(std::string(bytes.substr(i)), 40) + "\"");
      return;
    }
    if (Items[TxAt].Kind == TraceKind::Open) {
      // Bytes before the open was seen (a pseudo-terminal tells of opens late): the port is open.
      Synced(TxAt);
      continue;
    }
    Item& tx = Items[TxAt];
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(tx.Length - TxPos, bytes.size() - i));
    const std::string_view part = bytes.substr(i, take);
    if (tx.Sha256.empty()) {
      const std::string_view expected = std::string_view(tx.Bytes).substr(static_cast<std::size_t>(TxPos), take);
      if (part != expected) {
        std::size_t same = 0;
        while (same < take && part[same] == expected[same]) ++same;
        std::string sent = TxSeen + std::string(part.substr(0, same)) + std::string(bytes.substr(i + same));
        Diverge("at " + std::to_string(now) + " ms (recorded at " + std::to_string(tx.AtMs) + " ms, step " +
                std::to_string(tx.Step) + ") the utility sent \"" + Clipped(sent, 40) + "\" where the recording has \"" +
                Clipped(tx.Bytes, 40) + "\": they differ at byte " + std::to_string(TxSeen.size() + same + 1));
        return;
      }
      if (TxSeen.size() < 64) TxSeen += part;
    } else {
      TxSha.Add(part);
      TakeUpload(part);
    }
    TxPos += take;
    i += take;
    if (TxPos == tx.Length) {
      if (!tx.Sha256.empty() && TxSha.HexDigest() != tx.Sha256) {
        // Said once the host stops sending, with the upload's true size and digest.
        UploadDiffers = true;
        TakeUpload(bytes.substr(i));
        return;
      }
      Synced(TxAt);
    }
  }
  Play();
}

void ReplayModem::Play() {
  if (Timer || Diverged()) return;
  while (PlayAt < Items.size() && Items[PlayAt].Kind != TraceKind::Rx && Items[PlayAt].Kind != TraceKind::LineError) ++PlayAt;
  if (PlayAt >= Items.size()) return;
  const Item& answer = Items[PlayAt];
  // An answer waits for everything the host sent before it in the recording. A line that failed
  // mid-write waits only for the write to have begun: what the host had queued behind the failure
  // was in the recording too, and never reached the line.
  if (PlayAt > TxAt && !(answer.Kind == TraceKind::LineError && TxPos > 0 && NextTx(TxAt + 1) > PlayAt)) return;
  const std::int64_t now = Loop.NowMs();
  const std::int64_t due =
      Options.Fast ? now : std::max<std::int64_t>(now, static_cast<std::int64_t>(static_cast<double>(answer.AtMs) + Offset));
  Timer = Loop.ScheduleAt(due, [this, alive = std::weak_ptr<bool>(Alive)] {
    if (auto still = alive.lock(); !still || !*still) return;
    Timer = 0;
    const Item& item = Items[PlayAt++];
    if (item.Kind == TraceKind::Rx) {
      if (ToHost) ToHost(item.Bytes);
    } else {
      if (TxAt < PlayAt) {
        TxAt = NextTx(PlayAt);
        TxPos = 0;
        TxSeen.clear();
        TxSha = Sha256();
        ForgetUpload();
      }
      if (DropLine) DropLine(item.Bytes);
    }
    Play();
  });
}

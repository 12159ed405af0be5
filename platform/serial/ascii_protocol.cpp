#include "platform/serial/ascii_protocol.h"

#include <algorithm>
#include <utility>

#include "platform/exceptions.h"

AsciiProtocol::AsciiProtocol(EventLoop& loop, ComPort& port)
    : Loop(loop), Port(port), Buffer(BlockSize), Alive(std::make_shared<bool>(true)) {
  Port.OnOutputDrained = [this] { Pump(); };
  Port.OnOutputRoom = [this] { Pump(); };
  Port.OnLineError = [this](const std::string&) {
    if (Running) Fail(ErrorLineFailed);
  };
}

AsciiProtocol::~AsciiProtocol() {
  Alive.reset();
  CancelPoll();
  Port.OnOutputDrained = nullptr;
  Port.OnOutputRoom = nullptr;
  Port.OnLineError = nullptr;
}

void AsciiProtocol::StartTransmit() {
  if (Running) throw Exception("A file transfer is already running");
  Running = true;
  EndOfFile = false;
  Handed = 0;
  HeldAtEnd = 0;
  PortSession = 0;
  PostEvent([this] { Begin(); });
}

void AsciiProtocol::CancelTransmit(int errorCode) {
  if (!Running) return;
  const bool cut = Handed > 0 && PortStillOurs();
  Fail(errorCode);
  if (!cut) return;
  // Bytes the driver still holds would reach a loader that has stopped listening; the ones
  // already out may end in the middle of a record.
  Port.PurgeOutput();
  try {
    Port.PutString("\r");
  } catch (const Exception&) {
    // A line that fails now is reported by the next command anyway.
  }
}

bool AsciiProtocol::WaitingOutLineTime() const {
  return Running && EndOfFile && !Port.CountsItsOutput() && PortStillOurs() && Port.OutBuffUsed() == 0;
}

void AsciiProtocol::FarEndAnswered() {
  if (!Running || !EndOfFile || !PortStillOurs()) return;
  Finish(ErrorNone);
  HeldAtEnd = 0;
}

std::uint64_t AsciiProtocol::BytesDrained() const { return Handed - (Running ? HeldNow() : HeldAtEnd); }

bool AsciiProtocol::PortStillOurs() const {
  return PortSession != 0 && Port.Open() && Port.OpenCount() == PortSession && Port.LineFailure().empty();
}

std::uint64_t AsciiProtocol::HeldNow() const {
  // A port closed or reopened under the transfer holds nothing of it any more.
  if (PortSession == 0 || !Port.Open() || Port.OpenCount() != PortSession) return 0;
  const std::uint64_t counted = std::min<std::uint64_t>(Port.OutBuffUsed(), Handed);
  if (Port.CountsItsOutput()) return counted;
  // A line that cannot count its output holds at least what its line time has not let out yet.
  return std::max(counted, Handed - std::min(Handed, LineTimeOut()));
}

std::uint64_t AsciiProtocol::LineTimeOut() const {
  const std::int64_t elapsed = std::max<std::int64_t>(0, Loop.NowMs() - BeganMs);
  return static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(BytesPerSecond()) / 1000;
}

std::int64_t AsciiProtocol::BytesPerSecond() const { return std::max(1, Port.Baud() / 10); }

void AsciiProtocol::Begin() {
  if (!Running) return;
  try {
    Source = File::OpenRead(FileMask);
  } catch (const Exception&) {
    Fail(ErrorCannotOpenFile);
    return;
  }
  try {
    if (!Port.Open()) Port.SetOpen(true);
  } catch (const Exception&) {
    Fail(ErrorLineFailed);
    return;
  }
  PortSession = Port.OpenCount();
  BeganMs = Loop.NowMs();
  LastPending = Port.OutBuffUsed();
  PutAtLook = Port.BytesPut();
  LastProgressMs = Loop.NowMs();
  Pump();
}

std::size_t AsciiProtocol::Look() {
  const std::size_t pending = Port.OutBuffUsed();
  if (pending < LastPending) LastProgressMs = Loop.NowMs();
  LastPending = pending;
  PutAtLook = Port.BytesPut();
  return pending;
}

void AsciiProtocol::Pump() {
  if (!Running || Source.Path().empty()) return;
  CancelPoll();
  // The port closed, reopened or failed under the transfer: the rest cannot reach the modem.
  if (!Port.Open() || Port.OpenCount() != PortSession || !Port.LineFailure().empty()) {
    Fail(ErrorLineFailed);
    return;
  }
  // The port only gives bytes away between our looks, so while nobody else has written, the last
  // figure bounds what it holds now. Where the bound already decides (room for a block, or an empty
  // port at the end), the driver is not asked: on a tty every look is a system call.
  const bool bounded = Port.BytesPut() == PutAtLook;
  const bool decided = bounded && (EndOfFile ? LastPending == 0 : LastPending + BlockSize <= ComPort::OutSize);
  const std::size_t pending = decided ? LastPending : Look();

  if (!EndOfFile && pending + BlockSize <= ComPort::OutSize) {
    const std::uint64_t before = Handed;
    if (!SendNextBlock()) return;
    LastPending = pending + static_cast<std::size_t>(Handed - before);
    PutAtLook = Port.BytesPut();
    LastProgressMs = Loop.NowMs();
    // One block per message keeps the loop (and the window) alive during the upload.
    PostEvent([this] { Pump(); });
    return;
  }
  if (EndOfFile && pending == 0) {
    const std::uint64_t unsent = HeldNow();
    if (unsent == 0) {
      Finish(ErrorNone);
      return;
    }
    // Not out before its line time: a hang-up meanwhile still fails the transfer.
    SchedulePoll(static_cast<int>(std::min<std::int64_t>(
        RoomWatchdogMs, 1 + static_cast<std::int64_t>(unsent) * 1000 / BytesPerSecond())));
    return;
  }
  if (Loop.NowMs() - LastProgressMs > static_cast<std::int64_t>(HandshakeWait) * TickMs) {
    Fail(ErrorTimeout);
    return;
  }
  // Woken by the line itself when it can: a fixed-period look would wake the process dozens of
  // times a second for the whole upload.
  SchedulePoll(Port.AskForRoom() ? RoomWatchdogMs : PollMs);
}

bool AsciiProtocol::SendNextBlock() {
  std::size_t n = 0;
  try {
    n = Source.Read(Buffer.data(), BlockSize);  // a whole block unless the file ends first
  } catch (const Exception&) {
    Fail(ErrorCannotReadFile);
    return false;
  }
  if (n == 0) {
    EndOfFile = true;
    return true;
  }
  try {
    Port.PutString(std::string_view(Buffer.data(), n));
  } catch (const Exception&) {
    Fail(ErrorLineFailed);
    return false;
  }
  Handed += n;
  if (n < BlockSize) EndOfFile = true;
  PostEvent([this, n] {
    if (OnProtocolStatus) OnProtocolStatus(n);
  });
  return true;
}

void AsciiProtocol::SchedulePoll(int afterMs) {
  Poll = Loop.ScheduleAt(Loop.NowMs() + afterMs, [this, alive = std::weak_ptr<bool>(Alive)] {
    if (alive.expired()) return;
    Poll = 0;
    Pump();
  });
}

void AsciiProtocol::CancelPoll() {
  if (Poll != 0) Loop.Cancel(Poll);
  Poll = 0;
}

void AsciiProtocol::Fail(int errorCode) {
  // Back to back: the error event runs first and the finish event right after it, before any
  // timer tick that falls due meanwhile.
  PostEvent([this, errorCode] {
    if (OnProtocolError) OnProtocolError(errorCode);
  });
  Finish(errorCode);
}

void AsciiProtocol::Finish(int errorCode) {
  HeldAtEnd = HeldNow();
  Running = false;
  CancelPoll();
  try {
    Source.Close();
  } catch (const Exception&) {
    // The source file was only read; a failing close adds nothing to report.
  }
  PostEvent([this, errorCode] {
    if (OnProtocolFinish) OnProtocolFinish(errorCode);
  });
}

void AsciiProtocol::PostEvent(std::function<void()> event) {
  Loop.Post([alive = std::weak_ptr<bool>(Alive), event = std::move(event)] {
    if (!alive.expired()) event();
  });
}

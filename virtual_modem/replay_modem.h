#pragma once
// The modem side of a recorded run: answers what the utility sends with what the recorded modem
// answered, in order, each answer held back until the utility has sent everything that came before
// it in the recording and then at its recorded distance from that (at once when fast). The first
// byte that differs from the recording stops the replay, and OnDiverged says where (time, step)
// and how (what was sent, what the recording has); the modem is silent from there on, as it is
// past the end of the recording.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/serial/serial_peer.h"
#include "trace/sha256.h"
#include "trace/trace_record.h"

struct ReplayOptions {
  bool Fast = false;
  // The recorded port played; 0 for the one the recorded modem answered on.
  int Com = 0;
};

class ReplayModem : public SerialPeer {
 public:
  ReplayModem(EventLoop& loop, const Trace& trace, ReplayOptions options = {});
  ~ReplayModem() override;
  ReplayModem(const ReplayModem&) = delete;
  ReplayModem& operator=(const ReplayModem&) = delete;

  void FromHost(std::string_view bytes) override;
  void LineOpened() override;
  void LineClosed() override;

  int Com() const { return Port; }
  bool Diverged() const { return !Divergence.empty(); }
  const std::string& Why() const { return Divergence; }
  // Every answer of the recording has been played and every byte the utility sent matched.
  bool PlayedThrough() const;

  std::function<void(const std::string& why)> OnDiverged;

 private:
  struct Item {
    TraceKind Kind = TraceKind::Tx;
    std::int64_t AtMs = 0;
    std::int64_t Step = 0;
    std::string Bytes;
    std::uint64_t Length = 0;
    std::string Sha256;
    // Tx: when its last byte reached the recorded modem, at the recorded line rate; Open: when.
    double ArrivedMs = 0;
  };

  // The next item the host's side must do (write, or open the port), from index on.
  std::size_t NextTx(std::size_t from) const;
  // The host has done item index: the replay's clock is set against the recording's there.
  void Synced(std::size_t index);
  // An upload the host is sending: its bytes counted and hashed, and the quiet after it awaited
  // when it differs in length or content from the recorded one.
  void TakeUpload(std::string_view part);
  void UploadWentQuiet();
  void ForgetUpload();
  // Milliseconds since the replay began, as a report gives them.
  std::int64_t Elapsed() const { return Loop.NowMs() - StartMs; }
  void Play();
  void Diverge(const std::string& why);

  EventLoop& Loop;
  ReplayOptions Options;
  int Port = 1;
  bool CutTrace = false;
  std::vector<Item> Items;
  std::size_t TxAt = 0;      // the Tx or Open item awaited (Items.size(): none left)
  std::uint64_t TxPos = 0;   // bytes of it matched
  std::string TxSeen;        // those bytes, for the report
  Sha256 TxSha;
  // The whole of the upload the host is sending, which may run past the recorded length.
  std::uint64_t UploadSent = 0;
  Sha256 UploadSha;
  bool UploadDiffers = false;
  std::int64_t UploadLastMs = 0;
  EventLoop::TimerId QuietTimer = 0;
  std::int64_t StartMs = 0;
  std::size_t PlayAt = 0;    // the next answer to play
  std::size_t CloseAt = 0;   // where the next close of the port is looked for
  double Offset = 0;         // replay clock minus recorded clock, at the last matched Tx
  EventLoop::TimerId Timer = 0;
  std::string Divergence;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

#pragma once
// The file-transfer component in plain-text mode: sends a file's bytes unchanged over the port in
// 2000-byte blocks, paced by the port's flow control, with status, error and finish events. A
// failed transfer reports its error event before its finish event, and both arrive before any
// later message the loop has scheduled.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/loop/event_loop.h"
#include "platform/serial/com_port.h"

enum class ProtocolKind { Ascii };
enum class BlockCheck { None };

class AsciiProtocol {
 public:
  static constexpr std::size_t BlockSize = 2000;
  // Error codes of the error and finish events.
  static constexpr int ErrorNone = 0;
  static constexpr int ErrorCannotOpenFile = 1;
  static constexpr int ErrorCannotReadFile = 2;
  static constexpr int ErrorLineFailed = 3;
  // The line took nothing for HandshakeWait ticks (the peer held its CTS low all that time).
  static constexpr int ErrorTimeout = 4;
  // The owner stopped the transfer (the peer said it had given up).
  static constexpr int ErrorCancelled = 5;
  static constexpr int TickMs = 55;
  // How often a waiting transfer looks at the port's output buffer when the line cannot say it
  // has room (the simulated line).
  static constexpr int PollMs = 20;
  // A line that says when it has room is looked at without its word this long after the last
  // look: a driver that never reports room still gets the rest of the file, and the give-up still
  // comes.
  static constexpr int RoomWatchdogMs = 1000;

  AsciiProtocol(EventLoop& loop, ComPort& port);
  ~AsciiProtocol();
  AsciiProtocol(const AsciiProtocol&) = delete;
  AsciiProtocol& operator=(const AsciiProtocol&) = delete;

  ProtocolKind ProtocolType = ProtocolKind::Ascii;
  BlockCheck BlockCheckMethod = BlockCheck::None;
  std::string FileMask = "*.*";
  int HandshakeWait = 1092;  // ticks
  int Overhead = 20;

  // Starts sending FileMask; returns at once, the events follow as messages.
  void StartTransmit();
  bool InProgress() const { return Running; }
  // Every byte is handed and the port says it holds none, but a port that cannot count its output
  // (a pty) waits out the line time before the finish event.
  bool WaitingOutLineTime() const;
  // The far end has answered for the whole file: once every byte of it is handed, the transfer
  // finishes now, as sent, whatever the port says it still holds (a driver's count lags the line,
  // and a pty's tells nothing). Does nothing otherwise.
  void FarEndAnswered();
  // Stops a running transfer as failed: its error event, then its finish event, both with
  // errorCode. Nothing more of the file is handed to the port and what the port still holds of it
  // is dropped; when some of it had been handed, a lone carriage return ends the cut line, so the
  // next command reaches the far end on a line of its own. Does nothing when none runs.
  void CancelTransmit(int errorCode = ErrorCancelled);

  // Bytes of the file handed to the port in this transfer. Final once the transfer has ended,
  // which is before its error or finish event runs; kept until the next StartTransmit.
  std::uint64_t BytesHanded() const { return Handed; }
  // Of those, the bytes that had left the port when the transfer ended: handed minus what the
  // port still held then. Where the device cannot count its output (a pty), no more than the line
  // time since the start let out; the transfer ends no sooner than that.
  // Final at the same moment as BytesHanded; while the transfer runs, the count so far.
  std::uint64_t BytesDrained() const;
  // What the port's output buffer held at the transfer's last look at it, plus the blocks handed
  // since: known without asking the device (the progress line reads it at every block).
  std::size_t OutputHeldAsLastSeen() const { return LastPending; }

  std::function<void(std::size_t blockLength)> OnProtocolStatus;
  std::function<void(int errorCode)> OnProtocolError;
  std::function<void(int errorCode)> OnProtocolFinish;

 private:
  void Begin();
  void Pump();
  std::size_t Look();
  bool SendNextBlock();
  void SchedulePoll(int afterMs);
  void CancelPoll();
  void Fail(int errorCode);
  void Finish(int errorCode);
  bool PortStillOurs() const;
  std::uint64_t HeldNow() const;
  // Bytes the line's rate let out since the transfer began.
  std::uint64_t LineTimeOut() const;
  std::int64_t BytesPerSecond() const;
  void PostEvent(std::function<void()> event);

  EventLoop& Loop;
  ComPort& Port;
  File Source;
  bool Running = false;
  bool EndOfFile = false;
  std::vector<char> Buffer;
  std::uint64_t PortSession = 0;
  std::uint64_t Handed = 0;
  std::uint64_t HeldAtEnd = 0;
  std::size_t LastPending = 0;
  // The port's BytesPut when LastPending was right: moved on, somebody else wrote since.
  std::uint64_t PutAtLook = 0;
  std::int64_t LastProgressMs = 0;
  std::int64_t BeganMs = 0;
  EventLoop::TimerId Poll = 0;
  std::shared_ptr<bool> Alive;
};

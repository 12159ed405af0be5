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

#include "platform/com_port.h"
#include "platform/event_loop.h"
#include "platform/file_system.h"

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
  // How often a waiting transfer looks at the port's output buffer.
  static constexpr int PollMs = 20;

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
  // Stops a running transfer as failed: its error event, then its finish event, both with
  // errorCode. Bytes already handed to the port still go out. Does nothing when none runs.
  void CancelTransmit(int errorCode = ErrorCancelled);

  std::function<void(std::size_t blockLength)> OnProtocolStatus;
  std::function<void(int errorCode)> OnProtocolError;
  std::function<void(int errorCode)> OnProtocolFinish;

 private:
  void Begin();
  void Pump();
  bool SendNextBlock();
  void SchedulePoll();
  void CancelPoll();
  void Fail(int errorCode);
  void Finish(int errorCode);
  void PostEvent(std::function<void()> event);

  EventLoop& Loop;
  ComPort& Port;
  File Source;
  bool Running = false;
  bool EndOfFile = false;
  std::vector<char> Buffer;
  std::uint64_t PortSession = 0;
  std::size_t LastPending = 0;
  std::int64_t LastProgressMs = 0;
  EventLoop::TimerId Poll = 0;
  std::shared_ptr<bool> Alive;
};

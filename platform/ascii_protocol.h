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
  // Bytes of the current block (what the status event reports).
  std::size_t BlockLength() const { return CurrentBlock; }

  std::function<void(std::size_t blockLength)> OnProtocolStatus;
  std::function<void(int errorCode)> OnProtocolError;
  std::function<void(int errorCode)> OnProtocolFinish;

 private:
  void SendNextBlock();
  void Fail(int errorCode);
  void Finish(int errorCode);

  EventLoop& Loop;
  ComPort& Port;
  File Source;
  bool Running = false;
  std::size_t CurrentBlock = 0;
  std::vector<char> Buffer;
  std::shared_ptr<bool> Alive;
};

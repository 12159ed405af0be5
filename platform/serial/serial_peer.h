#pragma once
// What sits at the far end of a simulated serial line (a virtual modem, a test's script). The line
// installs the three callbacks while it is open and clears them when it closes; a peer must
// tolerate them being empty (nobody is listening then, and what it sends is lost, as on a real
// line whose port is closed).
#include <functional>
#include <string>
#include <string_view>

class SerialPeer {
 public:
  virtual ~SerialPeer() = default;

  // Bytes the host sent, in order, as they come off the line.
  virtual void FromHost(std::string_view bytes) = 0;
  // The host opened or closed its port. The callbacks are installed before LineOpened runs.
  virtual void LineOpened() {}
  virtual void LineClosed() {}

  // Sends bytes to the host.
  std::function<void(std::string_view bytes)> ToHost;
  // Raises (true) or lowers (false) the peer's clear-to-send: while lowered the host's output
  // waits in its buffer. Raised whenever the line opens.
  std::function<void(bool clear)> SetClearToSend;
  // Hangs up: the host's device reports a line error and the line is dead until reopened.
  std::function<void(const std::string& why)> DropLine;
};

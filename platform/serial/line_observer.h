#pragma once
// Told everything that passes on the serial lines a factory opens, as the host's side sees it:
// the opens and their settings, the bytes each way, the host's own changes and the line's failures.
// Runs on the loop's thread, inside the call it reports; it must not raise.
#include <string>
#include <string_view>

#include "platform/serial/serial_device.h"

class LineObserver {
 public:
  virtual ~LineObserver() = default;
  virtual void Opened(int comNumber, const SerialSettings& settings) = 0;
  virtual void OpenFailed(int comNumber, const std::string& why) = 0;
  virtual void Closed(int comNumber) = 0;
  virtual void BaudSet(int comNumber, int baud) = 0;
  virtual void Purged(int comNumber) = 0;
  virtual void ReceiveHeld(int comNumber, bool held) = 0;
  virtual void Wrote(int comNumber, std::string_view bytes) = 0;
  virtual void Received(int comNumber, std::string_view bytes) = 0;
  virtual void LineFailed(int comNumber, const std::string& why) = 0;
};

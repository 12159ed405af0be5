#pragma once
// The upload progress as text: on a terminal one line redrawn in place (percent, bytes, bytes per
// second, seconds left); elsewhere a plain line each time another tenth of the file has gone out.
// The rate is what reached the line: bytes handed over less what the driver still holds, never
// more than the baud rate carries.
#include <cstdint>
#include <string>

class ProgressReport {
 public:
  explicit ProgressReport(bool terminal) : Terminal(terminal) {}

  // The port's speed in bits per second; 0: no cap on the rate.
  void SetBaud(int baud) { LineBytesPerSecond = baud / 10; }
  // The gauge changed; returns what to write (often nothing). heldInDriver: bytes handed over
  // that the driver has not sent yet. A hidden gauge or a progress of 0 ends the current upload's
  // report.
  std::string Update(bool visible, std::int64_t progress, std::int64_t maximum, std::int64_t nowMs,
                     std::int64_t heldInDriver = 0);
  // Another line is about to be written: returns what closes an open progress line first.
  std::string Interrupt();

 private:
  std::string Describe(std::int64_t percent, std::int64_t progress, std::int64_t maximum, std::int64_t atLine,
                       std::int64_t nowMs) const;
  void Reset();

  bool Terminal;
  bool LineOpen = false;  // a redrawn line is on the screen without its newline
  std::int64_t LastProgress = 0;
  std::int64_t LastTenth = 0;
  std::int64_t FirstMs = -1;
  std::int64_t FirstAtLine = 0;
  std::int64_t LineBytesPerSecond = 0;
};

#pragma once
// How fast an upload reaches the line and how long it has left, and the words the window's gauge
// says it in. The rate is what reached the line: bytes handed over less what the driver still
// holds, never more than the baud rate carries, measured from the first report on.
#include <cstdint>
#include <optional>
#include <string>

class UploadPace {
 public:
  // The port's speed in bits per second; 0: no cap on the rate.
  void SetBaud(int baud) { LineBytesPerSecond = baud / 10; }
  // A new upload: nothing measured yet.
  void Reset();
  // A report of the upload: atLine bytes have reached the line at nowMs. The first one starts
  // the measurement.
  void Note(std::int64_t atLine, std::int64_t nowMs);
  // Bytes a second on the line since the first report; 0 while the first second runs.
  std::int64_t BytesPerSecond(std::int64_t atLine, std::int64_t nowMs) const;
  // Whole seconds until maximum bytes are on the line, rounded up; none while the rate is not known.
  std::optional<std::int64_t> SecondsLeft(std::int64_t maximum, std::int64_t atLine, std::int64_t nowMs) const;

 private:
  std::int64_t FirstMs = -1;
  std::int64_t FirstAtLine = 0;
  std::int64_t LineBytesPerSecond = 0;
};

// What the gauge shows inside its bar: the stage (1 the boot code, 2 the main code, anything else
// none), the percentage and, once known, the seconds left ("Boot code  42%  12 s left").
std::string GaugeCaption(int stage, std::int64_t percent, std::optional<std::int64_t> secondsLeft);

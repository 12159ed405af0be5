#pragma once
// The upload progress as text: on a terminal one line redrawn in place (percent, bytes, bytes per
// second); elsewhere a plain line each time another tenth of the file has gone out.
#include <cstdint>
#include <string>

class ProgressReport {
 public:
  explicit ProgressReport(bool terminal) : Terminal(terminal) {}

  // The gauge changed; returns what to write (often nothing). A hidden gauge or a progress of 0
  // ends the current upload's report.
  std::string Update(bool visible, std::int64_t progress, std::int64_t maximum, std::int64_t nowMs);
  // Another line is about to be written: returns what closes an open progress line first.
  std::string Interrupt();

 private:
  std::string Describe(std::int64_t percent, std::int64_t progress, std::int64_t maximum, std::int64_t nowMs) const;
  void Reset();

  bool Terminal;
  bool LineOpen = false;  // a redrawn line is on the screen without its newline
  std::int64_t LastProgress = 0;
  std::int64_t LastTenth = 0;
  std::int64_t FirstMs = -1;
  std::int64_t FirstProgress = 0;
};

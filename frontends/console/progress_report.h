#pragma once
// The upload progress as text: on a terminal one line redrawn in place (the stage, percent, bytes,
// bytes per second, seconds left, "done" at the end), fitted to the terminal's width; elsewhere a
// plain line each time another tenth of the file has gone out. The rate is what reached the line:
// bytes handed over less what the driver still holds, never more than the baud rate carries.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/upload_pace.h"

class ProgressReport {
 public:
  // The terminal's width now, in columns (0: not known); asked at every redraw, so a window that
  // was resized is fitted at the next one.
  using ColumnsNow = std::function<int()>;
  // The upload under way: 1 the boot code, 2 the main code; anything else names no stage.
  using StageNow = std::function<int()>;

  explicit ProgressReport(bool terminal, ColumnsNow columns = {}, StageNow stage = {})
      : Terminal(terminal), Columns(std::move(columns)), Stage(std::move(stage)) {}

  // The port's speed in bits per second; 0: no cap on the rate.
  void SetBaud(int baud) { Pace.SetBaud(baud); }
  // The gauge changed; returns what to write (often nothing). heldInDriver: bytes handed over
  // that the driver has not sent yet. A hidden gauge or a progress of 0 ends the current upload's
  // report.
  std::string Update(bool visible, std::int64_t progress, std::int64_t maximum, std::int64_t nowMs,
                     std::int64_t heldInDriver = 0);
  // Another line is about to be written: returns what closes an open progress line first.
  std::string Interrupt();

 private:
  std::string Describe(std::int64_t percent, std::int64_t progress, std::int64_t maximum, std::int64_t atLine,
                       std::int64_t nowMs, int columns) const;
  void Reset();

  bool Terminal;
  ColumnsNow Columns;
  StageNow Stage;
  bool LineOpen = false;  // a redrawn line is on the screen without its newline
  std::int64_t LastProgress = 0;
  std::int64_t LastTenth = 0;
  UploadPace Pace;
};

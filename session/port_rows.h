#pragma once
// The port list as the steps see it: one row per COM port with a text and a tick. Whoever shows
// the rows implements this; the steps never see the controls behind it.
#include <string>

class PortRows {
 public:
  // n is 1..4; any other number is a range-check error.
  virtual void SetRowText(int n, const std::string& text) = 0;
  // Ticking a row behaves as a user's click on its box would.
  virtual void SetRowChecked(int n, bool checked) = 0;

 protected:
  ~PortRows() = default;
};

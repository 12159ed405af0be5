#pragma once
// The event log as the steps see it: whole lines appended at the end.
#include <string>

class EventLog {
 public:
  virtual void AddLine(const std::string& line) = 0;

 protected:
  ~EventLog() = default;
};

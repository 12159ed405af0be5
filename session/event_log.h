#pragma once
// The event log as the steps see it: whole lines appended at the end. A line that starts with a
// message of the catalogue carries that message's id, so a reader can tell it apart from its
// language's wording.
#include <optional>
#include <string>

#include "messages/message_catalog.h"

class EventLog {
 public:
  virtual void AddLine(const std::string& line, std::optional<MessageId> catalogueId) = 0;

 protected:
  ~EventLog() = default;
};

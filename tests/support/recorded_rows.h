#pragma once
// The port rows and the event log of a session without a window: what the steps wrote, as they
// wrote it.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "session/event_log.h"
#include "session/port_rows.h"

struct RecordedRows : PortRows, EventLog {
  void SetRowText(int n, const std::string& text) override { Texts.at(Row(n)) = text; }
  void SetRowChecked(int n, bool checked) override { Checked.at(Row(n)) = checked; }
  void AddLine(const std::string& line, std::optional<MessageId> catalogueId) override {
    Lines.push_back(line);
    Ids.push_back(catalogueId);
  }

  // The rows ticked, in row order.
  std::vector<int> CheckedRows() const {
    std::vector<int> rows;
    for (int n = 1; n <= 4; ++n) {
      if (Checked[static_cast<std::size_t>(n - 1)]) rows.push_back(n);
    }
    return rows;
  }
  const std::string& Text(int n) const { return Texts.at(Row(n)); }

  std::array<std::string, 4> Texts;
  std::array<bool, 4> Checked{};
  std::vector<std::string> Lines;
  std::vector<std::optional<MessageId>> Ids;  // the catalogue id of each line

 private:
  static std::size_t Row(int n) { return static_cast<std::size_t>(RangeChecked(n, 1, 4, "port row") - 1); }
};

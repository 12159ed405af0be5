#pragma once
// What the virtual modem really holds at the end of a session, whatever it said on the line: the
// stages its boot loader programmed, whether the reset was carried out, where it sits, and how
// many HEX records ended up at a command prompt instead of in the flash. A verdict of the flasher
// is judged against this, never against the modem's words (which a fault can make lie).
#include <cstddef>
#include <string>

enum class StageCode { NotWritten, Partial, Whole };
// New: the main code arrived whole.
enum class HeldCode { Old, BootOnly, New, Incomplete };

struct ModemAccount {
  // Partial from the moment the loader answered "Prog HEX" for the stage (it erases as it starts)
  // until an upload of that stage verified whole: every record sound and the end record.
  StageCode Boot = StageCode::NotWritten;
  StageCode Main = StageCode::NotWritten;
  // The whole reset command line arrived and was carried out.
  bool ResetWhole = false;
  // Where it sits now (or sat when the line closed).
  bool InBootLoader = false;
  // Record starts (':') that reached a command prompt instead of an upload, e.g. the rest of a
  // file still coming after the loader gave up.
  std::size_t RecordsAtPrompt = 0;

  // Incomplete if a stage is Partial; New if Main is Whole; BootOnly if Boot is Whole; else Old.
  HeldCode Held() const;

  bool operator==(const ModemAccount&) const = default;
};

// "old", "boot only", "new", "incomplete".
const char* HeldName(HeldCode held);
// "none", "partial", "whole".
const char* StageName(StageCode stage);
// One JSON object on one line, without a line end:
// {"boot":"none","main":"none","held":"old","reset_whole":false,"in_boot_loader":false,"records_at_prompt":0}
std::string ModemAccountJson(const ModemAccount& account);

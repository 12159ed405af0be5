/*
 * Boils the two stages of an account down to one held verdict and prints the stages, the verdict
 * and the other fields as one line of JSON. The text is put together without escaping, which holds
 * as long as the names returned here contain no quotes or backslashes.
 */
#include "virtual_modem/modem_account.h"

HeldCode ModemAccount::Held() const {
  // Partial is tested first: Boot Whole with Main Partial gives Incomplete, not BootOnly.
  if (Boot == StageCode::Partial || Main == StageCode::Partial) return HeldCode::Incomplete;
  if (Main == StageCode::Whole) return HeldCode::New;
  if (Boot == StageCode::Whole) return HeldCode::BootOnly;
  return HeldCode::Old;
}

const char* HeldName(HeldCode held) {
  switch (held) {
    case HeldCode::Old:
      return "old";
    case HeldCode::BootOnly:
      return "boot only";
    case HeldCode::New:
      return "new";
    case HeldCode::Incomplete:
      return "incomplete";
  }
  return "?";
}

const char* StageName(StageCode stage) {
  switch (stage) {
    case StageCode::NotWritten:
      return "none";
    case StageCode::Partial:
      return "partial";
    case StageCode::Whole:
      return "whole";
  }
  return "?";
}

std::string ModemAccountJson(const ModemAccount& account) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return std::string("{\"boot\":\"") + StageName(account.Boot) + "\",\"main\":\"" + StageName(account.Main) +
         "\",\"held\":\"" + HeldName(account.Held()) + "\",\"reset_whole\":" + flag(account.ResetWhole) +
         ",\"in_boot_loader\":" + flag(account.InBootLoader) +
         ",\"records_at_prompt\":" + std::to_string(account.RecordsAtPrompt) + "}";
}

#include "frontends/window_loader.h"

#include <span>

#include "frontends/qt/window_module.h"
#include "messages/own_text.h"
#include "platform/posix/linux/embedded_module.h"

extern "C" const unsigned char PelmoraWindowModule[];
extern "C" const unsigned char PelmoraWindowModuleEnd[];

std::optional<int> RunWindowModule(char* programName, const ProgramOptions& options, const ComMapping& mapping,
                                   std::string& why) {
  const std::unique_ptr<EmbeddedModule> module = EmbeddedModule::Load(
      std::span<const unsigned char>(PelmoraWindowModule, PelmoraWindowModuleEnd), "pelmora-window", why);
  if (!module) return std::nullopt;
  const auto entry = reinterpret_cast<WindowEntry>(module->Symbol(PELMORA_WINDOW_ENTRY));
  if (entry == nullptr) {
    why = "the window module has no entry " PELMORA_WINDOW_ENTRY;
    return std::nullopt;
  }
  // The module stays mapped until the program ends (it is never unloaded): Qt's own exit handlers
  // still point into it.
  return entry(programName, options, mapping, TextLanguage());
}

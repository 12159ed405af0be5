#include "platform/user_language.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::vector<std::string> UserLanguages() {
  // As gettext reads them: the locale's messages category decides, and LANGUAGE's list comes
  // before it, unless the locale is C, which wants the untranslated texts.
  std::string locale = Variable("LC_ALL");
  if (locale.empty()) locale = Variable("LC_MESSAGES");
  if (locale.empty()) locale = Variable("LANG");
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return {"C"};
  std::vector<std::string> found;
  const std::string list = Variable("LANGUAGE");
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t colon = std::min(list.find(':', at), list.size());
    if (colon > at) found.push_back(list.substr(at, colon - at));
    at = colon + 1;
  }
  found.push_back(locale);
  return found;
}

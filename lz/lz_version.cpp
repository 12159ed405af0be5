#include "lz/lz_version.h"

std::string GetFileVersionText(const std::string& /*fileName*/) { return "0"; }

/*
 * Answers each version query with a value-initialized result, whatever the path.
 */
#include "platform/file_version.h"

FileVersionQuery QueryFileVersion(const std::string& /*path*/) { return {}; }

#pragma once
// Removing temporary files: attributes back to normal first (a read-only leftover would stay),
// then delete; a file that is not there is no error.
#include <string>

// Removes one temporary file, given by its system name ("c:\~1~Z~6~X.$$$").
void RemoveTempFile(const std::string& systemName);

// Removes every temporary file a run can leave behind, in the fixed order.
void DeleteTempFiles();

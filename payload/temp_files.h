#pragma once
// Removing temporary files: delete, and for a leftover that would not go, attributes back to
// normal and delete again; a file that is not there is no error.
#include <string>

// Removes one temporary file, given by its system name ("c:\~1~Z~6~X.$$$").
void RemoveTempFile(const std::string& systemName);

// Removes every temporary file a run can leave behind, in the fixed order.
void DeleteTempFiles();

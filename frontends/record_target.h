#pragma once
// Which files --record may write its trace to. A trace replaces what is there, so only a file
// that is already a trace of this program, an empty file, a new file or the null device is
// taken: never the firmware, the program's own file, a file of the user's, a directory or a
// device. Looked at before any port is opened, without opening anything that could wait.
#include <string>

// Why the trace may not go to path, "" when it may. firmware and program: the files the run
// reads (either may be ""). A new file is created (empty) to be sure it can be.
std::string RecordTargetRefusal(const std::string& path, const std::string& firmware, const std::string& program);

// Linked into every program a utility may be packed from: pelmora-pack takes no --base without it.
// Defined with external linkage, so that the compiler keeps it although nothing reads it.
#include "payload/program_mark.h"

extern const std::array<char, ProgramMarkLength> PelmoraFlashProgramMark;
const std::array<char, ProgramMarkLength> PelmoraFlashProgramMark = JoinedProgramMark();

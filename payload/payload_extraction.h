#pragma once
// The firmware members: cut out of the program file (sequencer steps 22 and 52) and expanded into
// Intel HEX (steps 24 and 54), each checked before anything is flashed.
#include "payload/payload_layout.h"

class TForm1;

// Names the member's temporary files, checks that the member lies in the program file and holds
// an LZ archive of its own length, logs the check's result and copies the archive out. On to step
// 24 (boot) or 54 (main); a failed check logs its code, removes the member's files and goes to 99.
void ExtractPayloadMember(TForm1& form, PayloadMember member);

// Expands the archive into the HEX file, removes the archive, checks the expanded size against the
// archive header and the text as Intel HEX, and stores the size in HexSize. On to step 25 or 55;
// a failed check logs its code, removes the member's files and goes to 99.
void ExpandPayloadMember(TForm1& form, PayloadMember member);

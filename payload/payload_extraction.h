#pragma once
// The firmware members: cut out of the program file (a run's first step for each) and expanded into
// Intel HEX (the next), each checked before anything is flashed.
#include "payload/payload_layout.h"

class FlashSession;

// Names the member's temporary files, checks the member whole (placement, archive header,
// expanded size, Intel HEX; for the boot member the main member too, when the trailer has one),
// logs the check's result and copies the archive out: true. A failed check logs only the code of
// the first member that failed, removes the member's files and returns false.
bool ExtractPayloadMember(FlashSession& session, PayloadMember member);

// Expands the archive into the HEX file, removes the archive, checks the expanded size against the
// archive header and the text as Intel HEX, and stores the size in HexSize: true. A failed check
// logs its code, removes the member's files and returns false.
bool ExpandPayloadMember(FlashSession& session, PayloadMember member);

#pragma once
// Disk space for the main stage, held from before the boot stage begins. The main member is cut
// out and expanded only after the boot code is flashed; a private directory that fills up then
// would leave the modem with new boot code and old main code. So the space both files of the main
// stage will take is taken first, while nothing has been sent, and given back just before they
// are written.
class FlashSession;

// Reserves, in the run's private directory, the blocks the main stage's two files will take: the
// archive copy (MainLength bytes) and the HEX text it expands into (the size its archive header
// gives), each rounded up to the file system's block. Real blocks, never a sparse file. Does
// nothing when the trailer has no main member. EInOutError with the reason ("No space left on
// device", "File too large") when the space is not there; no reservation is left behind then.
void ReserveMainStageSpace(FlashSession& session);

// Gives the reserved space back (the main member is cut out next). Never raises; nothing reserved
// is no error. DeleteTempFiles removes the reservation as well.
void ReleaseMainStageSpace();

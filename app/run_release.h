#pragma once
// The one tidying every end of a run does, whatever ended it: step 99, a run-time error, the
// window's ways out and signals. A window that stays open afterwards holds no port and no file.
class TForm1;

// Closes the port and removes the run's temporary files. Never raises: tidying after a failure
// must not fail again, and a second box for one failure helps nobody.
void ReleaseRun(TForm1& form) noexcept;

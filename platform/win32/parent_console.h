#pragma once
// A window program started from a prompt or a batch file has no standard streams of its own
// unless they were redirected: it borrows the console of whoever started it, so that --headless,
// --help and the rest still say what they have to say there.

// Each of stdin, stdout and stderr that has no handle is opened on the parent's console, when the
// parent has one (Explorer has none: a double-click changes nothing).
void UseParentConsoleForMissingStreams();

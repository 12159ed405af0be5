#pragma once
// Debug mode's echo of the modem's output during an upload: received characters gather in the
// echo buffer, and each carriage return the data trigger catches puts them into the event log as
// one line, unless the line is too short to tell anything (a bare "OK", an empty line).
#include <cstddef>
#include <cstdint>

class FlashSession;

// More characters than this make an echoed line worth logging.
constexpr std::size_t EchoMinimumLength = 4;

// Data available: in debug mode and while the upload's trigger (DataTrigger, 0 when none) is
// registered, moves count waiting characters into the echo buffer (no more than are actually
// waiting). Otherwise they stay for the next response wait.
void ApdComPort1TriggerAvail(FlashSession& session, std::size_t count);
// A data trigger matched: in debug mode and for the upload's trigger, logs the echo buffer when
// it holds a real line, and empties it either way.
void ApdComPort1TriggerData(FlashSession& session, std::uint16_t handle);
// Debug mode at the start of an upload: registers the upload's carriage-return trigger in
// DataTrigger and takes what the last wait left in the buffer, so the echo starts at a line's
// beginning.
void StartUploadEcho(FlashSession& session);
// Points the session's serial port's two trigger events at the handlers above.
void WireComPortEvents(FlashSession& session);

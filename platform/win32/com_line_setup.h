#pragma once
// How an open COM port is set up, the same line as on Linux: raw 8N1 at the speed asked, no
// XON/XOFF, DTR raised, and with flow control CTS watched and RTS handed to the driver.
#include <windows.h>

#include "platform/serial/serial_device.h"

void ApplySettings(DCB& state, const SerialSettings& settings);
// RTS while the receiver is held: lowered, whatever the driver would do with it.
void ApplyReceiveHold(DCB& state, const SerialSettings& settings, bool held);
// No timeouts: a read waits for as many bytes as it asks (the reader asks for one, then for what
// is waiting), a write for its bytes to go (a CTS held for ever is for the close to end).
COMMTIMEOUTS ComTimeouts();

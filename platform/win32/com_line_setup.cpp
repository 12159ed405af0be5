#include "platform/win32/com_line_setup.h"

void ApplySettings(DCB& state, const SerialSettings& settings) {
  state.DCBlength = sizeof state;
  state.BaudRate = static_cast<DWORD>(settings.Baud);
  state.fBinary = TRUE;
  state.ByteSize = static_cast<BYTE>(settings.DataBits);
  state.Parity = settings.Parity == 'E' ? EVENPARITY : settings.Parity == 'O' ? ODDPARITY : NOPARITY;
  state.fParity = settings.Parity == 'E' || settings.Parity == 'O' ? TRUE : FALSE;
  state.StopBits = settings.StopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  state.fOutxCtsFlow = settings.HardwareFlowControl ? TRUE : FALSE;
  state.fRtsControl = settings.HardwareFlowControl ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  // No modem-status gating: a boot loader may never raise DSR or DCD.
  state.fOutxDsrFlow = FALSE;
  state.fDsrSensitivity = FALSE;
  state.fDtrControl = DTR_CONTROL_ENABLE;
  state.fOutX = FALSE;
  state.fInX = FALSE;
  state.fTXContinueOnXoff = TRUE;
  state.fErrorChar = FALSE;
  state.fNull = FALSE;
  // Otherwise one framing error stops every read and write until the error is cleared.
  state.fAbortOnError = FALSE;
}

void ApplyReceiveHold(DCB& state, const SerialSettings& settings, bool held) {
  if (held) {
    state.fRtsControl = RTS_CONTROL_DISABLE;
  } else {
    state.fRtsControl = settings.HardwareFlowControl ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  }
}

COMMTIMEOUTS ComTimeouts() {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = 0;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 0;
  return t;
}

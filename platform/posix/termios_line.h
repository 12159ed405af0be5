#pragma once
// An open serial line on a Linux tty, without any event loop: opening with every check and lock,
// raw 8N1 with RTS/CTS and an empty input queue, a write queue the caller empties when the
// descriptor is writable, reads, the speed, a purge of the output, and a close that lets the
// queued bytes reach the device first.
//
// While open, no other program can use the device: the port's claim (another copy of this utility,
// a UUCP lock file), flock() and TIOCEXCL.
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial/serial_device.h"
#include "platform/serial/serial_line_failure.h"

class PortClaim;

class TermiosLine {
 public:
  // Opens path as COMn; raises SerialOpenError with the kind and the reason when it cannot. The
  // line holds claim (the port's, taken already) while open, or takes one of its own without it.
  TermiosLine(int comNumber, const std::string& path, const SerialSettings& settings,
              std::shared_ptr<PortClaim> claim = nullptr);
  ~TermiosLine();
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  int Fd() const { return Descriptor; }
  // "COM2 (/dev/ttyUSB0)": the port and the path as given (made absolute).
  const std::string& Name() const { return LineName; }
  const std::string& ResolvedPath() const { return Resolved; }
  const std::string& LockFile() const;

  // Adds bytes to the write queue; raises Exception on a failed or closed line.
  void Queue(std::string_view bytes);
  std::size_t Queued() const { return Output.size() - OutputStart; }
  // Ours still queued plus what the driver has not sent yet (TIOCOUTQ; a pty reports 0).
  std::size_t PendingOutput() const;
  // Empties our queue and the driver's output queue (on a pty also what the peer has not read).
  void PurgeOutput();
  // Hands the driver what it takes now; false when the line failed.
  bool WriteSome();
  // Reads up to size bytes; 0 when nothing is waiting or the line failed (see Failed()).
  std::size_t ReadSome(char* buffer, std::size_t size);

  void SetBaud(int baud);
  int Baud() const { return Speed; }

  bool Failed() const { return HasFailed; }
  // Why the line failed, judged now (a device that went away may take a moment to vanish).
  std::string FailureText() const;
  LineFailure FailureKind() const;
  bool IsPty() const;

  // Lets the queued bytes out, for no longer than their line time at the current speed plus
  // 200 ms (CTS may be held for ever), then releases the locks and closes. Idempotent.
  void Close();

 private:
  void Fail(int errorNumber);
  double BytesPerSecond() const;
  std::size_t DriverHeld() const;

  int Descriptor = -1;
  std::string LineName;
  std::string Resolved;
  dev_t Rdev = 0;
  int Speed = 0;
  int BitsPerChar = 10;
  std::string Output;
  std::size_t OutputStart = 0;
  // The driver said it held nothing, and nothing was written to it since: it still holds nothing.
  mutable bool DriverEmpty = false;
  bool HasFailed = false;
  int FailureErrno = 0;
  std::shared_ptr<PortClaim> Claim;
};

// The termios speed constant of a baud rate; 0 when the tty has none for it.
unsigned TermiosSpeed(int baud);

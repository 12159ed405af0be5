#include "platform/posix/termios_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/posix/device_path.h"
#include "platform/posix/device_permission.h"
#include "platform/posix/tty_failure.h"
#include "platform/posix/port_claim.h"
#include "platform/serial/serial_open_error.h"

namespace {

constexpr std::chrono::milliseconds CloseGrace{200};
// Sent bytes stay at the front of Output until this many have gathered, so a slow drain does not
// move the whole remainder after each partial write.
constexpr std::size_t CompactAt = 64 * 1024;

struct SpeedEntry {
  int Baud;
  speed_t Speed;
};

constexpr SpeedEntry Speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The steady clock keeps the deadline in Close right when the wall clock is set.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// EBUSY is what open reports when another program holds the tty with TIOCEXCL; EIO is what a tty
// without working hardware gives.
SerialOpenFailure OpenFailureOf(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return SerialOpenFailure::Missing;
    case EACCES:
    case EPERM:
      return SerialOpenFailure::NoPermission;
    case EBUSY:
      return SerialOpenFailure::InUse;
    case ENXIO:
    case ENODEV:
    case EIO:
      return SerialOpenFailure::NoDevice;
    default:
      return SerialOpenFailure::Other;
  }
}

std::string OpenReasonOf(int err) {
  const SerialOpenFailure kind = OpenFailureOf(err);
  if (kind == SerialOpenFailure::InUse) return InUseByAnotherProgramReason();
  if (kind == SerialOpenFailure::Other) return std::strerror(err);
  return SerialOpenReason(kind);
}

void ApplySettings(termios& t, const SerialSettings& settings, speed_t speed) {
  ::cfmakeraw(&t);
  // The size bits are a field, not single flags, so the old value must be cleared before a new one
  // is or-ed in. Parity, stop bits and flow control may be left over from the last user of the
  // port.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;  // no modem-status hang-ups; a boot loader may never raise DCD
  // Any value other than 5, 6 or 7 means 8 data bits.
  t.c_cflag |= settings.DataBits == 7 ? CS7 : settings.DataBits == 6 ? CS6 : settings.DataBits == 5 ? CS5 : CS8;
  // Even parity is PARENB alone; odd needs PARODD as well.
  if (settings.Parity == 'E' || settings.Parity == 'O') t.c_cflag |= PARENB;
  if (settings.Parity == 'O') t.c_cflag |= PARODD;
  if (settings.StopBits == 2) t.c_cflag |= CSTOPB;
  if (settings.HardwareFlowControl) t.c_cflag |= CRTSCTS;
  // Software flow control would swallow the bytes 0x11 and 0x13, which have to pass as data.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // MIN 1: with O_NONBLOCK an empty line reads as EAGAIN, so a read of 0 can only mean a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
}

}  // namespace

// Matches exactly, without rounding: 9600 gives B9600, 9601 gives 0. The table has no B0, so 0 is
// free to mean an unsupported speed.
unsigned TermiosSpeed(int baud) {
  for (const SpeedEntry& e : Speeds) {
    if (e.Baud == baud) return static_cast<unsigned>(e.Speed);
  }
  return 0;
}

TermiosLine::TermiosLine(int comNumber, const std::string& path, const SerialSettings& settings,
                         std::shared_ptr<PortClaim> claim)
    : Speed(settings.Baud) {
  const std::string given = AbsoluteDevicePath(path);
  LineName = "COM" + std::to_string(comNumber) + " (" + given + ")";
  auto refuse = [&](SerialOpenFailure kind, const std::string& reason) {
    if (Descriptor >= 0) ::close(Descriptor);
    Descriptor = -1;
    Claim.reset();
    throw SerialOpenError(comNumber, given, kind, reason);
  };
  const speed_t speed = TermiosSpeed(settings.Baud);
  if (speed == 0) refuse(SerialOpenFailure::Other, "the speed " + std::to_string(settings.Baud) + " is not supported");
  BitsPerChar = 1 + settings.DataBits + (settings.Parity == 'N' ? 0 : 1) + settings.StopBits;

  Resolved = ResolvedDevicePath(given);
  if (Resolved.empty()) {
    const int err = errno;
    refuse(OpenFailureOf(err), OpenReasonOf(err));
  }
  // The claim first: a port somebody else holds is not even opened (opening raises DTR).
  Claim = claim ? std::move(claim) : PortClaim::Take(comNumber, given, Resolved);

  Descriptor = ::open(Resolved.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Descriptor < 0) {
    const int err = errno;
    if (OpenFailureOf(err) == SerialOpenFailure::NoPermission) {
      refuse(SerialOpenFailure::NoPermission, PermissionDeniedReason(Resolved));
    }
    refuse(OpenFailureOf(err), OpenReasonOf(err));
  }
  if (::flock(Descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    refuse(SerialOpenFailure::InUse, InUseByAnotherProgramReason());
  }
  struct stat st {};
  if (::fstat(Descriptor, &st) == 0) Rdev = st.st_rdev;
  termios t{};
  if (::tcgetattr(Descriptor, &t) != 0) {
    const int err = errno;
    if (err == ENOTTY || err == EINVAL) refuse(SerialOpenFailure::Other, "not a serial port");
    refuse(OpenFailureOf(err), OpenReasonOf(err));
  }
  // A ttyS node exists for every UART the driver could have; one with nothing behind it reports
  // the type "unknown".
  serial_struct serial{};
  if (::ioctl(Descriptor, TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN) {
    refuse(SerialOpenFailure::NoDevice, SerialOpenReason(SerialOpenFailure::NoDevice));
  }
  if (::ioctl(Descriptor, TIOCEXCL) != 0 && errno == EIO) {
    refuse(SerialOpenFailure::NoDevice, SerialOpenReason(SerialOpenFailure::NoDevice));
  }
  ApplySettings(t, settings, speed);
  if (::tcsetattr(Descriptor, TCSANOW, &t) != 0) {
    const int err = errno;
    refuse(err == EIO ? SerialOpenFailure::NoDevice : SerialOpenFailure::Other,
           err == EIO ? SerialOpenReason(SerialOpenFailure::NoDevice) : std::string("cannot set up the line: ") + std::strerror(err));
  }
  // Whatever came in before this open (a late answer to the previous session) belongs to nobody
  // now; left there it would be read as the answer to the first command.
  ::tcflush(Descriptor, TCIFLUSH);
}

TermiosLine::~TermiosLine() { Close(); }

const std::string& TermiosLine::LockFile() const {
  static const std::string none;
  return Claim ? Claim->LockFile() : none;
}

void TermiosLine::Queue(std::string_view bytes) {
  if (HasFailed) throw Exception(FailureText());
  if (Descriptor < 0) throw Exception(LineName + ": write on a closed port");
  Output.append(bytes);
}

std::size_t TermiosLine::PendingOutput() const {
  if (Descriptor < 0 || HasFailed) return Queued();
  return Queued() + DriverHeld();
}

std::size_t TermiosLine::DriverHeld() const {
  // The driver's queue only shrinks between our writes (raw mode echoes nothing into it): once it
  // has said empty, asking again before the next write would cost a system call for the same 0.
  if (DriverEmpty) return 0;
  int driver = 0;
  if (::ioctl(Descriptor, TIOCOUTQ, &driver) != 0 || driver < 0) return 0;
  DriverEmpty = driver == 0;
  return static_cast<std::size_t>(driver);
}

void TermiosLine::PurgeOutput() {
  Output.clear();
  OutputStart = 0;
  if (Descriptor >= 0 && !HasFailed && ::tcflush(Descriptor, TCOFLUSH) == 0) DriverEmpty = true;
}

bool TermiosLine::WriteSome() {
  if (HasFailed || Descriptor < 0) return !HasFailed;
  while (Queued() > 0) {
    const ssize_t n = ::write(Descriptor, Output.data() + OutputStart, Queued());
    if (n > 0) {
      DriverEmpty = false;
      OutputStart += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    Fail(n < 0 ? errno : EIO);
    return false;
  }
  if (Queued() == 0) {
    Output.clear();
    OutputStart = 0;
  } else if (OutputStart >= CompactAt) {
    Output.erase(0, OutputStart);
    OutputStart = 0;
  }
  return true;
}

// size must be above 0, since a read of no bytes can return 0 and would be taken for a hang-up.
std::size_t TermiosLine::ReadSome(char* buffer, std::size_t size) {
  if (HasFailed || Descriptor < 0) return 0;
  for (;;) {
    const ssize_t n = ::read(Descriptor, buffer, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    // End of file: the far end hung up.
    Fail(n == 0 ? 0 : errno);
    return 0;
  }
}

void TermiosLine::SetBaud(int baud) {
  const speed_t speed = TermiosSpeed(baud);
  if (speed == 0) throw Exception(LineName + ": the speed " + std::to_string(baud) + " is not supported");
  // Recorded even when the line is closed or failed. On an open line it also sets the time Close
  // allows for draining.
  Speed = baud;
  if (Descriptor < 0 || HasFailed) return;
  termios t{};
  if (::tcgetattr(Descriptor, &t) != 0) return;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  // TCSADRAIN would wait on a held CTS for ever; the caller changes speed between exchanges.
  ::tcsetattr(Descriptor, TCSANOW, &t);
}

void TermiosLine::Fail(int errorNumber) {
  // The first error is kept, as later ones may be mere consequences of it.
  if (HasFailed) return;
  HasFailed = true;
  FailureErrno = errorNumber;
}

LineFailure TermiosLine::FailureKind() const { return ClassifyLineFailure(FailureErrno, Resolved, Rdev); }

std::string TermiosLine::FailureText() const { return LineFailureText(LineName, FailureKind(), FailureErrno); }

bool TermiosLine::IsPty() const { return IsPtySlave(Rdev); }

double TermiosLine::BytesPerSecond() const { return static_cast<double>(Speed) / BitsPerChar; }

void TermiosLine::Close() {
  if (Descriptor < 0) return;
  bool cutShort = false;
  if (!HasFailed) {
    std::size_t driver = DriverHeld();
    const double bytes = static_cast<double>(Queued() + driver);
    const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(bytes * 1000.0 / BytesPerSecond()) + CloseGrace.count();
    while (Queued() > 0 && !HasFailed) {
      const std::int64_t left = deadline - NowMs();
      if (left <= 0) break;
      pollfd p{Descriptor, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      WriteSome();
    }
    // What the driver holds: wait for it in steps no longer than the line needs for it.
    while (!HasFailed && (driver = DriverHeld()) > 0) {
      const std::int64_t left = deadline - NowMs();
      if (left <= 0) break;
      const auto step = static_cast<std::int64_t>(static_cast<double>(driver) * 1000.0 / BytesPerSecond()) + 1;
      ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>({left, step, 50})));
    }
    cutShort = Queued() > 0 || driver > 0;
  }
  // Bytes a held CTS kept back are dropped: the kernel's close would otherwise wait up to 30 s for
  // them. Flushed only then, since on a pty it would also take back what the peer has not read yet.
  if (cutShort) ::tcflush(Descriptor, TCOFLUSH);
  ::ioctl(Descriptor, TIOCNXCL);
  ::close(Descriptor);
  Descriptor = -1;
  Output.clear();
  OutputStart = 0;
  Claim.reset();
}

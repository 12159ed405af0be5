#include "tools/modem_sim/pty_link.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr double BytesPerMs = 11.52;  // 115200 baud, 10 bits a byte
// A paced line is read in steps of this much line time: the bytes arrive as fast as on a real line,
// but the simulator wakes about 40 times a second during an upload instead of every few bytes.
constexpr int PaceStepMs = 25;
constexpr double StepBytes = PaceStepMs * BytesPerMs;
// A wake-up that came late catches up, by one step at most.
constexpr double MaxCredit = 2 * StepBytes;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

PtyLink::PtyLink(PollEventLoop& loop, SerialPeer& peer, std::string linkPath, bool pace)
    : Loop(loop), Peer(peer), LinkPath(std::move(linkPath)), Pace(pace) {}

PtyLink::~PtyLink() { Stop(); }

void PtyLink::Start() {
  CreatePty();
  MakeLink();
  Peer.ToHost = [this](std::string_view bytes) {
    if (HostOpens == 0) return;  // nobody has the port open
    Outq.append(bytes);
    // Nobody reads a line whose port is closed for long; keep the newest output only.
    if (Outq.size() > MaxQueuedOutput) Outq.erase(0, Outq.size() - MaxQueuedOutput);
    WriteMaster();
  };
  Peer.SetClearToSend = [this](bool clear) {
    // A held line does not send faster once it is released.
    if (clear && !Cts) LineIdle = true;
    Cts = clear;
    UpdateWatch();
  };
  Peer.DropLine = [this](const std::string& why) {
    // Not from inside the peer's own call: the pty is replaced under it.
    Loop.Post([this, why] { Drop(why); });
  };
}

void PtyLink::Stop() {
  if (Master < 0) return;
  Peer.ToHost = nullptr;
  Peer.SetClearToSend = nullptr;
  Peer.DropLine = nullptr;
  if (HostOpens > 0) Peer.LineClosed();
  RemoveLink();
  ClosePty();
}

void PtyLink::CreatePty() {
  Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Master < 0) throw std::runtime_error(Errno("posix_openpt"));
  if (::grantpt(Master) != 0 || ::unlockpt(Master) != 0) throw std::runtime_error(Errno("grantpt/unlockpt"));
  const char* name = ::ptsname(Master);
  if (name == nullptr) throw std::runtime_error(Errno("ptsname"));
  Slave = name;
  OwnSlave = ::open(Slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (OwnSlave < 0) throw std::runtime_error(Errno("open " + Slave));
  termios t{};
  if (::tcgetattr(OwnSlave, &t) != 0) throw std::runtime_error(Errno("tcgetattr " + Slave));
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, B115200);
  ::cfsetospeed(&t, B115200);
  t.c_cflag |= CLOCAL | CREAD;
  if (::tcsetattr(OwnSlave, TCSANOW, &t) != 0) throw std::runtime_error(Errno("tcsetattr " + Slave));
  // Opened after our own descriptor, so only the program's opens and closes are counted.
  HostOpens = 0;
  Inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Inotify < 0 || ::inotify_add_watch(Inotify, Slave.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    throw std::runtime_error(Errno("inotify on " + Slave));
  }
  Loop.Watch(Inotify, FdEvents{.Read = true}, [this](FdReady) { ReadOpenEvents(); });
  Credit = 0;
  CreditAt = Loop.NowMs();
  LineIdle = true;
  Throttled = false;
  UpdateWatch();
}

void PtyLink::ReadOpenEvents() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(Inotify, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      const int before = HostOpens;
      if (e->mask & IN_OPEN) ++HostOpens;
      if ((e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && HostOpens > 0) --HostOpens;
      if (before == 0 && HostOpens > 0) {
        Peer.LineOpened();
      } else if (before > 0 && HostOpens == 0) {
        // What the program did not read before it closed the port is gone, as on a real line.
        ::tcflush(OwnSlave, TCIFLUSH);
        Outq.clear();
        Peer.LineClosed();
        UpdateWatch();
      }
    }
  }
}

void PtyLink::MakeLink() {
  struct stat st {};
  if (::lstat(LinkPath.c_str(), &st) == 0) {
    // Only a link of ours from an earlier run may be replaced, never a real file or device.
    if (!S_ISLNK(st.st_mode)) throw std::runtime_error(LinkPath + " exists and is not a symbolic link; not replacing it");
    if (::unlink(LinkPath.c_str()) != 0) throw std::runtime_error(Errno("cannot remove the old link " + LinkPath));
  }
  if (::symlink(Slave.c_str(), LinkPath.c_str()) != 0) throw std::runtime_error(Errno("cannot create the link " + LinkPath));
}

void PtyLink::RemoveLink() {
  char target[4096];
  const ssize_t n = ::readlink(LinkPath.c_str(), target, sizeof target - 1);
  if (n < 0) return;
  target[n] = '\0';
  if (Slave == target) ::unlink(LinkPath.c_str());
}

void PtyLink::ClosePty() {
  if (Resume != 0) Loop.Cancel(Resume);
  Resume = 0;
  if (Master >= 0) {
    Loop.Unwatch(Master);
    ::close(Master);
  }
  if (Inotify >= 0) {
    Loop.Unwatch(Inotify);
    ::close(Inotify);
  }
  if (OwnSlave >= 0) ::close(OwnSlave);
  Master = -1;
  OwnSlave = -1;
  Inotify = -1;
  HostOpens = 0;
  Outq.clear();
}

void PtyLink::UpdateWatch() {
  if (Master < 0) return;
  const FdEvents events{.Read = Cts && !Throttled, .Write = !Outq.empty()};
  Loop.Watch(Master, events, [this](FdReady ready) { OnMaster(ready); });
}

void PtyLink::OnMaster(FdReady ready) {
  if (ready.Writable) WriteMaster();
  if (ready.Readable || ready.HungUp) ReadMaster();
}

void PtyLink::ReadMaster() {
  if (Master < 0 || !Cts || Throttled) return;
  std::size_t allowance = 4096;
  if (Pace) {
    const std::int64_t now = Loop.NowMs();
    // Bytes that find the line idle (or just released) start to arrive now, not earlier: no
    // credit is saved up while nothing was sent. The first byte is taken at once (its 87 us are
    // below the clock's millisecond), so the modem sees the upload begin when it did.
    const bool firstByte = LineIdle;
    if (LineIdle) {
      LineIdle = false;
      Credit = 1;
      CreditAt = now;
    }
    Credit = std::min(MaxCredit, Credit + static_cast<double>(now - CreditAt) * BytesPerMs);
    CreditAt = now;
    int pending = 0;
    if (::ioctl(Master, FIONREAD, &pending) != 0 || pending <= 0) pending = 1;
    // Wait until the line has carried what is queued, or one step of it, whichever is less: a
    // short command arrives in its own line time, an upload in steps.
    const double wanted = std::min(StepBytes, static_cast<double>(pending));
    if (Credit < wanted && !firstByte) {
      const auto waitMs = static_cast<std::int64_t>(std::ceil((wanted - Credit) / BytesPerMs));
      Throttled = true;
      UpdateWatch();
      Resume = Loop.ScheduleAt(now + std::max<std::int64_t>(1, waitMs), [this] {
        Resume = 0;
        Throttled = false;
        UpdateWatch();
        ReadMaster();
      });
      return;
    }
    allowance = static_cast<std::size_t>(std::floor(Credit));
  }
  char buffer[4096];
  const ssize_t n = ::read(Master, buffer, std::min(allowance, sizeof buffer));
  // The open may be reported after the first bytes; the peer must know the line is open first.
  if (n > 0 && HostOpens == 0) ReadOpenEvents();
  if (n > 0) {
    if (Pace) {
      Credit -= static_cast<double>(n);
      int left = 0;
      if (static_cast<std::size_t>(n) < allowance || (::ioctl(Master, FIONREAD, &left) == 0 && left == 0)) LineIdle = true;
    }
    Peer.FromHost(std::string_view(buffer, static_cast<std::size_t>(n)));
    return;
  }
  if (n < 0 && errno == EAGAIN) LineIdle = true;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // EIO: no slave side open right now. We hold one ourselves, so this is brief; look again soon
  // instead of spinning on the condition.
  LineIdle = true;
  Throttled = true;
  UpdateWatch();
  Resume = Loop.ScheduleAt(Loop.NowMs() + 50, [this] {
    Resume = 0;
    Throttled = false;
    UpdateWatch();
  });
}

void PtyLink::WriteMaster() {
  while (Master >= 0 && !Outq.empty()) {
    const ssize_t n = ::write(Master, Outq.data(), Outq.size());
    if (n > 0) {
      Outq.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // full: wait for POLLOUT
  }
  UpdateWatch();
}

void PtyLink::Drop(const std::string& why) {
  if (Master < 0) return;
  if (Log) Log("dropping the line: " + why);
  RemoveLink();
  ClosePty();
  // A fresh line at the same path; the program has to open it again.
  CreatePty();
  MakeLink();
}

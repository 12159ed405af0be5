/*
 * Runs an sd-bus service on a thread of its own and lets the test's thread look at what it was
 * asked. The constructor starts the thread and blocks on a promise until Serve has either claimed
 * the bus name or failed, so StartError is settled before a caller can read it. Serve then
 * alternates between processing messages and polling, and Inhibit runs on that same thread. Lock
 * guards the recorded calls and kept pipe ends shared with Calls and LockReleased. The destructor
 * wakes the loop through a pipe and joins the thread before closing descriptors.
 */
#include "tests/platform/posix/fake_logind.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

// The bus calls in with plain function pointers; this reaches the fake's private answer.
struct FakeLogindCalls {
  static int Inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
    return static_cast<FakeLogind*>(self)->Inhibit(call);
  }
};

namespace {

// Four strings in, one file descriptor out. sd-bus keeps a pointer to this table, so it has to
// outlive the slot.
const sd_bus_vtable ManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", FakeLogindCalls::Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// How long poll may sleep before the bus wants attention again (its timeout is absolute).
int PollTimeoutMs(sd_bus* bus) {
  std::uint64_t until = 0;
  // UINT64_MAX means the bus has no deadline; -1 then lets poll sleep until a descriptor wakes it.
  if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) return -1;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
  if (until <= nowUsec) return 0;
  // Rounded up, so poll does not return just short of the deadline and spin: 1500 microseconds
  // left become (1500 + 999) / 1000 = 2 ms.
  const std::uint64_t ms = (until - nowUsec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

FakeLogind::FakeLogind(const std::string& address, std::optional<std::string> refuseWith)
    : RefuseWith(std::move(refuseWith)) {
  if (::pipe2(WakeFds, O_CLOEXEC) != 0) {
    Failure = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  Server = std::thread([this, address, &started] { Serve(address, started); });
  Failure = result.get();
}

FakeLogind::~FakeLogind() {
  if (WakeFds[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(WakeFds[1], "x", 1);
  }
  if (Server.joinable()) Server.join();
  for (int fd : WakeFds) {
    if (fd >= 0) ::close(fd);
  }
  for (int fd : KeptEnds) {
    if (fd >= 0) ::close(fd);
  }
}

void FakeLogind::Serve(const std::string& address, std::promise<std::string>& started) {
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  int result = sd_bus_new(&bus);
  if (result >= 0) result = sd_bus_set_address(bus, address.c_str());
  if (result >= 0) result = sd_bus_set_bus_client(bus, 1);
  if (result >= 0) result = sd_bus_start(bus);
  if (result >= 0) {
    result = sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      ManagerVtable, this);
  }
  // Requested after the object is in place, so whoever sees the name finds Inhibit answered.
  if (result >= 0) result = sd_bus_request_name(bus, "org.freedesktop.login1", 0);
  if (result < 0) {
    started.set_value(std::string("fake logind could not start: ") + std::strerror(-result));
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
    return;
  }
  started.set_value({});
  for (;;) {
    result = sd_bus_process(bus, nullptr);
    if (result < 0) break;
    // More messages may already be queued inside the bus, where poll on the socket would not see
    // them.
    if (result > 0) continue;
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                     {WakeFds[0], POLLIN, 0}};
    if (::poll(fds, 2, PollTimeoutMs(bus)) < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) break;
  }
  sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus);
}

int FakeLogind::Inhibit(sd_bus_message* call) {
  const char* what = nullptr;
  const char* who = nullptr;
  const char* why = nullptr;
  const char* mode = nullptr;
  const int result = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode);
  if (result < 0) return result;
  {
    // Recorded before the refusal is decided, so refused calls count in Calls but never get an
    // entry in KeptEnds.
    std::lock_guard<std::mutex> guard(Lock);
    Recorded.push_back({what, who, why, mode});
  }
  if (RefuseWith) return sd_bus_reply_method_errorf(call, RefuseWith->c_str(), "Inhibit refused by the test");
  // As logind does: the caller gets the writing end, the reading end sees the lock go.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
  {
    // Kept before the answer goes, so a caller that has its lock finds it here.
    std::lock_guard<std::mutex> guard(Lock);
    KeptEnds.push_back(ends[0]);
  }
  const int sent = sd_bus_reply_method_return(call, "h", ends[1]);
  // The reply carried a copy; ours must go, or the lock could never be seen to end.
  ::close(ends[1]);
  return sent;
}

std::vector<InhibitCall> FakeLogind::Calls() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Recorded;
}

bool FakeLogind::LockReleased(std::size_t n, int waitMs) const {
  int end = -1;
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (n >= KeptEnds.size()) return false;
    end = KeptEnds[n];
  }
  // Polled outside the lock, so a long wait does not hold up an Inhibit on the serving thread.
  pollfd fd{end, POLLIN, 0};
  return ::poll(&fd, 1, waitMs) > 0 && (fd.revents & POLLHUP) != 0;
}

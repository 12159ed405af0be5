#include "platform/posix/linux/logind_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// logind answers in milliseconds; a bus that says nothing for this long is not worth the wait
// at the start of a flash.
constexpr std::uint64_t InhibitTimeoutUsec = 3'000'000;

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// sd-bus gives errors as negative errno values.
std::string ErrnoText(int negative) { return std::strerror(-negative); }

// Why the call failed, from the bus's error when it sent one.
std::string CallFailure(const sd_bus_error& error, int result) {
  if (sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    return "no logind on the system bus";
  }
  std::string detail = ErrnoText(result);
  if (sd_bus_error_is_set(&error)) {
    detail = error.name;
    if (error.message != nullptr && *error.message != '\0') detail += std::string(": ") + error.message;
  }
  return "logind did not grant the lock (" + detail + ")";
}

}  // namespace

LogindInhibitor::~LogindInhibitor() { Release(); }

bool LogindInhibitor::Hold(std::string& why) {
  if (LockFd >= 0) return true;
  sd_bus* rawBus = nullptr;
  int result = sd_bus_open_system(&rawBus);
  if (result < 0) {
    why = "no system bus (" + ErrnoText(result) + ")";
    return false;
  }
  Bus bus(rawBus);
  sd_bus_message* rawCall = nullptr;
  result = sd_bus_message_new_method_call(bus.get(), &rawCall, "org.freedesktop.login1", "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager", "Inhibit");
  Message call(rawCall);
  if (result >= 0) {
    result = sd_bus_message_append(call.get(), "ssss", "sleep:shutdown", "pelmora-flash", "flashing a modem", "block");
  }
  if (result < 0) {
    why = "the Inhibit call could not be made (" + ErrnoText(result) + ")";
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* rawReply = nullptr;
  result = sd_bus_call(bus.get(), call.get(), InhibitTimeoutUsec, &error, &rawReply);
  Message reply(rawReply);
  if (result < 0) {
    why = CallFailure(error, result);
    sd_bus_error_free(&error);
    return false;
  }
  int lent = -1;
  result = sd_bus_message_read(reply.get(), "h", &lent);
  if (result < 0) {
    why = "logind's answer carried no descriptor (" + ErrnoText(result) + ")";
    return false;
  }
  // The reply owns the descriptor it carries; the lock lives in a copy of ours, kept out of any
  // program started meanwhile so that only this process holds the machine awake.
  const int own = ::fcntl(lent, F_DUPFD_CLOEXEC, 3);
  if (own < 0) {
    why = "the lock's descriptor could not be kept (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  LockFd = own;
  return true;
}

void LogindInhibitor::Release() {
  if (LockFd < 0) return;
  ::close(LockFd);
  LockFd = -1;
}

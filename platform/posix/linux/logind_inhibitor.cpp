#include "platform/posix/linux/logind_inhibitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/posix/shared_library.h"

namespace {

// The calls of libsystemd's sd-bus an Inhibit needs, looked up when the first flash begins: a run
// that never flashes (--help, a headless run with nothing to do) does not load libsystemd and the
// libraries it pulls in.
struct SdBus {
  decltype(&sd_bus_open_system) OpenSystem = nullptr;
  decltype(&sd_bus_flush_close_unref) FlushCloseUnref = nullptr;
  decltype(&sd_bus_message_new_method_call) NewMethodCall = nullptr;
  decltype(&sd_bus_message_append) Append = nullptr;
  decltype(&sd_bus_call) Call = nullptr;
  decltype(&sd_bus_message_read) Read = nullptr;
  decltype(&sd_bus_message_unref) MessageUnref = nullptr;
  decltype(&sd_bus_error_free) ErrorFree = nullptr;
  decltype(&sd_bus_error_has_name) ErrorHasName = nullptr;
  decltype(&sd_bus_error_is_set) ErrorIsSet = nullptr;
};

// Null, with why, when libsystemd is not installed or lacks a call.
const SdBus* LoadSdBus(std::string& why) {
  static SdBus api;
  static bool bound = false;
  if (bound) return &api;
  std::string reason;
  const SharedLibrary* library = SharedLibrary::Open("libsystemd.so.0", reason);
  SdBus found;
  const bool ok = library != nullptr && library->Bind(found.OpenSystem, "sd_bus_open_system", reason) &&
                  library->Bind(found.FlushCloseUnref, "sd_bus_flush_close_unref", reason) &&
                  library->Bind(found.NewMethodCall, "sd_bus_message_new_method_call", reason) &&
                  library->Bind(found.Append, "sd_bus_message_append", reason) &&
                  library->Bind(found.Call, "sd_bus_call", reason) &&
                  library->Bind(found.Read, "sd_bus_message_read", reason) &&
                  library->Bind(found.MessageUnref, "sd_bus_message_unref", reason) &&
                  library->Bind(found.ErrorFree, "sd_bus_error_free", reason) &&
                  library->Bind(found.ErrorHasName, "sd_bus_error_has_name", reason) &&
                  library->Bind(found.ErrorIsSet, "sd_bus_error_is_set", reason);
  if (!ok) {
    why = "no libsystemd (" + reason + ")";
    return nullptr;
  }
  api = found;
  bound = true;
  return &api;
}

// logind answers in milliseconds; a bus that says nothing for this long is not worth the wait
// at the start of a flash.
constexpr std::uint64_t InhibitTimeoutUsec = 3'000'000;

struct BusClose {
  const SdBus* Api;
  void operator()(sd_bus* bus) const { Api->FlushCloseUnref(bus); }
};
struct MessageUnref {
  const SdBus* Api;
  void operator()(sd_bus_message* message) const { Api->MessageUnref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// sd-bus gives errors as negative errno values.
std::string ErrnoText(int negative) { return std::strerror(-negative); }

// Why the call failed, from the bus's error when it sent one.
std::string CallFailure(const SdBus& api, const sd_bus_error& error, int result) {
  if (api.ErrorHasName(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      api.ErrorHasName(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    return "no logind on the system bus";
  }
  std::string detail = ErrnoText(result);
  if (api.ErrorIsSet(&error)) {
    detail = error.name;
    if (error.message != nullptr && *error.message != '\0') detail += std::string(": ") + error.message;
  }
  return "logind did not grant the lock (" + detail + ")";
}

// Where sd-bus finds the system bus when no address is given.
constexpr const char* DefaultSystemBusSocket = "/run/dbus/system_bus_socket";

// A machine without a system bus (a container, a bare rack station) is told without loading
// libsystemd, in sd-bus's own words for a socket that is not there.
bool NoSystemBus(std::string& why) {
  if (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") != nullptr) return false;
  struct stat st {};
  if (::stat(DefaultSystemBusSocket, &st) == 0 || errno != ENOENT) return false;
  why = "no system bus (" + ErrnoText(-ENOENT) + ")";
  return true;
}

}  // namespace

LogindInhibitor::~LogindInhibitor() { Release(); }

bool LogindInhibitor::Hold(std::string& why) {
  if (LockFd >= 0) return true;
  if (NoSystemBus(why)) return false;
  const SdBus* api = LoadSdBus(why);
  if (api == nullptr) return false;
  sd_bus* rawBus = nullptr;
  int result = api->OpenSystem(&rawBus);
  if (result < 0) {
    why = "no system bus (" + ErrnoText(result) + ")";
    return false;
  }
  Bus bus(rawBus, BusClose{api});
  sd_bus_message* rawCall = nullptr;
  result = api->NewMethodCall(bus.get(), &rawCall, "org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "Inhibit");
  Message call(rawCall, MessageUnref{api});
  if (result >= 0) {
    result = api->Append(call.get(), "ssss", "sleep:shutdown", "pelmora-flash", "flashing a modem", "block");
  }
  if (result < 0) {
    why = "the Inhibit call could not be made (" + ErrnoText(result) + ")";
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* rawReply = nullptr;
  result = api->Call(bus.get(), call.get(), InhibitTimeoutUsec, &error, &rawReply);
  Message reply(rawReply, MessageUnref{api});
  if (result < 0) {
    why = CallFailure(*api, error, result);
    api->ErrorFree(&error);
    return false;
  }
  int lent = -1;
  result = api->Read(reply.get(), "h", &lent);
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

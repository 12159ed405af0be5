#include "platform/win32/com_devices.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "platform/exceptions.h"
#include "platform/loop/real_time_loop.h"
#include "platform/serial/serial_open_error.h"
#include "platform/win32/com_device.h"
#include "platform/win32/com_failure.h"
#include "platform/win32/com_line_setup.h"
#include "platform/win32/com_open_calls.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr char DevicePrefix[] = "\\\\.\\";
constexpr DWORD DriverBufferSize = 16384;

RealTimeLoop& RealTime(EventLoop& loop) {
  auto* realTime = dynamic_cast<RealTimeLoop*>(&loop);
  // The port's own thread posts what it reads; only a real-time loop takes posts from it.
  if (realTime == nullptr) throw std::invalid_argument("ComDevices needs a real-time loop");
  return *realTime;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The claim's handle: the named object lives while one copy holds it open, and no longer.
struct ClaimHandle {
  explicit ClaimHandle(HANDLE handle) : Handle(handle) {}
  ~ClaimHandle() { CloseHandle(Handle); }
  ClaimHandle(const ClaimHandle&) = delete;
  ClaimHandle& operator=(const ClaimHandle&) = delete;
  HANDLE Handle;
};

}  // namespace

std::string ComClaimName(const std::string& devicePath) {
  std::string device = Upper(devicePath);
  if (device.rfind(DevicePrefix, 0) == 0) device.erase(0, sizeof DevicePrefix - 1);
  return "Global\\pelmora-flash-port-" + device;
}

std::string ComDevicePath(const std::string& name) {
  std::string device = name;
  if (device.rfind(DevicePrefix, 0) == 0) device.erase(0, sizeof DevicePrefix - 1);
  // A device name alone: nothing that would make it a file, a drive or another namespace.
  const bool plain = !device.empty() && std::all_of(device.begin(), device.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
  });
  if (!plain || device.find_first_not_of('.') == std::string::npos) return "";
  return DevicePrefix + device;
}

ComDevices::ComDevices(EventLoop& loop, std::array<std::string, 4> names)
    : Loop(RealTime(loop)), Names(std::move(names)), OwnCalls(std::make_unique<SystemComOpenCalls>()), Calls(*OwnCalls) {}

ComDevices::ComDevices(EventLoop& loop, std::array<std::string, 4> names, ComOpenCalls& calls)
    : Loop(RealTime(loop)), Names(std::move(names)), Calls(calls) {}

ComDevices::~ComDevices() = default;

const std::string& ComDevices::NameOf(int comNumber) const {
  RangeChecked(comNumber, 1, 4, "COM port number");
  return Names[static_cast<std::size_t>(comNumber - 1)];
}

int ComDevices::SameDeviceAs(int comNumber) const {
  // A row without a port is never the same port as another.
  const std::string path = Upper(ComDevicePath(NameOf(comNumber)));
  if (path.empty()) return 0;
  for (int earlier = 1; earlier < comNumber; ++earlier) {
    if (Upper(ComDevicePath(NameOf(earlier))) == path) return earlier;
  }
  return 0;
}

std::unique_ptr<SerialDevice> ComDevices::Open(int comNumber, const SerialSettings& settings) {
  if (comNumber < 1 || comNumber > 4) {
    throw Exception("cannot open COM" + std::to_string(comNumber) + ": only COM1 to COM4 are mapped to devices");
  }
  const std::string& name = NameOf(comNumber);
  if (name.empty()) throw SerialOpenError::Of(comNumber, "", SerialOpenFailure::Missing);
  const std::string path = ComDevicePath(name);
  if (path.empty()) throw SerialOpenError(comNumber, name, SerialOpenFailure::Other, "not a COM port name");
  if (const int earlier = SameDeviceAs(comNumber); earlier != 0) {
    throw SerialOpenError(comNumber, name, SerialOpenFailure::SameDevice, SameDeviceReason(earlier));
  }
  if (settings.Baud <= 0) {
    throw SerialOpenError(comNumber, name, SerialOpenFailure::Other, "the speed " + std::to_string(settings.Baud) + " is not supported");
  }

  // The claim first: a port another copy holds is not even opened.
  const std::string claimName = ComClaimName(path);
  std::shared_ptr<void> claim = Claims.Claim(comNumber, name, claimName, [&]() -> std::shared_ptr<void> {
    DWORD claimError = 0;
    const HANDLE object = Calls.Claim(Utf8ToWide(claimName), claimError);
    if (object != nullptr) {
      auto held = std::make_shared<ClaimHandle>(object);
      if (claimError == ERROR_ALREADY_EXISTS) {
        throw SerialOpenError(comNumber, name, SerialOpenFailure::InUse, InUseByAnotherCopyReason());
      }
      return held;
    }
    if (claimError == ERROR_ACCESS_DENIED) {
      throw SerialOpenError(comNumber, name, SerialOpenFailure::InUse, InUseByAnotherCopyReason());
    }
    // No object to be had: the exclusive open alone keeps others out.
    return nullptr;
  });

  DWORD error = 0;
  const HANDLE handle = Calls.Create(Utf8ToWide(path), error);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) throw ComCreateRefusal(comNumber, name, error);
  auto refuse = [&](const SerialOpenError& refusal) {
    CloseHandle(handle);
    throw refusal;
  };
  DCB state{};
  state.DCBlength = sizeof state;
  if (!Calls.GetState(handle, state, error)) refuse(ComNotASerialPort(comNumber, name));
  ApplySettings(state, settings);
  if (!SetCommState(handle, &state)) {
    refuse(SerialOpenError(comNumber, name, SerialOpenFailure::Other, "cannot set up the line: " + SystemErrorText(GetLastError())));
  }
  COMMTIMEOUTS timeouts = ComTimeouts();
  if (!SetCommTimeouts(handle, &timeouts)) {
    refuse(SerialOpenError(comNumber, name, SerialOpenFailure::Other, "cannot set up the line: " + SystemErrorText(GetLastError())));
  }
  // Only a wish: the driver keeps its own sizes when it has no others.
  SetupComm(handle, DriverBufferSize, DriverBufferSize);
  // Whatever came in before this open (a late answer to the previous session) belongs to nobody
  // now; left there it would be read as the answer to the first command.
  PurgeComm(handle, PURGE_RXCLEAR);
  const std::string com = "COM" + std::to_string(comNumber);
  return std::make_unique<ComDevice>(Loop, handle, name == com ? com : com + " (" + name + ")", settings, std::move(claim));
}

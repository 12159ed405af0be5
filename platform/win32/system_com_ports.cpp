// The machine's own COM port list: the registry's device map and SetupAPI's ports class.
#include <windows.h>
// After windows.h: they take its types.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "platform/win32/com_port_list.h"
#include "platform/win32/wide_text.h"

namespace {

// A REG_SZ value as text; empty when it is not one.
std::string StringValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  // The first query fetches only type and size, so a value that is not text is turned away before
  // its data is read.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return "";
  // The size is in bytes and may or may not include a terminator. "COM3" stored with one is 10
  // bytes: 6 characters are allocated, 5 kept after the read, and the trailing null is trimmed to
  // leave 4.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) return "";
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return WideToUtf8(value);
}

}  // namespace

// Pairs each device name with its port name, in the registry's order. A key that cannot be opened
// gives an empty list, the same as a machine without ports.
std::vector<std::pair<std::string, std::string>> SystemComPorts::DeviceMap() const {
  std::vector<std::pair<std::string, std::string>> map;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return map;
  }
  DWORD count = 0;
  DWORD longestName = 0;
  // The longest name is counted in characters without its terminator, hence the + 1 below.
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, nullptr, nullptr, nullptr);
  for (DWORD i = 0; i < count; ++i) {
    std::wstring name(longestName + 1, L'\0');
    // Goes in as the buffer's capacity and comes back as the name's length without terminator, so
    // it must be set afresh for every value.
    DWORD nameSize = longestName + 1;
    if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    name.resize(nameSize);
    const std::string port = StringValue(key, name.c_str());
    if (!port.empty()) map.emplace_back(WideToUtf8(name), port);
  }
  RegCloseKey(key);
  return map;
}

// Keyed by port name, such as "COM5", so that it can be matched with the second half of
// DeviceMap's pairs. When two devices claim the same port name, the later one wins.
std::map<std::string, std::string> SystemComPorts::FriendlyNames() const {
  std::map<std::string, std::string> names;
  const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    // This call reports failure with INVALID_HANDLE_VALUE, not with null as a registry handle
    // might suggest.
    if (key == INVALID_HANDLE_VALUE) continue;
    const std::string port = StringValue(key, L"PortName");
    RegCloseKey(key);
    if (port.empty()) continue;
    wchar_t friendly[256] = {};
    DWORD type = 0;
    // The size given leaves out the last element, which stays zero and ends the text even if the
    // stored value has no terminator. A name that does not fit fails the call, and the port gets
    // no entry.
    if (SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(friendly),
                                          sizeof friendly - sizeof(wchar_t), nullptr) &&
        type == REG_SZ) {
      names[port] = WideToUtf8(friendly);
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
  return names;
}

/*
 * Gives the system's name with its version, in the form "Windows 10.0.19045", or plain "Windows"
 * when the version call is not found or fails.
 */
#include "platform/system_name.h"

#include <windows.h>

#include <string>

std::string SystemName() {
  // GetVersionEx answers what the manifest claims; the kernel's own call tells the truth.
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
  if (found == nullptr) return "Windows";
  const auto call = reinterpret_cast<RtlGetVersion>(reinterpret_cast<void (*)()>(found));
  OSVERSIONINFOW info{};
  // The call reads this size to know which structure it was given, so it is set first.
  info.dwOSVersionInfoSize = sizeof info;
  if (call(&info) != 0) return "Windows";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

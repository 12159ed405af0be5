// ComDevices' refusals, from Windows' own answers handed in where the open asks: each gives the
// kind the caller acts on and the words the Linux line uses, and leaves no handle open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/serial/serial_open_error.h"
#include "platform/win32/com_devices.h"
#include "platform/win32/com_open_calls.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_event_loop.h"

namespace {

// Answers the create with CreateError (0: a handle that is no serial line) and the state with
// StateError (0: a line).
class RefusingCalls : public ComOpenCalls {
 public:
  // Windows' own claim, unless ClaimError stands for its refusal.
  HANDLE Claim(const std::wstring& name, DWORD& error) override {
    Claims.push_back(name);
    if (ClaimError != 0) {
      error = ClaimError;
      return nullptr;
    }
    return SystemComOpenCalls().Claim(name, error);
  }
  HANDLE Create(const std::wstring& path, DWORD& error) override {
    Paths.push_back(path);
    error = CreateError;
    if (error != 0) return INVALID_HANDLE_VALUE;
    // Named, so that once it is closed nothing can open it again: a freed handle's number may
    // go to the next handle made.
    Handle = CreateEventW(nullptr, TRUE, FALSE, EventName().c_str());
    return Handle;
  }
  bool GetState(HANDLE, DCB&, DWORD& error) override {
    error = StateError;
    return error == 0;
  }

  static std::wstring EventName() { return L"pelmora-com-devices-test-" + std::to_wstring(GetCurrentProcessId()); }

  DWORD ClaimError = 0;
  DWORD CreateError = 0;
  DWORD StateError = 0;
  HANDLE Handle = nullptr;
  std::vector<std::wstring> Claims;
  std::vector<std::wstring> Paths;
};

SerialOpenError Refusal(ComDevices& devices, int comNumber) {
  try {
    devices.Open(comNumber, SerialSettings{});
  } catch (const SerialOpenError& e) {
    return e;
  }
  ADD_FAILURE() << "COM" << comNumber << " opened";
  return SerialOpenError(comNumber, "", SerialOpenFailure::Other, "");
}

struct RefusalCase {
  const char* Name;
  DWORD CreateError;
  DWORD StateError;
  SerialOpenFailure Kind;
  std::string Text;
};

class ComDevicesRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ComDevicesRefusal, SaysWhyInTheLinuxLinesWords) {
  const RefusalCase& c = GetParam();
  Win32EventLoop loop;
  RefusingCalls calls;
  calls.CreateError = c.CreateError;
  calls.StateError = c.StateError;
  ComDevices devices(loop, {"", "COM7", "", ""}, calls);
  const SerialOpenError e = Refusal(devices, 2);
  EXPECT_EQ(e.Kind(), c.Kind);
  EXPECT_EQ(std::string(e.what()), c.Text);
  EXPECT_EQ(e.Path(), "COM7");
  ASSERT_EQ(calls.Paths, std::vector<std::wstring>{L"\\\\.\\COM7"});
  // A handle that opened but was refused is closed again.
  if (calls.Handle != nullptr) {
    const HANDLE again = OpenEventW(SYNCHRONIZE, FALSE, RefusingCalls::EventName().c_str());
    EXPECT_EQ(again, nullptr) << "the refused handle is still open";
    if (again != nullptr) CloseHandle(again);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsAnswers, ComDevicesRefusal,
    testing::Values(
        RefusalCase{"NoSuchPort", ERROR_FILE_NOT_FOUND, 0, SerialOpenFailure::Missing,
                    "cannot open COM2 (COM7): the device does not exist"},
        RefusalCase{"OpenedByAnotherProgram", ERROR_ACCESS_DENIED, 0, SerialOpenFailure::InUse,
                    "cannot open COM2 (COM7): in use by another program"},
        RefusalCase{"NoDeviceBehindIt", ERROR_GEN_FAILURE, 0, SerialOpenFailure::NoDevice,
                    "cannot open COM2 (COM7): there is no such device"},
        // What Wine answers for a COM number it names without a device behind it.
        RefusalCase{"NotASerialLine", 0, ERROR_INVALID_FUNCTION, SerialOpenFailure::Other,
                    "cannot open COM2 (COM7): not a serial port"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

TEST(ComDevices, AnyOtherRefusalIsSaidInWindowsOwnWords) {
  Win32EventLoop loop;
  RefusingCalls calls;
  calls.CreateError = ERROR_INVALID_NAME;
  ComDevices devices(loop, {"COM3", "", "", ""}, calls);
  const SerialOpenError e = Refusal(devices, 1);
  EXPECT_EQ(e.Kind(), SerialOpenFailure::Other);
  EXPECT_EQ(std::string(e.what()).rfind("cannot open COM1 (COM3): ", 0), 0u) << e.what();
  EXPECT_GT(e.Reason().size(), 3u);
  EXPECT_EQ(e.Reason().find('\n'), std::string::npos);
}

// Refused before Windows is asked anything.
TEST(ComDevices, RowsThatNameNoPortAreRefusedWithoutAnOpen) {
  Win32EventLoop loop;
  RefusingCalls calls;
  ComDevices devices(loop, {"", "C:\\boot.ini", "\\\\.\\com7", "COM7"}, calls);
  SerialOpenError e = Refusal(devices, 1);
  EXPECT_EQ(e.Kind(), SerialOpenFailure::Missing);
  EXPECT_EQ(std::string(e.what()), "cannot open COM1: the device does not exist");
  e = Refusal(devices, 2);
  EXPECT_EQ(e.Kind(), SerialOpenFailure::Other);
  EXPECT_EQ(std::string(e.what()), "cannot open COM2 (C:\\boot.ini): not a COM port name");
  e = Refusal(devices, 4);
  EXPECT_EQ(e.Kind(), SerialOpenFailure::SameDevice);
  EXPECT_EQ(std::string(e.what()), "cannot open COM4 (COM7): the same device as COM3");
  EXPECT_EQ(devices.SameDeviceAs(3), 0);
  EXPECT_TRUE(calls.Paths.empty());
  EXPECT_THROW(devices.Open(5, SerialSettings{}), Exception);
}

// Another copy's claim (here, ours made beforehand), or one made under another logon that we may
// not even look at: the port is refused and never opened.
TEST(ComDevices, APortAnotherCopyClaimedIsNotOpened) {
  EXPECT_EQ(ComClaimName("\\\\.\\com12"), "Global\\pelmora-flash-port-COM12");
  const std::string taken = "\\\\.\\COM" + std::to_string(40 + GetCurrentProcessId() % 200);
  const HANDLE other = CreateMutexW(nullptr, FALSE, Utf8ToWide(ComClaimName(taken)).c_str());
  ASSERT_NE(other, nullptr);
  for (const DWORD claimError : {DWORD{0}, DWORD{ERROR_ACCESS_DENIED}}) {
    Win32EventLoop loop;
    RefusingCalls calls;
    calls.ClaimError = claimError;
    ComDevices devices(loop, {taken, "", "", ""}, calls);
    const SerialOpenError e = Refusal(devices, 1);
    EXPECT_EQ(e.Kind(), SerialOpenFailure::InUse);
    EXPECT_EQ(e.Reason(), "in use by another copy of this utility");
    EXPECT_EQ(calls.Claims.size(), 1u);
    EXPECT_TRUE(calls.Paths.empty()) << "the port was opened";
  }
  CloseHandle(other);
}

TEST(ComDevicePath, TakesDeviceNamesAlone) {
  EXPECT_EQ(ComDevicePath("COM1"), "\\\\.\\COM1");
  EXPECT_EQ(ComDevicePath("\\\\.\\COM12"), "\\\\.\\COM12");
  for (const char* name : {"", "\\\\.\\", "..", "..\\COM1", "C:COM1", "COM1:", "\\\\server\\COM1", "COM 1", "\\\\?\\COM1"}) {
    EXPECT_EQ(ComDevicePath(name), "") << name;
  }
}

}  // namespace

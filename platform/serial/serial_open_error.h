#pragma once
// Why COMn cannot be opened: a kind the caller can act on (a missing device is not worth a line, a
// refused one is) and a reason text that names the port, the device path and what to do about it.
#include <string>

#include "platform/exceptions.h"

enum class SerialOpenFailure {
  Missing,       // the path does not exist
  NoDevice,      // the node exists but no hardware answers behind it
  NoPermission,  // the user may not open it
  InUse,         // another program holds it (lock file, flock, exclusive mode)
  SameDevice,    // an earlier COM number already names this device
  Other,
  Busy = InUse,
};

// "the device does not exist", "permission denied - add your user to the dialout group ...". For
// InUse a detail replaces the plain "busy" text; for the others it is added in brackets.
std::string SerialOpenReason(SerialOpenFailure failure, const std::string& detail = "");
// "in use by PID 812 (minicom)", or "in use by PID 812" when the name cannot be read.
std::string InUseByReason(int pid, const std::string& programName);
// Only the open was refused (flock, exclusive mode): the holder is unknown.
std::string InUseByAnotherProgramReason();
// A device its group may read and write, for a user outside that group: join the group.
std::string JoinGroupReason(const std::string& group);
// Any other device the user may not open: whose it is and its mode ("0600"), for whoever sets it up.
std::string DeviceModeReason(const std::string& owner, const std::string& group, const std::string& mode);
// Another copy of this utility has claimed the port (it may be flashing through it).
std::string InUseByAnotherCopyReason();
// "the same device as COM1"
std::string SameDeviceReason(int earlierComNumber);

// "cannot open COM2 (/dev/ttyS1): permission denied - add your user to the dialout group"
std::string SerialOpenErrorText(int comNumber, const std::string& path, SerialOpenFailure failure,
                                const std::string& detail = "");
// The default device of COMn: /dev/ttyS<n-1>.
std::string DefaultSerialPath(int comNumber);

// Raised by a serial device factory when COMn cannot be opened; what() is the whole text.
class SerialOpenError : public Exception {
 public:
  SerialOpenError(int comNumber, std::string path, SerialOpenFailure kind, std::string reason);
  // Built from the kind's own reason text (and detail, as SerialOpenReason takes it).
  static SerialOpenError Of(int comNumber, const std::string& path, SerialOpenFailure kind,
                            const std::string& detail = "");

  SerialOpenFailure Kind() const { return FailureKind; }
  // The part after "cannot open COMn (path): ".
  const std::string& Reason() const { return ReasonText; }
  int ComNumber() const { return Number; }
  const std::string& Path() const { return DevicePath; }

 private:
  int Number;
  std::string DevicePath;
  SerialOpenFailure FailureKind;
  std::string ReasonText;
};

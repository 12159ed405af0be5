#pragma once
// This process's hold on one serial device against everybody else: an abstract socket named after
// the device, which every copy of this utility sees, whoever runs it, and which goes with the
// process however it ends; and the UUCP lock other serial programs honour. The claim is taken
// before the device is opened, and may outlive the open (a run keeps the port it found a modem on).
#include <sys/types.h>

#include <memory>
#include <string>

class UucpLock;

class PortClaim {
 public:
  // Claims the device at resolvedPath for COMn (given as path); raises SerialOpenError (InUse)
  // when another copy of this utility or another program holds it.
  static std::shared_ptr<PortClaim> Take(int comNumber, const std::string& path, const std::string& resolvedPath);
  ~PortClaim();
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

  // The lock file held, empty when the machine keeps none.
  const std::string& LockFile() const;

 private:
  PortClaim() = default;
  int Socket = -1;
  std::unique_ptr<UucpLock> Lock;
};

// What a claim is named after: the device number of a device node, the file itself otherwise;
// empty when resolvedPath cannot be looked at.
std::string PortClaimKey(const std::string& resolvedPath);

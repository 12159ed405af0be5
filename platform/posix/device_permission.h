#pragma once
// Why the user may not open a device, in words that fit its owner, group and mode.
#include <string>

// "permission denied - add your user to the dialout group ..." only where that would help: the
// device's group may read and write it and the user is not in that group. Otherwise the device's
// owner, group and mode. The plain permission text when the device cannot be examined.
std::string PermissionDeniedReason(const std::string& path);

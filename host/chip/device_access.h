#pragma once

#include <string>
#include <string_view>

// Opens a board's device file for writing and takes an exclusive flock on
// it, as other tools that drive serial and parallel ports do, so that two
// programs never interleave their bytes on one board. The descriptor is
// non-blocking; closing it drops the lock.
//
// -1 with why set when that fails: the device is missing, in use, or not
// permitted; for the last, why names the group that owns the device (the
// usual one when it cannot be told), which the user joins to get access.
int OpenLockedDevice(const std::string& device, std::string_view usualGroup, std::string& why);

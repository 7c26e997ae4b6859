// Where the entries of the process's I/O registry come from, chosen once per process: the
// simulated registry when KAVRO_HOST names a simulated host (what the process plugs in itself:
// the handsets the host description lists, the tests' devices), else the machine's HID devices
// through the Linux backend (platform/linux/iokit: sysfs, hidraw, udev, logind), which lives in a
// library of its own beside this one and is loaded on demand.
//
// The first notification port, lookup or power registration of a process makes the choice; a
// program may make it at start to say a failure before anything else.
#pragma once

#include <string>

namespace iokit {

// false, with the reason, when the Linux backend was chosen but cannot be had.
bool installDefaultBackend(std::string& error);

// The choice made by the first use (a failure is said once on standard error).
void installDefaultBackendOnFirstUse();

}  // namespace iokit

// The login session a process belongs to, as every part of the suite tells sessions apart: the
// processes of one session share the simulated host's devices, reach each other's single instance
// and recorder channel on the session bus, and count as each other's running applications. Two
// logins of one user (two desktops, a remote one beside the local) are two sessions.
//
// A session is named by KAVRO_SESSION when it is set (the tests and tools give each run a session
// of its own), else by the session bus's address (DBUS_SESSION_BUS_ADDRESS): the programs a
// session starts inherit both.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// This process's session, from its environment as it is now.
std::string loginSession();
// The session of a process whose environment is `environment`: its NAME=value entries, each ended
// by a NUL byte (as /proc/<pid>/environ holds it).
std::string loginSessionOf(std::string_view environment);
// A short fixed-width tag of this process's session for names in shared places (16 hex digits).
std::string loginSessionTag();

}  // namespace foundation

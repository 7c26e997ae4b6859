// A connection of the caller's own to the D-Bus session bus, for the bus code of the foundation.
#pragma once

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GError GError;

namespace foundation {

// A new connection to the session bus rather than the process's shared one: the shared one can
// still be the closed connection to a bus that has just gone (made again right after, as between
// tests that each start a bus). A vanished bus does not end the process. Null (reason in *error)
// when no bus answers.
GDBusConnection* connectToSessionBus(GError** error);

}  // namespace foundation

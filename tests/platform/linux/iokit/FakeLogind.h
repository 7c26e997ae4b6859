// logind on a bus of the test's own: it owns org.freedesktop.login1, hands out sleep inhibitor
// locks (the read end of a pipe stays here, so the test sees when a lock is let go) and announces
// sleep and wake. A second connection without the name can send the same signal, as anybody on
// the bus could.
#pragma once

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/skypeapi/GLibThread.h"

namespace kavro::test {

class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address) : m_address(address) {
    m_thread = std::make_unique<skypeapi::GLibThread>([this] { setUp(); }, [this] { tearDown(); }, "fake-logind");
  }
  ~FakeLogind() {
    m_thread.reset();
    for (int fd : m_locks) ::close(fd);
  }

  // Locks handed out and still held by their taker.
  int heldLocks() {
    std::lock_guard guard(m_lock);
    int held = 0;
    for (int fd : m_locks) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) == 0) ++held;  // neither data nor hang-up: the other end is open
    }
    return held;
  }
  int locksGiven() {
    std::lock_guard guard(m_lock);
    return int(m_locks.size());
  }
  std::vector<std::string> inhibitRequests() {
    std::lock_guard guard(m_lock);
    return m_requests;
  }
  void prepareForSleep(bool sleeping) { emit(m_owner, sleeping); }
  // The same signal from a connection that does not own logind's name.
  void spoofPrepareForSleep(bool sleeping) { emit(m_other, sleeping); }

 private:
  void emit(GDBusConnection* from, bool sleeping) {
    m_thread->invoke([from, sleeping] {
      g_dbus_connection_emit_signal(from, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                    "PrepareForSleep", g_variant_new("(b)", sleeping), nullptr);
      g_dbus_connection_flush_sync(from, nullptr, nullptr);
    });
  }

  static GDBusConnection* connect(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

  void setUp() {
    m_owner = connect(m_address);
    m_other = connect(m_address);
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.login1.Manager'>"
        "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
        "<signal name='PrepareForSleep'><arg type='b'/></signal>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeLogind::onCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(m_owner, "/org/freedesktop/login1", node->interfaces[0], &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(m_owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                  "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  void tearDown() {
    if (m_owner) g_object_unref(m_owner);
    if (m_other) g_object_unref(m_other);
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeLogind*>(data);
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    int pipe[2];
    if (std::string(method) != "Inhibit" || ::pipe(pipe) != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "no");
      return;
    }
    {
      std::lock_guard guard(self->m_lock);
      self->m_locks.push_back(pipe[0]);
      self->m_requests.push_back(std::string(what) + " " + mode);
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe[1], 1);  // takes the write end
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    g_object_unref(fds);
  }

  const std::string m_address;
  GDBusConnection* m_owner = nullptr;
  GDBusConnection* m_other = nullptr;
  std::mutex m_lock;
  std::vector<int> m_locks;  // read ends
  std::vector<std::string> m_requests;
  std::unique_ptr<skypeapi::GLibThread> m_thread;
};

}  // namespace kavro::test

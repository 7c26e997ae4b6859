/*
 * Turns logind's sleep signal into broadcasts of the registry's root domain and keeps a file
 * descriptor open that delays sleep until the clients have answered. start() hands setUp and
 * tearDown to a GLib thread; setUp connects, subscribes and asks for the first lock, and the GDBus
 * callbacks then drive prepareForSleep or renew the lock when logind comes back. The mutex guards
 * the owner's name and the descriptor. It is not recursive, so release() and takeInhibitor() must
 * be called without holding it.
 */
#include "platform/linux/iokit/LogindPower.h"

#include <errno.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <mutex>

#include "platform/foundation/SystemLog.h"
#include "platform/iokit/IOReturn.h"
#include "platform/iokit/PowerConnection.h"
#include "platform/skypeapi/GLibThread.h"

extern char* program_invocation_short_name;

namespace linuxiokit {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// Bounds each of the two blocking bus calls, GetNameOwner and Inhibit.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

struct LogindPower::Bus {
  foundation::Clock::duration acknowledgementTimeout{};
  GDBusConnection* connection = nullptr;
  guint subscription = 0;
  guint watch = 0;
  mutable std::mutex lock;
  std::string owner;  // logind's unique name on the bus; empty while it is not there
  int inhibitor = -1;
  std::unique_ptr<skypeapi::GLibThread> thread;

  void setUp() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    // A connection of our own: the process-wide one would outlive a bus that tests replace.
    if (address)
      connection = g_dbus_connection_new_for_address_sync(
          address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
    g_free(address);
    // A failed address lookup leaves the connection null as well, so both failures end here and
    // the rest of setUp can rely on a connection.
    if (!connection) {
      foundation::systemLog("system sleep and wake are not followed: no system bus (%s)", error ? error->message : "");
      g_clear_error(&error);
      return;
    }
    // With exit-on-close set, GDBus would end the process with SIGTERM when the bus goes away.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // Both registrations carry a bare pointer to this Bus, so they have to be undone before it is
    // destroyed.
    subscription = g_dbus_connection_signal_subscribe(connection, kLogind, kManager, "PrepareForSleep", kManagerPath,
                                                      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onSignal, this, nullptr);
    watch = g_bus_watch_name_on_connection(connection, kLogind, G_BUS_NAME_WATCHER_FLAGS_NONE, &Bus::onAppeared,
                                           &Bus::onVanished, this, nullptr);
    // Known at once, so that a signal right after the start is judged rightly.
    if (GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kLogind),
                                                      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                      nullptr, nullptr)) {
      const gchar* name = nullptr;
      g_variant_get(reply, "(&s)", &name);
      std::lock_guard guard(lock);
      owner = name;
      g_variant_unref(reply);
    }
    takeInhibitor();
  }

  // Also runs after a failed setUp, hence the checks for zero ids and a null connection. The watch
  // and the subscription go before the connection they were made on.
  void tearDown() {
    release();
    if (watch) g_bus_unwatch_name(watch);
    if (subscription) g_dbus_connection_signal_unsubscribe(connection, subscription);
    if (connection) g_object_unref(connection);
    watch = subscription = 0;
    connection = nullptr;
  }

  // The blocking call is made before the mutex is taken, so holdsInhibitor() does not wait for
  // logind's answer.
  void takeInhibitor() {
    if (!connection) return;
    const std::string why = "stopping the handsets' audio routing before the system sleeps";
    GUnixFDList* fds = nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection, kLogind, kManagerPath, kManager, "Inhibit",
        g_variant_new("(ssss)", "sleep", program_invocation_short_name, why.c_str(), "delay"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
    if (!reply) {
      foundation::systemLog("system sleep is not delayed for the handsets: %s", error ? error->message : "no answer");
      g_clear_error(&error);
      if (fds) g_object_unref(fds);
      return;
    }
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // The reply's handle is an index into the descriptor list, not a descriptor.
    // g_unix_fd_list_get returns a duplicate that belongs to the caller, so the list can be
    // dropped right after.
    const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    if (fds) g_object_unref(fds);
    std::lock_guard guard(lock);
    // Closing the descriptor is what gives up a logind lock; overwriting it without this would
    // keep the old lock for as long as the process runs.
    if (inhibitor >= 0) ::close(inhibitor);
    inhibitor = fd;
  }

  void release() {
    std::lock_guard guard(lock);
    if (inhibitor >= 0) ::close(inhibitor);
    inhibitor = -1;
  }

  void prepareForSleep(bool sleeping) {
    auto& domain = iokit::RootDomain::shared();
    if (sleeping) {
      // The clients stop their work and acknowledge; then the system may go.
      const intptr_t notice = domain.broadcast(iokit::kIOMessageSystemWillSleep);
      // The lock is still held while this waits. A timeout is logged and the lock is released all
      // the same, so a silent client cannot hold on to it.
      if (!domain.waitForAcknowledgements(notice, acknowledgementTimeout))
        foundation::systemLog("system sleep: not every power client acknowledged in time");
      release();
    } else {
      domain.broadcast(iokit::kIOMessageSystemWillPowerOn);
      domain.broadcast(iokit::kIOMessageSystemHasPoweredOn);
      takeInhibitor();
    }
  }

  static void onSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    auto* bus = static_cast<Bus*>(data);
    {
      std::lock_guard guard(bus->lock);
      // The sender is a unique name such as :1.5, which is why it is compared with the looked-up
      // owner and not with kLogind. While no owner is known, signals are dropped.
      if (!sender || bus->owner.empty() || bus->owner != sender) return;
    }
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    bus->prepareForSleep(sleeping);
  }

  static void onAppeared(GDBusConnection*, const gchar*, const gchar* nameOwner, gpointer data) {
    auto* bus = static_cast<Bus*>(data);
    bool take = false;
    {
      std::lock_guard guard(bus->lock);
      bus->owner = nameOwner ? nameOwner : "";
      // Decided under the mutex but acted on after it, because takeInhibitor() locks it again. A
      // lock already taken by setUp is kept.
      take = bus->inhibitor < 0;
    }
    // logind started (again): the lock of a logind that went is gone with it.
    if (take) bus->takeInhibitor();
  }

  static void onVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* bus = static_cast<Bus*>(data);
    // Must come before the guard below, since release() takes the same mutex.
    bus->release();
    std::lock_guard guard(bus->lock);
    bus->owner.clear();
  }
};

LogindPower::LogindPower() : m_bus(std::make_unique<Bus>()) {}

std::unique_ptr<LogindPower> LogindPower::start(foundation::Clock::duration acknowledgementTimeout) {
  std::unique_ptr<LogindPower> power(new LogindPower);
  Bus* bus = power->m_bus.get();
  // Set before the thread exists, as prepareForSleep reads it without the mutex.
  bus->acknowledgementTimeout = acknowledgementTimeout;
  bus->thread = std::make_unique<skypeapi::GLibThread>([bus] { bus->setUp(); }, [bus] { bus->tearDown(); }, "logind");
  return power;
}

// Ends the thread while the rest of Bus is still there, because the functions handed to it work on
// Bus through a bare pointer.
LogindPower::~LogindPower() { m_bus->thread.reset(); }

bool LogindPower::isConnected() const { return m_bus->connection != nullptr; }

bool LogindPower::holdsInhibitor() const {
  std::lock_guard guard(m_bus->lock);
  return m_bus->inhibitor >= 0;
}

}  // namespace linuxiokit

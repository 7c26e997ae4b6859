#include "platform/skypeapi/DBusSkypeTransport.h"

#include <gio/gio.h>

#include <cstdio>
#include <utility>

#include "platform/foundation/Condition.h"
#include "platform/foundation/SessionBus.h"
#include "platform/skypeapi/GLibThread.h"
#include "platform/skypeapi/GVariantText.h"

namespace skypeapi {

// Everything the bus thread touches. Set up and torn down on that thread.
struct DBusSkypeTransport::Bus {
  Events events;
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  guint watch = 0;

  std::mutex lock;
  foundation::Condition known;
  bool stateKnown = false;
  std::atomic<bool> available{false};
  std::string owner;  // unique name of the client, guarded by lock

  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* bus = static_cast<Bus*>(data);
    if (g_strcmp0(method, "Notify") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "Unknown method");
      return;
    }
    {
      std::lock_guard<std::mutex> guard(bus->lock);
      if (bus->owner.empty() || g_strcmp0(sender, bus->owner.c_str()) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "Notify is accepted from the Skype client only");
        return;
      }
    }
    const gchar* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    std::string notification(text);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (bus->events.notification) bus->events.notification(notification);
  }

  void nameChanged(const gchar* newOwner) {
    bool wasKnown = false;
    bool changed = false;
    const bool nowAvailable = newOwner != nullptr;
    {
      std::lock_guard<std::mutex> guard(lock);
      wasKnown = stateKnown;
      changed = available.exchange(nowAvailable) != nowAvailable;
      owner = newOwner ? newOwner : "";
      stateKnown = true;
    }
    known.notifyAll();
    if (wasKnown && changed && events.availability) events.availability(nowAvailable);
  }

  static void onAppeared(GDBusConnection*, const gchar*, const gchar* nameOwner, gpointer data) {
    static_cast<Bus*>(data)->nameChanged(nameOwner);
  }
  static void onVanished(GDBusConnection*, const gchar*, gpointer data) { static_cast<Bus*>(data)->nameChanged(nullptr); }

  void setUp() {
    GError* error = nullptr;
    // A connection of the transport's own, closed with it: the process's shared one may still be
    // the closed connection to a bus that went, for as long as anything else holds it.
    connection = foundation::connectToSessionBus(&error);
    if (!connection) {
      // Said once: SkypeAPI tries again on later use.
      static std::atomic<bool> told{false};
      if (!told.exchange(true))
        std::fprintf(stderr, "SkypeAPI: no session bus (%s)\n", error ? error->message : "unknown error");
      g_clear_error(&error);
      std::lock_guard<std::mutex> guard(lock);
      stateKnown = true;
      return;
    }
    static const GDBusInterfaceVTable vtable = {&Bus::onMethodCall, nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(connection, kClientObjectPath, clientInterfaceInfo(), &vtable,
                                                     this, nullptr, &error);
    if (!registration) {
      std::fprintf(stderr, "SkypeAPI: cannot export %s (%s)\n", kClientObjectPath, error ? error->message : "");
      g_clear_error(&error);
    }
    watch = g_bus_watch_name_on_connection(connection, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, &Bus::onAppeared,
                                           &Bus::onVanished, this, nullptr);
  }

  void tearDown() {
    if (watch) g_bus_unwatch_name(watch);
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    if (connection) {
      // Calls still waiting for their reply end now (without one), on this thread's loop, which
      // runs once more after the teardown.
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    watch = registration = 0;
    connection = nullptr;
  }

  static GDBusInterfaceInfo* clientInterfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='com.Skype.API.Client'>"
        "<method name='Notify'><arg type='s' name='notification' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    return node->interfaces[0];
  }
};

DBusSkypeTransport::DBusSkypeTransport() : m_bus(std::make_unique<Bus>()) {}

DBusSkypeTransport::~DBusSkypeTransport() { close(); }

void DBusSkypeTransport::open(Events events) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_thread) return;
  Bus* bus = m_bus.get();
  bus->events = std::move(events);
  m_thread = std::make_unique<GLibThread>([bus] { bus->setUp(); }, [bus] { bus->tearDown(); }, "skype-bus");
  // The name watch reports the first state soon after; wait for it so that isSkypeAvailable()
  // is right from the start.
  std::unique_lock<std::mutex> known(bus->lock);
  bus->known.wait(known, [bus] { return bus->stateKnown; });
}

void DBusSkypeTransport::close() {
  std::unique_ptr<GLibThread> thread;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    thread = std::move(m_thread);
  }
  thread.reset();  // stops the loop, runs tearDown on the bus thread and joins it
  std::lock_guard<std::mutex> guard(m_bus->lock);
  m_bus->stateKnown = false;
  m_bus->available = false;
  m_bus->owner.clear();
}

bool DBusSkypeTransport::isStarted() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_thread && m_bus->connection;
}

bool DBusSkypeTransport::isSkypeAvailable() { return m_bus->available.load(); }

std::optional<std::string> DBusSkypeTransport::invoke(const std::string& command) {
  GDBusConnection* connection = m_bus->connection;
  if (!connection || !m_bus->available.load()) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, kBusName, kObjectPath, kInterface, "Invoke",
                                                g_variant_new("(s)", utf8(command).c_str()), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCommandTimeoutMs, nullptr, &error);
  if (!reply) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> text = replyText(reply);
  g_variant_unref(reply);
  return text;
}

void DBusSkypeTransport::invokeAsync(const std::string& command, Reply done) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_thread || !m_bus->connection) {
    done(std::nullopt);
    return;
  }
  const int timeout = command.starts_with("NAME ") ? kAttachTimeoutMs : kCommandTimeoutMs;
  // Issued from the bus thread so that the reply is handled there too, in order with Notify.
  m_thread->invoke([bus = m_bus.get(), text = utf8(command), timeout, done = std::move(done)]() mutable {
    if (!bus->connection) {  // closed meanwhile
      done(std::nullopt);
      return;
    }
    auto* pending = new Reply(std::move(done));
    g_dbus_connection_call(
        bus->connection, kBusName, kObjectPath, kInterface, "Invoke", g_variant_new("(s)", text.c_str()),
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Reply> done(static_cast<Reply*>(data));
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          std::optional<std::string> text;
          if (reply) {
            text = replyText(reply);
            g_variant_unref(reply);
          }
          (*done)(text);
        },
        pending);
  });
}

}  // namespace skypeapi

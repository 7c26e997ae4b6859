#include "simulators/skype/SkypeBusServer.h"

#include <gio/gio.h>

#include <utility>

#include "platform/foundation/Condition.h"
#include "platform/foundation/SessionBus.h"
#include "platform/skypeapi/DBusSkypeTransport.h"
#include "platform/skypeapi/GLibThread.h"
#include "platform/skypeapi/GVariantText.h"

namespace skypesim {

using skypeapi::DBusSkypeTransport;

struct SkypeBusServer::Bus : std::enable_shared_from_this<Bus> {
  SkypeSimulator& simulator;
  std::shared_ptr<foundation::RunLoop> simulatorLoop;
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  guint ownership = 0;
  guint ownerChanges = 0;
  std::string error;

  // Whether the name is ours; `nameSettled` once the bus has answered the last request.
  std::mutex lock;
  foundation::Condition settled;
  bool nameSettled = false;
  bool nameOwned = false;

  // Callers by unique bus name; touched on the simulator's thread only.
  std::map<std::string, SkypeSimulator::ClientId> clients;

  Bus(SkypeSimulator& s) : simulator(s), simulatorLoop(s.runLoop()) {}
  ~Bus() {
    if (connection) g_object_unref(connection);
  }

  // --- bus thread ---

  void setUp() {
    GError* failure = nullptr;
    // A connection of its own: the process's shared one may still be the closed connection to a
    // bus that went, for as long as anything else holds it.
    connection = foundation::connectToSessionBus(&failure);
    if (!connection) {
      error = std::string("no session bus: ") + (failure ? failure->message : "unknown error");
      g_clear_error(&failure);
      return;
    }
    static const GDBusInterfaceVTable vtable = {&Bus::onMethodCall, nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(connection, DBusSkypeTransport::kObjectPath, interfaceInfo(),
                                                     &vtable, this, nullptr, &failure);
    if (!registration) {
      error = std::string("cannot export ") + DBusSkypeTransport::kObjectPath + ": " + (failure ? failure->message : "");
      g_clear_error(&failure);
      return;
    }
    ownerChanges = g_dbus_connection_signal_subscribe(connection, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                      "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onOwnerChanged, this, nullptr);
  }

  void tearDown() {
    if (ownership) g_bus_unown_name(ownership);
    if (ownerChanges) g_dbus_connection_signal_unsubscribe(connection, ownerChanges);
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    ownership = ownerChanges = registration = 0;
    if (connection) g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }

  void own(bool wanted) {
    if (!connection) return;
    if (wanted && !ownership) {
      {
        std::lock_guard<std::mutex> guard(lock);
        nameSettled = false;
      }
      ownership = g_bus_own_name_on_connection(connection, DBusSkypeTransport::kBusName,
                                               G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, &Bus::onAcquired, &Bus::onLost,
                                               this, nullptr);
    } else if (!wanted && ownership) {
      g_bus_unown_name(ownership);
      ownership = 0;
      g_dbus_connection_flush_sync(connection, nullptr, nullptr);
      std::lock_guard<std::mutex> guard(lock);
      nameOwned = false;
    }
  }

  void nameResult(bool owned) {
    std::lock_guard<std::mutex> guard(lock);
    nameOwned = owned;
    nameSettled = true;
    settled.notifyAll();
  }
  static void onAcquired(GDBusConnection*, const gchar*, gpointer data) { static_cast<Bus*>(data)->nameResult(true); }
  static void onLost(GDBusConnection*, const gchar*, gpointer data) { static_cast<Bus*>(data)->nameResult(false); }

  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* bus = static_cast<Bus*>(data);
    if (g_strcmp0(method, "Invoke") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || !sender) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "Unknown method");
      return;
    }
    const gchar* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    // The reply is sent whenever the simulator gives it; this thread goes on serving meanwhile.
    bus->simulatorLoop->perform([self = bus->shared_from_this(), caller = std::string(sender),
                                 command = std::string(text), invocation] {
      SkypeSimulator::ClientId client = self->clientFor(caller);
      self->simulator.receive(client, command, [invocation](const std::string& reply) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", skypeapi::utf8(reply).c_str()));
      });
    });
  }

  static void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const gchar* name = nullptr;
    const gchar* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, nullptr, &newOwner);
    if (newOwner[0] != '\0' || name[0] != ':') return;  // only unique names that left the bus
    auto* bus = static_cast<Bus*>(data);
    bus->simulatorLoop->perform([self = bus->shared_from_this(), gone = std::string(name)] { self->forget(gone); });
  }

  static GDBusInterfaceInfo* interfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='com.Skype.API'>"
        "<method name='Invoke'><arg type='s' name='command' direction='in'/>"
        "<arg type='s' name='reply' direction='out'/></method>"
        "</interface></node>",
        nullptr);
    return node->interfaces[0];
  }

  // --- simulator thread ---

  SkypeSimulator::ClientId clientFor(const std::string& caller) {
    auto it = clients.find(caller);
    if (it != clients.end()) return it->second;
    auto id = simulator.addClient([self = weak_from_this(), caller](const std::string& text) {
      if (auto bus = self.lock()) bus->sendNotify(caller, text);
    });
    clients.emplace(caller, id);
    return id;
  }

  void forget(const std::string& caller) {
    auto it = clients.find(caller);
    if (it == clients.end()) return;
    simulator.removeClient(it->second);
    clients.erase(it);
  }

  void forgetAll() {
    for (auto& [caller, id] : clients) simulator.removeClient(id);
    clients.clear();
  }

  void sendNotify(const std::string& caller, const std::string& text) {
    if (!connection) return;
    GDBusMessage* message = g_dbus_message_new_method_call(caller.c_str(), DBusSkypeTransport::kClientObjectPath,
                                                           DBusSkypeTransport::kClientInterface, "Notify");
    g_dbus_message_set_body(message, g_variant_new("(s)", skypeapi::utf8(text).c_str()));
    g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    g_dbus_connection_send_message(connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(message);
  }
};

SkypeBusServer::SkypeBusServer(SkypeSimulator& simulator)
    : m_simulator(simulator), m_bus(std::make_shared<Bus>(simulator)) {}

SkypeBusServer::~SkypeBusServer() { stop(); }

std::optional<std::string> SkypeBusServer::start() {
  if (m_thread) return std::nullopt;
  Bus* bus = m_bus.get();
  m_thread = std::make_unique<skypeapi::GLibThread>([bus] { bus->setUp(); }, [bus] { bus->tearDown(); }, "skypesim-bus");
  if (!bus->error.empty()) {
    std::string error = bus->error;
    m_thread.reset();
    return error;
  }
  m_watcher = m_simulator.addClient(nullptr, [this](bool running) { ownName(running); });
  if (!m_simulator.isRunning()) return std::nullopt;
  ownName(true);
  std::unique_lock<std::mutex> guard(bus->lock);
  bus->settled.wait(guard, [bus] { return bus->nameSettled; });
  if (!bus->nameOwned) return std::string(skypeapi::DBusSkypeTransport::kBusName) + " belongs to another program";
  return std::nullopt;
}

void SkypeBusServer::ownName(bool own) {
  if (!own) m_bus->forgetAll();  // callers attach again after a restart
  m_thread->invoke([bus = m_bus.get(), own] { bus->own(own); });
}

void SkypeBusServer::stop() {
  if (!m_thread) return;
  m_simulator.removeClient(m_watcher);
  m_watcher = 0;
  m_bus->forgetAll();
  m_thread.reset();  // releases the name and joins the bus thread
}

}  // namespace skypesim

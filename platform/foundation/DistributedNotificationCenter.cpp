#include "platform/foundation/DistributedNotificationCenter.h"

#include <gio/gio.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Condition.h"
#include "platform/foundation/MainLoopQuit.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SessionBus.h"

namespace foundation {

namespace {

std::string validUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(repaired);
  g_free(repaired);
  return result;
}

}  // namespace

struct DistributedNotificationCenter::Impl {
  struct Observation {
    uint64_t id;
    const void* observer;
    std::string name;
    std::shared_ptr<const Callback> callback;
    std::weak_ptr<RunLoop> loop;
  };

  std::mutex lock;
  StartSignal ready;
  GMainContext* context = nullptr;
  GMainLoop* mainLoop = nullptr;
  GDBusConnection* connection = nullptr;
  // The bus thread never waits on the process clock (it sleeps in poll()), so it must not be a
  // participant of the virtual clock: a participant that never rests would stop virtual time
  // for every test that merely links a notification observer. Hence a plain std::thread.
  std::thread thread;

  std::vector<Observation> observations;
  uint64_t nextId = 1;

  void runBusThread() {
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = connectToSessionBus(&error);
    if (bus) {
      g_dbus_connection_signal_subscribe(bus, nullptr, kInterface, kSignal, kObjectPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onSignal, this, nullptr);
      // The match rule is sent without waiting; one round trip to the bus daemon makes sure it is
      // in force before the first addObserver() returns.
      GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    } else {
      std::fprintf(stderr, "DistributedNotificationCenter: no session bus (%s)\n",
                   error ? error->message : "unknown error");
      g_clear_error(&error);
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      connection = bus;
    }
    ready.started();
    if (bus) g_main_loop_run(mainLoop);
    g_main_context_pop_thread_default(context);
  }

  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    static_cast<Impl*>(data)->deliver(parameters);
  }

  void deliver(GVariant* parameters) {
    // Anyone on the bus may emit this signal; one of another shape is not ours to read.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssa{ss})"))) return;
    const gchar* rawName = nullptr;
    const gchar* rawObject = nullptr;
    GVariantIter* iter = nullptr;
    g_variant_get(parameters, "(&s&sa{ss})", &rawName, &rawObject, &iter);
    auto name = std::make_shared<const std::string>(rawName);
    auto object = std::make_shared<const std::string>(rawObject);
    auto userInfo = std::make_shared<UserInfo>();
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(iter, "{&s&s}", &key, &value)) (*userInfo)[key] = value;
    g_variant_iter_free(iter);

    std::vector<Observation> targets;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (const Observation& o : observations) {
        if (o.name.empty() || o.name == *name) targets.push_back(o);
      }
    }
    for (const Observation& o : targets) {
      auto loop = o.loop.lock();
      if (!loop) continue;
      uint64_t id = o.id;
      auto callback = o.callback;
      loop->perform(
          [this, id, callback, name, object, userInfo] {
            if (!isObserving(id)) return;  // removed after the signal arrived
            (*callback)(*name, *object, *userInfo);
          },
          RunLoopMode::Common);
    }
  }

  bool isObserving(uint64_t id) {
    std::lock_guard<std::mutex> guard(lock);
    for (const Observation& o : observations) {
      if (o.id == id) return true;
    }
    return false;
  }
};

DistributedNotificationCenter::DistributedNotificationCenter() : m_impl(std::make_unique<Impl>()) {
  Impl* impl = m_impl.get();
  impl->context = g_main_context_new();
  impl->mainLoop = g_main_loop_new(impl->context, FALSE);
  impl->thread = std::thread([impl] { impl->runBusThread(); });
  impl->ready.wait();
  // Without a bus the thread has nothing to run and ends at once: joined here, since the default
  // center is never destroyed.
  bool connected = false;
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    connected = impl->connection != nullptr;
  }
  if (!connected) impl->thread.join();
}

DistributedNotificationCenter::~DistributedNotificationCenter() {
  quitFromItsContext(m_impl->context, m_impl->mainLoop);
  if (m_impl->thread.joinable()) m_impl->thread.join();
  if (m_impl->connection) {
    g_dbus_connection_close_sync(m_impl->connection, nullptr, nullptr);
    g_object_unref(m_impl->connection);
  }
  g_main_loop_unref(m_impl->mainLoop);
  g_main_context_unref(m_impl->context);
}

namespace {
std::mutex g_defaultLock;
DistributedNotificationCenter* g_default = nullptr;
}  // namespace

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
  // Never destroyed: observers and posts may come from static destructors of other objects,
  // and the bus thread must outlive them all. Between tests it is closed, so that the next test
  // connects to its own bus.
  std::lock_guard<std::mutex> guard(g_defaultLock);
  if (!g_default) {
    static std::once_flag hooked;
    std::call_once(hooked, [] {
      addResetHook([] {
        DistributedNotificationCenter* center = nullptr;
        {
          std::lock_guard<std::mutex> guard(g_defaultLock);
          std::swap(center, g_default);
        }
        delete center;
      });
    });
    g_default = new DistributedNotificationCenter();
  }
  return *g_default;
}

bool DistributedNotificationCenter::isConnected() {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->connection != nullptr;
}

void DistributedNotificationCenter::addObserver(const void* observer, const std::string& name,
                                                Callback callback) {
  if (!callback) return;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->observations.push_back({m_impl->nextId++, observer, name,
                                  std::make_shared<const Callback>(std::move(callback)),
                                  RunLoop::currentShared()});
}

void DistributedNotificationCenter::removeObserver(const void* observer) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  std::erase_if(m_impl->observations, [observer](const Impl::Observation& o) { return o.observer == observer; });
}

void DistributedNotificationCenter::post(const std::string& name, const std::string& object,
                                         const UserInfo& userInfo) {
  GDBusConnection* bus = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    bus = m_impl->connection;
  }
  if (!bus) return;
  GVariantBuilder entries;
  g_variant_builder_init(&entries, G_VARIANT_TYPE("a{ss}"));
  for (const auto& [key, value] : userInfo) {
    g_variant_builder_add(&entries, "{ss}", validUtf8(key).c_str(), validUtf8(value).c_str());
  }
  GVariant* parameters =
      g_variant_new("(ssa{ss})", validUtf8(name).c_str(), validUtf8(object).c_str(), &entries);
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, kInterface, kSignal, parameters, &error)) {
    std::fprintf(stderr, "DistributedNotificationCenter: post of \"%s\" failed (%s)\n", name.c_str(),
                 error ? error->message : "unknown error");
    g_clear_error(&error);
    return;
  }
  // A program may post and exit at once (a command-line tool, a quitting application): make sure
  // the message has left the process.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace foundation

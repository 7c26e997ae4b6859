/*
 * Lets one copy of a program own a D-Bus name, and lets a later copy ask that owner to reopen.
 * claim() starts a bus thread and blocks until it has connected, exported the object and requested
 * the name. The owner's thread then stays in a GLib main loop and posts each Reopen call to the
 * main run loop. With another outcome the thread ends by itself and no object is returned. The
 * thread must be joined before the connection is closed, because its method handler uses the same
 * Impl.
 */
#include "platform/foundation/SingleInstance.h"

#include <gio/gio.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "platform/foundation/Condition.h"
#include "platform/foundation/MainLoopQuit.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SessionBus.h"

namespace foundation {

namespace {

// The names must match kInterface and kReopen in the header, because askToReopen() calls by those.
constexpr const char* kIntrospection =
    "<node><interface name='com.kavro.Application'><method name='Reopen'/></interface></node>";
// RequestName's flag and answers (the bus daemon's own numbers).
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// How long a later start waits for the running copy's answer.
constexpr gint kReopenTimeoutMs = 5000;

}  // namespace

struct SingleInstance::Impl {
  std::function<void()> onReopen;
  std::shared_ptr<RunLoop> mainLoop;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  // The bus thread sleeps in poll(), never on the process clock: a plain thread, no participant
  // of the virtual clock.
  std::thread thread;

  std::mutex lock;
  StartSignal ready;
  Claim result = Claim::NoBus;

  ~Impl() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                           GDBusMethodInvocation* invocation, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // perform() takes the work by value, so the queue holds its own copy of onReopen. The reply
    // goes out once the work is queued, not once it has run.
    if (std::strcmp(method, kReopen) == 0) impl->mainLoop->perform(impl->onReopen);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Exports the object first, so that a later start that sees the name owned can always reach it.
  Claim own(const std::string& busName) {
    GError* error = nullptr;
    connection = connectToSessionBus(&error);
    g_clear_error(&error);
    if (!connection) return Claim::NoBus;
    static const GDBusInterfaceVTable vtable = {&Impl::onMethodCall, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    registration = g_dbus_connection_register_object(connection, kObjectPath, node->interfaces[0], &vtable, this,
                                                     nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // With kDoNotQueue the daemon refuses a name that has an owner instead of putting this
    // connection in line for it. That answer is neither 1 nor 4, so it becomes Taken.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", busName.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (!reply) return Claim::NoBus;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer == kPrimaryOwner || answer == kAlreadyOwner ? Claim::Owned : Claim::Taken;
  }

  // Closing the connection also makes the bus daemon release the name. Resetting the pointer turns
  // a second call into a no-op.
  void close() {
    if (!connection) return;
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    connection = nullptr;
  }
};

SingleInstance::SingleInstance() : m_impl(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() {
  if (m_impl->thread.joinable()) {
    quitFromItsContext(m_impl->context, m_impl->loop);
    m_impl->thread.join();
  }
  m_impl->close();
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& busName, std::function<void()> onReopen,
                                                      Claim& result) {
  std::unique_ptr<SingleInstance> instance(new SingleInstance);
  Impl* impl = instance->m_impl.get();
  impl->onReopen = std::move(onReopen);
  impl->mainLoop = RunLoop::mainShared();
  impl->thread = std::thread([impl, busName] {
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered, so this must come before own(); otherwise the loop below would not receive them.
    g_main_context_push_thread_default(impl->context);
    const Claim claimed = impl->own(busName);
    {
      std::lock_guard<std::mutex> guard(impl->lock);
      impl->result = claimed;
    }
    impl->ready.started();
    // Only the owner answers requests; the loop runs until the object goes.
    if (claimed == Claim::Owned) g_main_loop_run(impl->loop);
    g_main_context_pop_thread_default(impl->context);
  });
  impl->ready.wait();
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    result = impl->result;
  }
  if (result == Claim::Owned) return instance;
  // The thread skipped its loop, so it ends without a quit. The destructor then only has the
  // connection to close.
  impl->thread.join();
  return nullptr;
}

bool SingleInstance::askToReopen(const std::string& busName) {
  GError* error = nullptr;
  GDBusConnection* connection = connectToSessionBus(&error);
  g_clear_error(&error);
  if (!connection) return false;
  GVariant* reply = g_dbus_connection_call_sync(connection, busName.c_str(), kObjectPath, kInterface, kReopen, nullptr,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, kReopenTimeoutMs, nullptr, nullptr);
  // Only the arrival of a reply counts: an error or the timeout gives null. After the unref the
  // pointer is compared with null but not followed.
  if (reply) g_variant_unref(reply);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return reply != nullptr;
}

}  // namespace foundation

// The Skype client on the D-Bus session bus.
//
//   the client      bus name com.Skype.API, object /com/Skype, interface com.Skype.API,
//                   method Invoke(s command) -> (s reply)
//   an application  object /com/Skype/Client, interface com.Skype.API.Client,
//                   method Notify(s notification), called by the client without waiting for a reply
//
// Availability follows the owner of com.Skype.API. Notify is accepted only from that owner, so no
// other program on the bus can pass itself off as the Skype client. Replies, notifications and
// name changes are handled on a thread of the transport's own; synchronous calls wait on the
// caller's thread, so the two directions never wait on each other.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/skypeapi/SkypeTransport.h"

typedef struct _GDBusConnection GDBusConnection;

namespace skypeapi {

class GLibThread;

class DBusSkypeTransport : public SkypeTransport {
 public:
  static constexpr const char* kBusName = "com.Skype.API";
  static constexpr const char* kObjectPath = "/com/Skype";
  static constexpr const char* kInterface = "com.Skype.API";
  static constexpr const char* kClientObjectPath = "/com/Skype/Client";
  static constexpr const char* kClientInterface = "com.Skype.API.Client";
  // How long a command waits for its reply; an attach waits longer, since the user of the client
  // may first have to allow it.
  static constexpr int kCommandTimeoutMs = 10'000;
  static constexpr int kAttachTimeoutMs = 120'000;

  DBusSkypeTransport();
  ~DBusSkypeTransport() override;

  void open(Events events) override;
  void close() override;
  bool isStarted() override;
  bool isSkypeAvailable() override;
  std::optional<std::string> invoke(const std::string& command) override;
  void invokeAsync(const std::string& command, Reply done) override;

 private:
  struct Bus;
  std::unique_ptr<Bus> m_bus;
  std::mutex m_lock;  // guards m_thread against open/close from several threads
  std::unique_ptr<GLibThread> m_thread;
};

}  // namespace skypeapi

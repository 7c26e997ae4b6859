// System sleep and wake from logind, as the registry's power notices (PowerConnection.h).
//
// The program holds a delay inhibitor lock for sleep on the system bus. When logind announces
// sleep (PrepareForSleep with true), every power client gets kIOMessageSystemWillSleep; once
// each has acknowledged it (or the acknowledgement time is out), the lock is released and the
// system may sleep. When logind announces the wake (PrepareForSleep with false), the clients get
// kIOMessageSystemWillPowerOn and kIOMessageSystemHasPoweredOn, and a new lock is taken for the
// next sleep. Only the signal of the bus name's owner counts: anybody else on the bus could
// otherwise stop the handsets' audio at will.
//
// Without a system bus or logind, sleep and wake are not announced (said once in the system log).
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Clock.h"

namespace linuxiokit {

class LogindPower {
 public:
  // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS where set) on a thread of its own.
  static std::unique_ptr<LogindPower> start(foundation::Clock::duration acknowledgementTimeout = foundation::seconds(30));
  ~LogindPower();  // lets the lock go
  LogindPower(const LogindPower&) = delete;
  LogindPower& operator=(const LogindPower&) = delete;

  bool isConnected() const;
  // Whether the delay lock is held now.
  bool holdsInhibitor() const;

 private:
  struct Bus;
  LogindPower();
  std::unique_ptr<Bus> m_bus;
};

}  // namespace linuxiokit

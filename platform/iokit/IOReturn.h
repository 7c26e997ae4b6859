// Status codes, message types and option bits of the I/O registry stand-in. The numbers are the
// platform's own, because the suite's code and its stored diagnostics speak in them.
#pragma once

#include <cstdint>

namespace iokit {

using IOReturn = int32_t;

constexpr IOReturn kIOReturnSuccess = 0;
constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BC);
constexpr IOReturn kIOReturnNoDevice = static_cast<IOReturn>(0xE00002C0);
constexpr IOReturn kIOReturnNotPrivileged = static_cast<IOReturn>(0xE00002C1);
constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xE00002C2);
constexpr IOReturn kIOReturnExclusiveAccess = static_cast<IOReturn>(0xE00002C5);
constexpr IOReturn kIOReturnUnsupported = static_cast<IOReturn>(0xE00002C7);
constexpr IOReturn kIOReturnNotOpen = static_cast<IOReturn>(0xE00002CD);
constexpr IOReturn kIOReturnTimeout = static_cast<IOReturn>(0xE00002D6);
constexpr IOReturn kIOReturnNotReady = static_cast<IOReturn>(0xE00002D8);
constexpr IOReturn kIOReturnUnderrun = static_cast<IOReturn>(0xE00002E7);

// Interest messages.
constexpr uint32_t kIOMessageServiceIsTerminated = 0xE0000010;
constexpr uint32_t kIOMessageServiceBusyStateChange = 0xE0000120;

// System power messages. Those that ask a question (can the system sleep, will it sleep, will a
// device power off) wait for every registered client's acknowledgement.
constexpr uint32_t kIOMessageDeviceWillPowerOff = 0xE0000210;
constexpr uint32_t kIOMessageCanSystemSleep = 0xE0000270;
constexpr uint32_t kIOMessageSystemWillSleep = 0xE0000280;
constexpr uint32_t kIOMessageSystemWillNotSleep = 0xE0000290;
constexpr uint32_t kIOMessageSystemHasPoweredOn = 0xE0000300;
constexpr uint32_t kIOMessageSystemWillPowerOn = 0xE0000320;

// Matching notification types and the interest type.
inline constexpr const char* kIOFirstMatchNotification = "IOServiceFirstMatch";
inline constexpr const char* kIOPublishNotification = "IOServicePublish";
inline constexpr const char* kIOMatchedNotification = "IOServiceMatched";
inline constexpr const char* kIOTerminatedNotification = "IOServiceTerminate";
inline constexpr const char* kIOGeneralInterest = "IOGeneralInterest";

// The matching key that names the class; every other key of a matching dictionary must equal the
// service's property of that name.
inline constexpr const char* kIOProviderClassKey = "IOProviderClass";

}  // namespace iokit

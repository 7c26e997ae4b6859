// The entries platform/iokit/DefaultBackend.cpp loads this library by: the machine's HID devices
// and logind's sleep and wake for the process's registry.
//
// The device tree is read from KAVRO_SYSFS where it is set (tests point it at a tree of their
// own, or at nothing), else from /sys.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/linux/iokit/HidrawHost.h"
#include "platform/linux/iokit/LogindPower.h"

namespace {

std::mutex g_lock;
std::unique_ptr<linuxiokit::HidrawHost> g_host;
std::unique_ptr<linuxiokit::LogindPower> g_power;

}  // namespace

extern "C" __attribute__((visibility("default"))) int kavroLinuxIOKitInstall(char* error, size_t size) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_host) return 0;
  try {
    linuxiokit::HidrawHost::Options options;
    if (const char* root = std::getenv("KAVRO_SYSFS"); root && *root) options.sysfsRoot = root;
    g_host = linuxiokit::HidrawHost::start(std::move(options));
    g_power = linuxiokit::LogindPower::start();
  } catch (const std::exception& e) {
    std::snprintf(error, size, "%s", e.what());
    return 1;
  }
  return 0;
}

extern "C" __attribute__((visibility("default"))) void kavroLinuxIOKitRemove() {
  std::unique_ptr<linuxiokit::HidrawHost> host;
  std::unique_ptr<linuxiokit::LogindPower> power;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    host = std::move(g_host);
    power = std::move(g_power);
  }
}

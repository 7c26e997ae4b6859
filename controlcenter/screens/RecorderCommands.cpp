#include "controlcenter/screens/RecorderCommands.h"

#include <mutex>

#include "controlcenter/core/KROAppleScript.h"
#include "platform/foundation/DistributedNotificationCenter.h"

namespace screens {

namespace {
std::mutex g_lock;
RecorderCommandChannel g_channel;
}  // namespace

RecorderCommandChannel setRecorderCommandChannel(RecorderCommandChannel channel) {
  std::lock_guard guard(g_lock);
  std::swap(g_channel, channel);
  return channel;
}

void sendRecorderCommand(const std::string& text) {
  RecorderCommandChannel channel;
  {
    std::lock_guard guard(g_lock);
    channel = g_channel;
  }
  if (channel) {
    channel(text);
    return;
  }
  foundation::DistributedNotificationCenter::defaultCenter().post("KRORecorderCommand", {}, {{"message", text}});
}

void activateRecorderApplication() {
  kro::KROAppleScript::sendAppleScript("reopen application \"tovaCAP\"");
  sendRecorderCommand("FOCUS");
}

}  // namespace screens

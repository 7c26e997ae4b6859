// What a client application of the Skype client implements to hear from it (see SkypeAPI.h).
// Every operation is called on the run loop of the thread that set the delegate.
#pragma once

#include <cstdint>
#include <string>

namespace skypeapi {

class SkypeAPIDelegate {
 public:
  virtual ~SkypeAPIDelegate() = default;

  // The name under which the Skype client shows the attaching application.
  virtual std::string clientApplicationName() = 0;
  // One unprompted text from the Skype client (only while attached).
  virtual void skypeNotificationReceived(const std::string& text) { (void)text; }
  // The answer to connect(): 1 attached, 0 refused (or the client went away while attaching).
  virtual void skypeAttachResponse(uint32_t code) { (void)code; }
  // The Skype client started / quit. Not called for the state found when the delegate is set.
  virtual void skypeBecameAvailable() {}
  virtual void skypeBecameUnavailable() {}
};

}  // namespace skypeapi

// What receives the Skype texts that the message queue pumps in: the base class of the Skype
// manager. A sink registers itself with its queue when it is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kite2 {

class SkypeMessageQueue;

class SkypeMessageSink : public std::enable_shared_from_this<SkypeMessageSink> {
 public:
  // A plain sink on the queue (it hears every text and does nothing with it).
  static std::shared_ptr<SkypeMessageSink> createInstance(const std::shared_ptr<SkypeMessageQueue>& queue);
  virtual ~SkypeMessageSink() = default;

  // One incoming text, on the main thread (the pump's).
  virtual void processResponse(const std::string& text) { (void)text; }
  virtual void processAPIStatusChange(uint32_t status) { (void)status; }
  // The client accepted us (each attach).
  virtual void skypeConnected() {}
  // The client sends faster than its texts are handed on: some were lost, or those waiting are
  // more than a second behind. At most once a second while it lasts, on the main thread.
  virtual void incomingTextsBehind() {}

 protected:
  SkypeMessageSink() = default;
  // Registers this sink with the queue; call once the object is owned by a shared pointer.
  void initWithSkypeMessageQueue(const std::shared_ptr<SkypeMessageQueue>& queue);

  std::weak_ptr<SkypeMessageQueue> m_messageQueue;
};

}  // namespace kite2

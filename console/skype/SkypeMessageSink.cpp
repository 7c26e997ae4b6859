#include "console/skype/SkypeMessageSink.h"

#include "console/skype/SkypeMessageQueue.h"

namespace kite2 {

std::shared_ptr<SkypeMessageSink> SkypeMessageSink::createInstance(const std::shared_ptr<SkypeMessageQueue>& queue) {
  std::shared_ptr<SkypeMessageSink> sink(new SkypeMessageSink());
  sink->initWithSkypeMessageQueue(queue);
  return sink;
}

void SkypeMessageSink::initWithSkypeMessageQueue(const std::shared_ptr<SkypeMessageQueue>& queue) {
  m_messageQueue = queue;
  if (queue) queue->registerMessageSink(weak_from_this());
}

}  // namespace kite2

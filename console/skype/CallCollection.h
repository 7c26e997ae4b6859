// An ordered set of call ids that hands out Call objects. The controller keeps the calls it
// tracks in one, changed by its response thread and walked by its key and LED threads: every
// operation is atomic, and a walk works on a copy of the ids.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/skype/Call.h"

namespace kite2 {

class SkypeMessageQueue;

class CallCollection {
 public:
  explicit CallCollection(std::shared_ptr<SkypeMessageQueue> queue);  // initWithSkypeMessageQueue:

  // "CALLS 12, 15, 20" or "12, 15, 20" (an answer after its prefix); the ids in order.
  void setItemList(const std::string& text);
  size_t count() const;
  // A new Call for the id at the index; nothing past the end or without a queue.
  std::shared_ptr<Call> callAtIndex(size_t index) const;
  std::vector<std::shared_ptr<Call>> allCalls() const;
  // The index, or -1.
  int searchEntry(uint32_t callID) const;
  bool addEntry(uint32_t callID);
  bool removeEntry(uint32_t callID);

 private:
  std::shared_ptr<SkypeMessageQueue> m_skypeMessageQueue;
  mutable std::mutex m_lock;
  std::vector<uint32_t> m_calls;
};

}  // namespace kite2

#include "console/skype/CallCollection.h"

#include <algorithm>

#include "console/skype/SkypeConversions.h"

namespace kite2 {

CallCollection::CallCollection(std::shared_ptr<SkypeMessageQueue> queue) : m_skypeMessageQueue(std::move(queue)) {}

void CallCollection::setItemList(const std::string& text) {
  std::string_view rest = text;
  if (rest.starts_with("CALLS ")) rest.remove_prefix(6);
  std::vector<uint32_t> ids;
  for (const std::string& item : skypeListItems(rest)) ids.push_back(skypeUnsignedValue(item));
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls = std::move(ids);
}

size_t CallCollection::count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls.size();
}

std::shared_ptr<Call> CallCollection::callAtIndex(size_t index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index >= m_calls.size() || !m_skypeMessageQueue) return nullptr;
  return std::make_shared<Call>(m_calls[index], m_skypeMessageQueue);
}

std::vector<std::shared_ptr<Call>> CallCollection::allCalls() const {
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ids = m_calls;
  }
  std::vector<std::shared_ptr<Call>> calls;
  for (uint32_t id : ids) calls.push_back(std::make_shared<Call>(id, m_skypeMessageQueue));
  return calls;
}

int CallCollection::searchEntry(uint32_t callID) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = std::find(m_calls.begin(), m_calls.end(), callID);
  return it == m_calls.end() ? -1 : static_cast<int>(it - m_calls.begin());
}

bool CallCollection::addEntry(uint32_t callID) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (std::find(m_calls.begin(), m_calls.end(), callID) != m_calls.end()) return false;
  m_calls.push_back(callID);
  return true;
}

bool CallCollection::removeEntry(uint32_t callID) {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::erase(m_calls, callID) > 0;
}

}  // namespace kite2

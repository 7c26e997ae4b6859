#include "console/skype/SkypeCallsList.h"

#include <algorithm>

#include "console/skype/SkypeListEntries.h"

namespace kite2 {

void SkypeCallsList::clear() {
  m_allCallList.clear();
  m_IncomingCallList.clear();
  m_OutcomingCallList.clear();
  m_MissedCallList.clear();
}

void SkypeCallsList::removeCallListsItem() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  clear();
}

void SkypeCallsList::pharseCallIdandQueryinfo(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  clear();
  appendEntries(m_allCallList, answer);
}

uint32_t SkypeCallsList::pharseCallIdandQueryinfoforUpdate(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (skypeListItems(answer).empty()) {
    const auto held = static_cast<uint32_t>(m_allCallList.size());
    m_allCallList.clear();
    return held;
  }
  for (const auto& call : m_allCallList) call->setExist(false);
  for (const std::string& item : skypeListItems(answer)) {
    const uint32_t id = skypeUnsignedValue(item);
    if (auto call = find(id)) {
      call->setExist(true);
      continue;
    }
    auto call = std::make_shared<SkypeCall>(id);
    call->setExist(true);
    m_allCallList.insert(m_allCallList.begin() + SearchPosformAllCallList(id), call);
  }
  const size_t before = m_allCallList.size();
  std::erase_if(m_allCallList, [](const auto& call) { return !call->getExist(); });
  return static_cast<uint32_t>(before - m_allCallList.size());
}

void SkypeCallsList::sortAllCalls() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_IncomingCallList.clear();
  m_OutcomingCallList.clear();
  m_MissedCallList.clear();
  for (const auto& call : m_allCallList) {
    const int32_t type = call->getType();
    if (type == 1 || type == 3) m_OutcomingCallList.push_back(call);
    else if (type == 0 || type == 2) (call->getStatus() == kCallMissed ? m_MissedCallList : m_IncomingCallList).push_back(call);
  }
}

bool SkypeCallsList::setAllCallList_ItemStatusbyCallID(uint32_t callID, int32_t status) {
  return withCall(callID, [&](SkypeCall& call) { call.setStatus(status); });
}

bool SkypeCallsList::setAllCallList_ItemTypebyCallID(uint32_t callID, int32_t type) {
  return withCall(callID, [&](SkypeCall& call) { call.setType(type); });
}

bool SkypeCallsList::setAllCallList_ItemHandlebyCallID(uint32_t callID, const std::optional<std::string>& handle) {
  return withCall(callID, [&](SkypeCall& call) { call.setHandle(handle); });
}

bool SkypeCallsList::setAllCallList_ItemConfIDbyCallID(uint32_t callID, int32_t confID) {
  return withCall(callID, [&](SkypeCall& call) { call.setConfID(confID); });
}

bool SkypeCallsList::setAllCallList_ItemParticipantsCountbyCallID(uint32_t callID, int32_t count) {
  return withCall(callID, [&](SkypeCall& call) { call.setConfParticipantsCount(count); });
}

bool SkypeCallsList::withCall(uint32_t callID, const std::function<void(SkypeCall&)>& change) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto call = find(callID);
  if (call) change(*call);
  return call != nullptr;
}

std::pair<bool, int> SkypeCallsList::binarySearch(uint32_t callID) const {
  int low = 0, high = static_cast<int>(m_allCallList.size()) - 1, mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    const uint32_t at = m_allCallList[mid]->getCallID();
    if (callID < at) low = mid + 1;
    else if (callID > at) high = mid - 1;
    else return {true, mid};
  }
  return {false, mid};
}

std::shared_ptr<SkypeCall> SkypeCallsList::find(uint32_t callID) const {
  // The history is in descending order; an id out of that order is still found by the scan.
  if (auto [found, at] = binarySearch(callID); found) return m_allCallList[at];
  for (const auto& call : m_allCallList) {
    if (call->getCallID() == callID) return call;
  }
  return nullptr;
}

std::shared_ptr<SkypeCall> SkypeCallsList::getSkypeCallformAllCallList(uint32_t callID) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return find(callID);
}

uint32_t SkypeCallsList::SearchPosformAllCallList(uint32_t callID) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_allCallList.empty()) return 0;
  auto [found, mid] = binarySearch(callID);
  if (!found && callID < m_allCallList[mid]->getCallID()) ++mid;
  return static_cast<uint32_t>(mid);
}

bool SkypeCallsList::checkAllItemsUpdateOk() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return std::all_of(m_allCallList.begin(), m_allCallList.end(), [](const auto& call) { return call->isComplete(); });
}

uint32_t SkypeCallsList::getAllCallListIDbyIndex(size_t index) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return index < m_allCallList.size() ? m_allCallList[index]->getCallID() : 0;
}

std::optional<std::string> SkypeCallsList::getAllCallListHandlebyIndex(size_t index) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return index < m_allCallList.size() ? m_allCallList[index]->getHandle() : std::nullopt;
}

size_t SkypeCallsList::getAllCallListCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_allCallList.size();
}

SkypeCallsList::List SkypeCallsList::getAllCallArray() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_allCallList;
}

SkypeCallsList::List SkypeCallsList::getIncomingCallArray() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_IncomingCallList;
}

SkypeCallsList::List SkypeCallsList::getOutgoingCallArray() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_OutcomingCallList;
}

SkypeCallsList::List SkypeCallsList::getMissedCallArray() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_MissedCallList;
}

}  // namespace kite2

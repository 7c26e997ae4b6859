#include "console/skype/SkypeVMList.h"

#include <algorithm>

#include "console/skype/SkypeListEntries.h"

namespace kite2 {

void SkypeVMList::pharseVMIDandQueryinfo(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_VMList) m_VMList.emplace();
  appendEntries(*m_VMList, answer);
}

void SkypeVMList::pharseGroupIDandQueryinfoforUpdate(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_VMList) m_VMList.emplace();
  refreshEntries(*m_VMList, answer, [](const SkypeVM& vm) { return vm.getVMID(); });
}

std::shared_ptr<SkypeVM> SkypeVMList::searchVM(uint32_t vmID) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_VMList) return nullptr;
  for (const auto& vm : *m_VMList) {
    if (vm->getVMID() == vmID) return vm;
  }
  return nullptr;
}

bool SkypeVMList::deleteItemFromList(uint32_t vmID) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_VMList) return false;
  return std::erase_if(*m_VMList, [vmID](const auto& vm) { return vm->getVMID() == vmID; }) > 0;
}

std::shared_ptr<SkypeVM> SkypeVMList::GetVMItembyIdx(size_t index) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_VMList || index >= m_VMList->size()) return nullptr;
  return (*m_VMList)[index];
}

uint32_t SkypeVMList::GetVMIDbyIdx(size_t index) const {
  auto vm = GetVMItembyIdx(index);
  return vm ? vm->getVMID() : 0;
}

std::optional<std::string> SkypeVMList::GetVMHandlebyIdx(size_t index) const {
  auto vm = GetVMItembyIdx(index);
  return vm ? vm->getHandle() : std::nullopt;
}

size_t SkypeVMList::getVMCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_VMList ? m_VMList->size() : 0;
}

uint32_t SkypeVMList::countWithStatus(int32_t status) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_VMList) return 0;
  return static_cast<uint32_t>(
      std::count_if(m_VMList->begin(), m_VMList->end(), [status](const auto& vm) { return vm->getStatus() == status; }));
}

uint32_t SkypeVMList::getUnPlayedVMCount() const { return countWithStatus(2); }
uint32_t SkypeVMList::getNotDownloadedVMCount() const { return countWithStatus(0); }
uint32_t SkypeVMList::getPlayingVMCount() const { return countWithStatus(4); }

bool SkypeVMList::checkAllItemsUpdateOk() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_VMList) return true;
  return std::all_of(m_VMList->begin(), m_VMList->end(), [](const auto& vm) { return vm->isComplete(); });
}

SkypeVMList::List SkypeVMList::getVMList() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_VMList.value_or(List{});
}

void SkypeVMList::removeCallListsItem() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_VMList.reset();
}

void SkypeVMList::removeListsItem() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_VMList.reset();
}

}  // namespace kite2

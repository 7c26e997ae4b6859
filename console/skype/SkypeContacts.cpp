#include "console/skype/SkypeContacts.h"

#include <algorithm>

#include "console/skype/SkypeConversions.h"

namespace kite2 {

namespace {

uint16_t saturated16(size_t n) { return static_cast<uint16_t>(std::min<size_t>(n, UINT16_MAX)); }

}  // namespace

SkypeContacts::List* SkypeContacts::listFor(const std::string& handle) {
  auto& list = isSkypeOutHandle(handle) ? m_skypeOutUserLIst : m_userList;
  return list ? &*list : nullptr;
}

const SkypeContacts::List* SkypeContacts::listFor(const std::string& handle) const {
  const auto& list = isSkypeOutHandle(handle) ? m_skypeOutUserLIst : m_userList;
  return list ? &*list : nullptr;
}

std::shared_ptr<Contacts> SkypeContacts::find(const std::string& handle) const {
  const List* list = listFor(handle);
  if (!list) return nullptr;
  for (const auto& contact : *list) {
    if (contact->getHandle() == handle) return contact;
  }
  return nullptr;
}

size_t SkypeContacts::add(const std::string& answer, bool skipKnown) {
  if (answer.size() <= 1) return 0;
  if (!m_userList) m_userList.emplace();
  if (!m_skypeOutUserLIst) m_skypeOutUserLIst.emplace();
  size_t added = 0;
  for (const std::string& handle : skypeListItems(answer)) {
    if (skipKnown && find(handle)) continue;
    listFor(handle)->push_back(std::make_shared<Contacts>(handle));
    ++added;
  }
  return added;
}

uint16_t SkypeContacts::initUserHandleListFromString(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_userList) m_userList.emplace();
  if (!m_skypeOutUserLIst) m_skypeOutUserLIst.emplace();
  add(answer, false);
  return saturated16(m_userList->size() + m_skypeOutUserLIst->size());
}

uint16_t SkypeContacts::updateUserHandleListFromString(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return saturated16(add(answer, true));
}

std::shared_ptr<Contacts> SkypeContacts::getContact(const std::string& handle) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return find(handle);
}

std::shared_ptr<Contacts> SkypeContacts::searchUser(const std::string& handle, int type) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const auto& list = type == kSkypeOutList ? m_skypeOutUserLIst : m_userList;
  if (!list) return nullptr;
  for (const auto& contact : *list) {
    if (contact->getHandle() == handle) return contact;
  }
  return nullptr;
}

bool SkypeContacts::deleteContact(const std::string& handle) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  List* list = listFor(handle);
  if (!list) return false;
  auto it = std::find_if(list->begin(), list->end(), [&](const auto& c) { return c->getHandle() == handle; });
  if (it == list->end()) return false;
  list->erase(it);
  return true;
}

std::optional<std::string> SkypeContacts::getOnScreenName(const std::optional<std::string>& handle) const {
  if (!handle || handle->empty()) return std::nullopt;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (auto contact = find(*handle)) return contact->getOnScreenName();
  return handle;
}

int32_t SkypeContacts::getOnlineStatus(const std::optional<std::string>& handle) const {
  if (!handle || handle->empty()) return 0;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto contact = find(*handle);
  return contact ? contact->getOnlineStatus() : 0;
}

void SkypeContacts::updateName(const std::string& handle, const std::optional<std::string>& name, bool fullName) {
  if (handle.empty()) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto contact = find(handle);
  if (!contact) return;
  if ((fullName ? contact->getFullName() : contact->getDispName()) == name) return;
  if (fullName) contact->setFullName(name);
  else contact->setDispName(name);
}

void SkypeContacts::updateDisplayNameForUser(const std::string& handle, const std::optional<std::string>& name) {
  updateName(handle, name, false);
}

void SkypeContacts::updateFullNameForUser(const std::string& handle, const std::optional<std::string>& name) {
  updateName(handle, name, true);
}

bool SkypeContacts::updateOnlineStatusForUser(const std::string& handle, int32_t status) {
  if (handle.empty()) return false;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto contact = find(handle);
  if (!contact) return false;
  contact->setOnlineStatus(status);
  return true;
}

bool SkypeContacts::removeAllObjects() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_userList) m_userList->clear();
  if (m_skypeOutUserLIst) m_skypeOutUserLIst->clear();
  return true;
}

SkypeContacts::List SkypeContacts::getSkypeUserList() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_userList.value_or(List{});
}

SkypeContacts::List SkypeContacts::getSkypeOutUserList() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_skypeOutUserLIst.value_or(List{});
}

void SkypeContacts::sortList(int which) {
  auto inContactOrder = [](const std::shared_ptr<Contacts>& a, const std::shared_ptr<Contacts>& b) {
    const bool aOnline = a->getOnlineStatus() != 0, bOnline = b->getOnlineStatus() != 0;
    if (aOnline != bOnline) return aOnline;
    return skypeCompareNames(a->getOnScreenName().value_or(""), b->getOnScreenName().value_or("")) < 0;
  };
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (auto* list : {which != kSkypeOutList ? &m_userList : nullptr, which != kSkypeList ? &m_skypeOutUserLIst : nullptr}) {
    if (list && *list && (*list)->size() >= 2) std::stable_sort((*list)->begin(), (*list)->end(), inContactOrder);
  }
}

}  // namespace kite2

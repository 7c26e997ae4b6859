// The handset's screens as the controller draws them: the idle screen, the user's name, the
// lines it clears, and the texts of the string table. Main thread.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/UserProfile.h"
#include "console/skype/SkypeCallsList.h"
#include "console/skype/SkypeContacts.h"
#include "console/skype/SkypeContactsGroup.h"
#include "console/skype/SkypeManager.h"

#include <algorithm>

namespace kite2 {

using namespace controller;

std::string controller::withoutControlCharacters(std::string text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // C1 controls, U+0080 to U+009F, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      ++i;
      continue;
    }
    kept.push_back(char(c));
  }
  return kept;
}

std::string SkypeController::getResourceStringbyKey(const std::string& key) const {
  return screen().getResourceStringbyKey(key);
}

void SkypeController::processShowLCMMainScreen() {
  const auto& user = m_currentUserInfo;
  const auto manager = skypeManager();
  const uint32_t voicemails = manager ? manager->getUnPlayedVMCount() + manager->getNotDownloadedVMCount() : 0;
  listScreens().drawMainScreen(hidInfos(), m_bSkypeConnected, user.m_currUserFullName, user.m_currUserHandle,
                               m_profile ? m_profile->ringerStyle() : 0, int32_t(voicemails));
  if (m_bSkypeConnected) processRemindCall();
}

void SkypeController::clearLCMScreen(int line) { ListScreens::clearLCMScreen(hidInfos(), line); }

void SkypeController::drawUserName() {
  const auto& user = m_currentUserInfo;
  const std::string& name = user.m_currUserFullName.empty() ? user.m_currUserHandle : user.m_currUserFullName;
  if (!name.empty()) screen().drawNickName(hidInfos(), name, 12, 0);
}

// --- the contact lists: the working list holds the contacts' handles, in the contact order ---

namespace {

using ContactList = SkypeContacts::List;

// Online in any way first, then those of no known status, then the offline ones; each group by
// on-screen name, ignoring case.
void sortInContactOrder(ContactList& list) {
  const auto group = [](const Contacts& c) {
    const int32_t status = c.getOnlineStatus();
    return status > 0 ? 0 : status < 0 ? 1 : 2;
  };
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
    if (group(*a) != group(*b)) return group(*a) < group(*b);
    return skypeCompareNames(a->getOnScreenName().value_or(""), b->getOnScreenName().value_or("")) < 0;
  });
}

foundation::Array handlesOf(const ContactList& list) {
  foundation::Array handles;
  for (const auto& contact : list)
    if (const auto handle = contact->getHandle()) handles.push_back(foundation::Value(*handle));
  return handles;
}

}  // namespace

void SkypeController::initArrayforAllContactListItem() { fillContactList(true); }

void SkypeController::initArrayforSkypeOutListItem() { fillContactList(false); }

void SkypeController::fillContactList(bool withSkypeUsers) {
  tempSelectArrayIndex = 0;
  tempSelectArray.clear();
  const auto manager = skypeManager();
  const auto contacts = manager ? manager->getContactList() : nullptr;
  if (!contacts) return;
  ContactList list = withSkypeUsers ? contacts->getSkypeUserList() : ContactList();
  const ContactList skypeOut = contacts->getSkypeOutUserList();
  list.insert(list.end(), skypeOut.begin(), skypeOut.end());
  sortInContactOrder(list);
  tempSelectArray = handlesOf(list);
}

void SkypeController::initArrayforOtherGroupContactListItem(uint32_t group) {
  const auto manager = skypeManager();
  const auto groups = manager ? manager->getContactGroupList() : nullptr;
  const auto contacts = manager ? manager->getContactList() : nullptr;
  const auto found = groups && group >= 1 ? groups->GetGroupbyIdx(group - 1) : nullptr;
  const auto members = found ? found->getGroupList() : std::nullopt;
  if (!contacts || !members) return;  // the list stays as it was
  ContactList list;
  for (const auto& handle : *members) {
    auto contact = contacts->searchUser(handle, SkypeContacts::kSkypeList);
    if (!contact) contact = contacts->searchUser(handle, SkypeContacts::kSkypeOutList);
    if (contact) list.push_back(contact);
  }
  sortInContactOrder(list);
  tempSelectArray = handlesOf(list);
}

void SkypeController::checkContactItemIdxandDrawItem(const CustomLCMScreen::Text& title, int32_t functionBtn) {
  const auto manager = skypeManager();
  std::vector<ListScreens::Entry> entries;
  for (const auto& value : tempSelectArray) {
    const std::string handle = value.stringValue();
    const bool skypeOut = SkypeContacts::isSkypeOutHandle(handle);
    entries.push_back({withoutControlCharacters(manager ? manager->getOnScreenName(handle).value_or(handle) : handle),
                       skypeOut ? CustomLCMScreen::kSkypeOutStatus : (manager ? manager->getOnlineStatus(handle) : 0)});
  }
  // The selection stays within the list.
  tempSelectArrayIndex = entries.empty() ? 0 : std::clamp(tempSelectArrayIndex, 0, int(entries.size()) - 1);
  listScreens().checkContactItemIdxandDrawItem(hidInfos(), entries, tempSelectArrayIndex, title, functionBtn);
}

// --- the call lists: the working list holds the calls' ids ---

void SkypeController::initArrayforOutgoingCall() {
  tempSelectArrayIndex = 0;
  tempSelectArray.clear();
  const auto manager = skypeManager();
  const auto history = manager && m_bSkypeConnected ? manager->getSkypeCallList() : nullptr;
  if (!history) return;
  history->sortAllCalls();
  for (const auto& call : history->getOutgoingCallArray()) tempSelectArray.push_back(foundation::Value(int64_t(call->getCallID())));
}

void SkypeController::checkCallTempArrayIdxandDrawItem(const CustomLCMScreen::Text& title, int32_t functionBtn) {
  const auto manager = skypeManager();
  const auto history = manager ? manager->getSkypeCallList() : nullptr;
  std::vector<ListScreens::Entry> entries;
  for (const auto& value : tempSelectArray) {
    const auto call = history ? history->getSkypeCallformAllCallList(uint32_t(value.integerValue())) : nullptr;
    const std::string handle = call ? call->getHandle().value_or("") : std::string();
    const bool skypeOut = SkypeContacts::isSkypeOutHandle(handle);
    entries.push_back({withoutControlCharacters(manager->getOnScreenName(handle).value_or(handle)),
                       skypeOut ? CustomLCMScreen::kSkypeOutStatus : manager->getOnlineStatus(handle)});
  }
  tempSelectArrayIndex = entries.empty() ? 0 : std::clamp(tempSelectArrayIndex, 0, int(entries.size()) - 1);
  listScreens().checkCallTempArrayIdxandDrawItem(hidInfos(), entries, tempSelectArrayIndex, title, functionBtn,
                                                 m_currentLCMkeyCount >= 2);
}

}  // namespace kite2

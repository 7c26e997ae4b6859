// The handset's list screens and their keys: the main menu, the call-list menu and the call lists
// with a call's detail, the contact groups and contacts with the letter search, the voicemails and
// their playback, the settings (online status, ring style, key tone), and the recording screens.
// The controller keeps the working list and the selection; ListScreens draws them. Main thread.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "console/SkypeController.h"
#include "console/RecorderManager.h"
#include "console/SkypeControllerInternal.h"
#include "console/UserProfile.h"
#include "console/display/ListScreens.h"
#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeManager.h"
#include "platform/foundation/DistributedNotificationCenter.h"

namespace kite2 {

using namespace controller;

namespace {

// Only so many calls of a call list can be selected.
constexpr int kSelectableCalls = 15;
// The pause between holding the call in progress and placing a new call from the contacts.
constexpr auto kHoldBeforeCall = std::chrono::milliseconds(800);

// The fast code counts as its plain direction, so a page that uses these tests moves one row for
// either. The ring style page compares the plain codes itself, and there the fast ones go on to
// the default handler.
bool isUpKey(uint8_t key) { return key == kKeyUp || key == kKeyFastUp; }
bool isDownKey(uint8_t key) { return key == kKeyDown || key == kKeyFastDown; }
bool isScrollKey(uint8_t key) { return isUpKey(key) || isDownKey(key); }
// Twelve neighbouring codes, 0xB0 to 0xBB, and the plus key. The playback page uses the test to
// swallow number entry.
bool isEntryKey(uint8_t key) { return (key >= 0xB0 && key <= 0xBB) || key == kKeyPlus; }

// The next row, wrapping within `count` rows.
int wrapped(int row, bool up, int count) {
  // The guard lets callers pass the size of an empty list and get row 0. With five rows, up from 0
  // gives 4 and down from 4 gives 0.
  if (count <= 0) return 0;
  if (up) return row - 1 < 0 ? count - 1 : row - 1;
  // The >= also brings a row beyond a list that has become shorter back to 0. Upwards such a row
  // goes back by just one, and clampSelection() in the drawing functions corrects the rest.
  return row + 1 >= count ? 0 : row + 1;
}

// Letter cycles of the contact list's number keys.
const char* letterCycle(uint8_t key) {
  // A null result also serves as the test that a key does not search, so the contact page goes on
  // to its other branches. The characters within one cycle must differ: the page finds its place
  // again by looking up the last character, and a repeated one would send it back to the first
  // occurrence.
  switch (key) {
    case 0xB1: return "!@?1";
    case 0xB2: return "abc2";
    case 0xB3: return "def";
    case 0xB4: return "ghi";
    case 0xB5: return "jkl";
    case 0xB6: return "mno";
    case 0xB7: return "pqrs";
    case 0xB8: return "tuv";
    case 0xB9: return "wxyz";
    case 0xB0:
    case kKeyPlus: return "+";
    case 0xBA: return "*";
    default: return nullptr;
  }
}

// Contacts online in any way first, then those of no known status (-1), then offline ones;
// within each by on-screen name, compared as Skype compares names.
void sortContacts(std::vector<std::shared_ptr<Contacts>>& contacts) {
  struct Key {
    int group;
    std::string name;
    std::shared_ptr<Contacts> contact;
  };
  // Status and name are read once per contact into the keys, so the comparisons work on fixed
  // values and need no further calls to the contact.
  std::vector<Key> keys;
  keys.reserve(contacts.size());
  for (auto& c : contacts) {
    const int32_t status = c->getOnlineStatus();
    // Maps the status to its place in the order: 1 or more gives group 0, -1 gives group 1 and 0
    // gives group 2. A contact with no on-screen name sorts by an empty one.
    keys.push_back({status > 0 ? 0 : status < 0 ? 1 : 2, c->getOnScreenName().value_or(""), c});
  }
  // Stable, so contacts of equal group and name keep the order they came in. In the list of all
  // contacts that puts the Skype user before the SkypeOut contact of the same name.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.group != b.group ? a.group < b.group : skypeCompareNames(a.name, b.name) < 0;
  });
  for (size_t i = 0; i < keys.size(); ++i) contacts[i] = std::move(keys[i].contact);
}

}  // namespace

// --- dispatch ---

bool SkypeController::listScreenKey(const HandsetRecordPtr& record, uint8_t key) {
  // The state is read once, before the handler changes it, so a key that opens another page is not
  // handled by that page as well. True means that the state belongs to a list screen, even when
  // its handler ignored the key.
  switch (m_nUIStatus) {
    case LCM_MISSEDCALL: LCM_MISSEDCALL_Process(record, key); break;
    case LCM_MENU: LCM_MENU_Process(record, key); break;
    case LCM_MENU_Call: LCM_MENU_Call_Process(record, key); break;
    case LCM_MENU_Call_Dialed:
    case LCM_MENU_Call_Missed:
    case LCM_MENU_Call_Received: LCM_MENU_Call_Item_Process(record, key); break;
    case LCM_MENU_Call_Detail: LCM_MENU_Call_Detail_Process(record, key); break;
    case LCM_MENU_Contact_Group: LCM_MENU_Contact_Group_Process(record, key); break;
    case LCM_MENU_Contact_Item: LCM_MENU_Contact_Item_Process(record, key); break;
    case LCM_MENU_VM_Item: LCM_MENU_VM_Item_Process(record, key); break;
    case LCM_MENU_VM_Item_Play: LCM_MENU_VM_Item_Play_Process(record, key); break;
    case LCM_MENU_Setting: LCM_MENU_Setting_Process(record, key); break;
    case LCM_MENU_Setting_Status: LCM_MENU_Setting_Status_Process(record, key); break;
    case LCM_MENU_Setting_Tone: LCM_MENU_Setting_Tone_Process(record, key); break;
    case LCM_MENU_Setting_Ring_Tone: LCM_MENU_Setting_Ring_Tone_Process(record, key); break;
    case LCM_MENU_Setting_Key_Tone: LCM_MENU_Setting_Key_Tone_Process(record, key); break;
    case LCM_RECORD_MAIN:
    case LCM_RECORD_START:
    case LCM_RECORD_PAUSE: LCM_RECORD_Process(record, key); break;
    case LCM_OPERATION_INPROGRESS_RECORDING:
    case LCM_OPERATION_INPROGRESS_RECORDING_PAUSE: LCM_OPERATION_INPROGRESS_RECORDING_process(record, key); break;
    default: return false;  // the volume page among them: every key goes to the default handler
  }
  return true;
}

// --- the working lists: texts, calls and voicemails by id, contacts by handle ---

void SkypeController::setTextList(const std::vector<std::string>& texts, int index) {
  // Replaces the rows and the selection together. A caller that wants another row selected must
  // therefore set it after the fill, as returnToMenu() does. The index is not checked here; the
  // drawing functions clamp it.
  tempSelectArray.assign(texts.begin(), texts.end());
  tempSelectArrayIndex = index;
}

// Suits the pages whose rows are texts. The call and voicemail lists hold ids, and drawing them
// through this would show numbers, which is why they have drawing functions of their own.
std::vector<std::string> SkypeController::textList() const {
  std::vector<std::string> texts;
  for (const auto& value : tempSelectArray) texts.push_back(value.stringValue());
  return texts;
}

// The rows hold ids, not calls, so the call is looked up in the history at each use. Null comes
// back without a manager, without a history or for a row outside the list, and callers have to
// test for it.
std::shared_ptr<SkypeCall> SkypeController::callAt(int index) const {
  const auto manager = skypeManager();
  const auto history = manager ? manager->getSkypeCallList() : nullptr;
  if (!history || index < 0 || size_t(index) >= tempSelectArray.size()) return nullptr;
  return history->getSkypeCallformAllCallList(uint32_t(tempSelectArray[size_t(index)].integerValue()));
}

// The voicemail counterpart of callAt(), with the same null results. Stopping the playback depends
// on it too, so the row must still be that of the voicemail being played.
std::shared_ptr<SkypeVM> SkypeController::voicemailAt(int index) const {
  const auto manager = skypeManager();
  const auto voicemails = manager ? manager->getSkypeVMList() : nullptr;
  if (!voicemails || index < 0 || size_t(index) >= tempSelectArray.size()) return nullptr;
  return voicemails->searchVM(uint32_t(tempSelectArray[size_t(index)].integerValue()));
}

// Contact rows are keyed by handle. The search by letter and the drawing both accept a null here
// and fall back on the row's own text.
std::shared_ptr<Contacts> SkypeController::contactAt(int index) const {
  const auto manager = skypeManager();
  const auto contacts = manager ? manager->getContactList() : nullptr;
  if (!contacts || index < 0 || size_t(index) >= tempSelectArray.size()) return nullptr;
  return contacts->getContact(tempSelectArray[size_t(index)].stringValue());
}

// The texts are copied into the working list, so nothing refers to the temporary ListScreens
// afterwards.
void SkypeController::initArrayforMenuItem() { setTextList(ListScreens(m_options.bundle).initArrayforMenuItem()); }
void SkypeController::initArrayforCallList() { setTextList(ListScreens(m_options.bundle).initArrayforCallList()); }
void SkypeController::initArrayforSettingItem() { setTextList(ListScreens(m_options.bundle).initArrayforSettingItem()); }
void SkypeController::initArrayforSettingToneItem() {
  setTextList(ListScreens(m_options.bundle).initArrayforSettingToneItem());
}

void SkypeController::initArrayforSettingSkypeStatusItem() {
  // Row numbers and status values are the same thing on this page: the left soft key passes the
  // row as the new status. The current status is thus also the row to preselect, and a negative
  // one starts at row 0.
  setTextList(ListScreens(m_options.bundle).initArrayforSettingSkypeStatusItem(),
              std::max(0, m_currentUserInfo.m_currUserStatus));
  clampSelection();  // a status beyond the list (logged out) selects its last row
}

void SkypeController::initArrayforSettingRingToneItem() {
  // Here the row number is the ring style, and saving stores the row as it is. Without a profile
  // row 0 is selected, and the clamp below catches a stored style beyond the list.
  setTextList(ListScreens(m_options.bundle).initArrayforSettingRingToneItem(), m_profile ? m_profile->ringerStyle() : 0);
  clampSelection();
}

void SkypeController::initArrayforSettingKeyToneItem() {
  // The page has two rows, off and on, so any volume other than 0 selects row 1.
  setTextList(ListScreens(m_options.bundle).initArrayforSettingKeyToneItem(),
              m_profile && m_profile->keyToneVolume() != 0 ? 1 : 0);
}

void SkypeController::initArrayforCalls(uint32_t listState) {
  // Emptied before the checks, so that without a connection or a history the page comes up empty.
  // Rows left from a menu would otherwise be taken for call ids.
  tempSelectArray.clear();
  tempSelectArrayIndex = 0;
  const auto manager = skypeManager();
  const auto history = m_bSkypeConnected && manager ? manager->getSkypeCallList() : nullptr;
  if (!history) return;
  // Sorting comes before the fetch, so that the rows are taken from the sorted history.
  history->sortAllCalls();
  // A state other than missed or received gives the outgoing calls, which is how the dialed list
  // gets its rows.
  const auto calls = listState == LCM_MENU_Call_Missed    ? history->getMissedCallArray()
                     : listState == LCM_MENU_Call_Received ? history->getIncomingCallArray()
                                                           : history->getOutgoingCallArray();
  // The id is kept as a 64-bit number, the form callAt() reads back and narrows to 32 bits for the
  // lookup.
  for (const auto& call : calls) tempSelectArray.emplace_back(int64_t(call->getCallID()));
}

void SkypeController::initArrayforVMItem() {
  tempSelectArray.clear();
  tempSelectArrayIndex = 0;
  const auto manager = skypeManager();
  const auto voicemails = m_bSkypeConnected && manager ? manager->getSkypeVMList() : nullptr;
  if (!voicemails) return;
  // The lambda tells ListScreens which voicemails count as unplayed. The order in which it returns
  // them becomes the order of the rows, and just the ids are kept.
  for (const auto& vm : ListScreens::initArrayforVMItem(voicemails->getVMList(), [](const auto& vm) {
         return vm->getStatus() == CustomLCMScreen::kVoicemailUnplayed;
       }))
    tempSelectArray.emplace_back(int64_t(vm->getVMID()));
}

void SkypeController::initArrayforContactGroupList() {
  tempSelectArray.clear();
  tempSelectArrayIndex = 0;
  const auto manager = skypeManager();
  if (!m_bSkypeConnected || !manager) return;
  std::vector<std::string> names;
  // A group without a name still gets a row, with an empty text. The contact pages read row 0 as
  // all contacts and row n as the group at index n - 1, so dropping a nameless group would shift
  // the groups after it.
  if (const auto groups = manager->getContactGroupList())
    for (size_t i = 0; i < groups->getGroupListCount(); ++i) names.push_back(groups->getGroupNamebyIndex(i).value_or(""));
  setTextList(ListScreens(m_options.bundle).initArrayforContactGroupList(names));
}

void SkypeController::setContactList(std::vector<std::shared_ptr<Contacts>> contacts) {
  // Sorts the caller's vector, which was passed by value, and then rebuilds the rows. The
  // selection is left alone: the callers reset it beforehand or clamp it afterwards.
  sortContacts(contacts);
  tempSelectArray.clear();
  // A contact without a handle gets no row, because contactAt() could not find it again. The list
  // can thus be shorter than the vector passed in.
  for (const auto& contact : contacts)
    if (const auto handle = contact->getHandle()) tempSelectArray.emplace_back(*handle);
}

void SkypeController::initArrayforAllContactListItem() {
  tempSelectArray.clear();
  tempSelectArrayIndex = 0;
  const auto manager = skypeManager();
  const auto contacts = manager ? manager->getContactList() : nullptr;
  if (!contacts) return;
  // A copy by value, so appending the SkypeOut contacts and sorting them in leaves the contact
  // list's own order as it was.
  auto list = contacts->getSkypeUserList();
  const auto skypeOut = contacts->getSkypeOutUserList();
  list.insert(list.end(), skypeOut.begin(), skypeOut.end());
  setContactList(std::move(list));
}

void SkypeController::initArrayforSkypeOutListItem() {
  // An empty list after this call has a meaning for contactsKeyCycle(): it skips the SkypeOut page
  // and goes on to the first group.
  tempSelectArray.clear();
  tempSelectArrayIndex = 0;
  const auto manager = skypeManager();
  const auto contacts = manager ? manager->getContactList() : nullptr;
  if (!contacts) return;
  setContactList(contacts->getSkypeOutUserList());
}

void SkypeController::initArrayforOtherGroupContactListItem(uint32_t group) {
  const auto manager = skypeManager();
  const auto groups = manager ? manager->getContactGroupList() : nullptr;
  // Groups count from 1 here, as row 0 of the group page is all contacts: group 3 is index 2. The
  // test for 1 keeps 0 - 1 from wrapping round to the largest unsigned index.
  const auto chosen = groups && group >= 1 ? groups->GetGroupbyIdx(group - 1) : nullptr;
  const auto contacts = manager ? manager->getContactList() : nullptr;
  // Unlike the other contact fills, this one leaves rows and selection as they are when there is
  // no such group. A caller that wants an empty page in that case clears them first, as the group
  // page does.
  if (!chosen || !contacts) return;
  std::vector<std::shared_ptr<Contacts>> members;
  // The group stores handles, which are looked up among the Skype contacts first and the SkypeOut
  // ones second. A handle found in neither gets no row, so the page can show fewer contacts than
  // the group has handles.
  for (const auto& handle : chosen->getGroupList().value_or(std::vector<std::string>{})) {
    auto contact = contacts->searchUser(handle, SkypeContacts::kSkypeList);
    if (!contact) contact = contacts->searchUser(handle, SkypeContacts::kSkypeOutList);
    if (contact) members.push_back(std::move(contact));
  }
  setContactList(std::move(members));
  // The selection is kept where it still fits, not reset, so callers that open the page set it to
  // 0 before the fill.
  clampSelection();
}

void SkypeController::clampSelection() {
  const int size = int(tempSelectArray.size());
  // An empty list is handled apart because std::clamp needs its upper bound not to lie below the
  // lower one, and size - 1 would be -1. Row 7 of a list of five becomes row 4. In an empty list
  // the result is 0, which is still no valid row, so reads must check the size.
  tempSelectArrayIndex = size == 0 ? 0 : std::clamp(tempSelectArrayIndex, 0, size - 1);
}

std::string SkypeController::groupTitle(uint32_t group) const {
  const auto manager = skypeManager();
  const auto groups = manager ? manager->getContactGroupList() : nullptr;
  // Without a group list a fixed title stands in, while a group without a name gets an empty one.
  // The group counts from 1; row 0 is all contacts, and the callers deal with it before they come
  // here.
  if (!groups) return "Other Group";
  return withoutControlCharacters(groups->getGroupNamebyIndex(group - 1).value_or(""));
}

// --- drawing the selection ---

namespace {

// Rows of a list with only the selected row and the next one filled in: the drawing reads no
// other, and a long list is not walked for each key.
template <class Fill>
std::vector<ListScreens::Entry> entriesAround(size_t size, int index, Fill fill) {
  // The vector keeps the full size, so rows keep their numbers and the drawing knows how long the
  // list is. With index 7 of 100, rows 7 and 8 are filled. With index 4 of 5, row 4 alone is, as
  // the next row is not taken from the top again.
  std::vector<ListScreens::Entry> entries(size);
  for (int i = index; i <= index + 1; ++i)
    if (i >= 0 && size_t(i) < size) entries[size_t(i)] = fill(i);
  return entries;
}

}  // namespace

// The caller sets the state and fills the list first, since this reads both. A page passes its
// title when it is opened or returned to, and std::nullopt when the selection moves within it.
void SkypeController::checkTempArrayIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn) {
  // This pair of states is the way back from the ring style page to the tone menu, where a preview
  // may still be sounding. Since that page's back key does not stop the buzzer itself, the menu's
  // drawing does.
  if (m_nUIStatus == LCM_MENU_Setting_Tone && pre_nUIStatus == LCM_MENU_Setting_Ring_Tone && (m_devAction & kBuzzerOn))
    _turnOnBuzzer(false);
  clampSelection();
  ListScreens(m_options.bundle).checkTempArrayIdxandDrawItem(hidInfos(), textList(), tempSelectArrayIndex,
                                                             title, functionBtn, m_currentLCMkeyCount >= 2);
}

void SkypeController::checkCallTempArrayIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn) {
  clampSelection();
  const auto manager = skypeManager();
  const auto entries = entriesAround(tempSelectArray.size(), tempSelectArrayIndex, [&](int i) {
    // A call that is no longer found leaves the handle empty, and the row is still drawn, so the
    // rows keep their positions.
    const auto call = callAt(i);
    const auto handle = call ? call->getHandle() : std::nullopt;
    // A handle that begins with a plus sign is a phone number and gets the SkypeOut status in
    // place of an online status. The test for an empty handle must come first, because front() on
    // an empty string is undefined.
    const bool skypeOut = handle && !handle->empty() && handle->front() == '+';
    return ListScreens::Entry{withoutControlCharacters(manager ? manager->getOnScreenName(handle).value_or("") : ""),
                              skypeOut ? CustomLCMScreen::kSkypeOutStatus
                                       : (manager ? manager->getOnlineStatus(handle) : 0)};
  });
  ListScreens(m_options.bundle).checkCallTempArrayIdxandDrawItem(hidInfos(), entries, tempSelectArrayIndex, title,
                                                                 functionBtn, m_currentLCMkeyCount >= 2);
  // Drawing the missed list has a lasting effect: the selected call is marked seen. Opening the
  // list marks row 0, and one step down marks row 1. The state must therefore be set before the
  // drawing, or the mark is left out.
  if (m_nUIStatus == LCM_MENU_Call_Missed) markCallSeen(callAt(tempSelectArrayIndex));
}

void SkypeController::checkCallTempArrayIdxandDrawDetailItem(int32_t functionBtn) {
  clampSelection();
  const auto manager = skypeManager();
  const auto call = callAt(tempSelectArrayIndex);
  // With no call to show, nothing is drawn and the screen stays as it was.
  if (!call) return;
  const auto handle = call->getHandle();
  const auto name = manager ? manager->getOnScreenName(handle) : std::nullopt;
  // The query for date and time goes in as a callback, so the drawing decides on its moment. The
  // lambda captures locals by reference and must therefore be run before this call returns, not
  // kept for later.
  ListScreens(m_options.bundle)
      .checkCallTempArrayIdxandDrawDetailItem(
          hidInfos(), name ? std::optional(withoutControlCharacters(*name)) : std::nullopt,
          handle ? std::optional(withoutControlCharacters(*handle)) : std::nullopt, tempSelectArrayIndex, functionBtn,
          [&] {
            if (manager) manager->queryCallDateTimeByID(call);
          });
  // The first test covers a detail opened straight from the missed list. The second still holds
  // when another page has been shown over the detail and pre_nUIStatus no longer names the list.
  if (pre_nUIStatus == LCM_MENU_Call_Missed || m_callDetailList == LCM_MENU_Call_Missed) markCallSeen(call);
}

void SkypeController::markCallSeen(const std::shared_ptr<SkypeCall>& call) {
  // A null call is accepted and does nothing, so callers can pass the result of callAt() untested.
  // Call 42 gives the command "SET CALL 42 SEEN".
  if (const auto manager = _getSkypeManager(); manager && call)
    manager->sendAsyncCommand("SET CALL " + std::to_string(call->getCallID()) + " SEEN");
}

void SkypeController::checkSkypeStatusItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn) {
  clampSelection();
  // The selected row and the status in force go in separately, because scrolling moves the first
  // and leaves the second as it is.
  ListScreens(m_options.bundle).checkSkypeStatusItemIdxandDrawItem(
      hidInfos(), textList(), tempSelectArrayIndex, m_currentUserInfo.m_currUserStatus, title, functionBtn);
}

void SkypeController::checkRingToneItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn) {
  clampSelection();
  ListScreens(m_options.bundle).checkRingToneItemIdxandDrawItem(hidInfos(), textList(), tempSelectArrayIndex,
                                                                m_profile ? m_profile->ringerStyle() : 0, title,
                                                                functionBtn);
}

void SkypeController::checkKeyToneItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn) {
  const auto texts = textList();
  // The page needs both of its texts. This test protects the two fixed indexes below when the
  // working list holds something else or nothing.
  if (texts.size() < 2) return;
  clampSelection();
  ListScreens(m_options.bundle).checkKeyToneItemIdxandDrawItem(hidInfos(), texts[0], texts[1], tempSelectArrayIndex,
                                                               m_profile ? m_profile->keyToneVolume() : 0, title,
                                                               functionBtn);
}

void SkypeController::checkContactItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn) {
  clampSelection();
  const auto entries = entriesAround(tempSelectArray.size(), tempSelectArrayIndex, [&](int i) {
    const auto contact = contactAt(i);
    // A contact that is no longer found is drawn under its handle with status 0, so the row can
    // still be recognised.
    if (!contact) return ListScreens::Entry{tempSelectArray[size_t(i)].stringValue(), 0};
    const auto handle = contact->getHandle().value_or("");
    return ListScreens::Entry{withoutControlCharacters(contact->getOnScreenName().value_or("")),
                              SkypeContacts::isSkypeOutHandle(handle) ? CustomLCMScreen::kSkypeOutStatus
                                                                      : contact->getOnlineStatus()};
  });
  ListScreens(m_options.bundle).checkContactItemIdxandDrawItem(hidInfos(), entries, tempSelectArrayIndex, title,
                                                               functionBtn);
}

void SkypeController::checkVMItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn) {
  clampSelection();
  const auto manager = skypeManager();
  const auto entries = entriesAround(tempSelectArray.size(), tempSelectArrayIndex, [&](int i) {
    const auto vm = voicemailAt(i);
    // A voicemail that is no longer found gives an empty row, and the list keeps its length and
    // its row numbers.
    if (!vm) return ListScreens::Entry{};
    return ListScreens::Entry{
        withoutControlCharacters(manager ? manager->getOnScreenName(vm->getHandle()).value_or("") : ""),
        vm->getStatus()};
  });
  ListScreens(m_options.bundle).checkVMItemIdxandDrawItem(hidInfos(), entries, tempSelectArrayIndex, title, functionBtn);
}

void SkypeController::searchContactListByChar() {
  if (tempSelectArray.empty()) return;
  std::vector<ListScreens::Contact> contacts;
  contacts.reserve(tempSelectArray.size());
  // Every row is passed on, one without a contact under an empty name, so that the position found
  // is also a row of the working list. Leaving such rows out would move the selection to the wrong
  // contact.
  for (int i = 0; i < int(tempSelectArray.size()); ++i) {
    const auto c = contactAt(i);
    contacts.push_back({c ? c->getOnScreenName().value_or("") : "", tempSelectArray[size_t(i)].stringValue()});
  }
  const auto found = ListScreens::searchContactListByChar(contacts, m_ContactSearchChar);
  // Without a match the selection and the screen stay. The search character has moved on already,
  // so the next press of the same key tries the next letter of its cycle.
  if (!found) return;
  tempSelectArrayIndex = int(*found);
  if (const auto command = _getHidCommand()) command->clearHidCmd();
  checkContactItemIdxandDrawItem(std::nullopt, kCallBack);
}

// --- going back ---

void SkypeController::restoreToPreUIScreen() {
  // Copied first, since setting the state may change pre_nUIStatus while the titles below still
  // depend on it. The list pages are redrawn from the working list as it stands, without a refill,
  // so a page shown over a list has to leave its rows intact. returnToMenu() is the way back that
  // fills the list again.
  const uint32_t previous = pre_nUIStatus;
  const auto localized = [this](const char* key) { return std::optional(getResourceStringbyKey(key)); };
  switch (previous) {
    case LCM_MENU:
    case LCM_MENU_Call:
    case LCM_MENU_Contact_Group:
    case LCM_MENU_Setting:
    case LCM_MENU_Setting_Tone: {
      setLCMUIStatus(previous);
      const char* title = previous == LCM_MENU            ? "LCMMENU"
                          : previous == LCM_MENU_Call      ? "LCM_CALLLIST"
                          : previous == LCM_MENU_Setting   ? "LCM_SETTING"
                          : previous == LCM_MENU_Setting_Tone ? "LCM_SETTING_TONE_SETTING"
                                                              : "LCM_CONTACTSLIST";
      checkTempArrayIdxandDrawItem(localized(title), kSelectBack);
      break;
    }
    case LCM_MENU_Call_Dialed:
    case LCM_MENU_Call_Missed:
    case LCM_MENU_Call_Received:
      setLCMUIStatus(previous);
      checkCallTempArrayIdxandDrawItem(localized(previous == LCM_MENU_Call_Dialed   ? "LCM_CALLLIST_DIALED"
                                                 : previous == LCM_MENU_Call_Missed ? "LCM_CALLLIST_MISSED"
                                                                                    : "LCM_CALLLIST_RECEIVED"),
                                       kDetailBack);
      break;
    case LCM_MENU_Call_Detail:
      setLCMUIStatus(previous);
      checkCallTempArrayIdxandDrawDetailItem(kCallBack);
      break;
    case LCM_MENU_Contact_Item:
      setLCMUIStatus(previous);
      if (const auto command = _getHidCommand()) command->clearHidCmd();
      // pre_tempSelectArrayIndex holds the row of the group page from which the contacts were
      // opened: 0 gives "All Contacts", and 3 gives the name of the group at index 2.
      checkContactItemIdxandDrawItem(pre_tempSelectArrayIndex == 0 ? std::optional(m_options.bundle.localizedString(
                                                                         "LCM_GROUP_ALL_CONTACTS", "All Contacts", kStringTable))
                                                                   : std::optional(groupTitle(uint32_t(pre_tempSelectArrayIndex))),
                                     kCallBack);
      break;
    case LCM_MENU_VM_Item:
      setLCMUIStatus(previous);
      checkVMItemIdxandDrawItem(localized("LCM_VM"), kPlayBack);
      break;
    case LCM_MENU_VM_Item_Play:
      setLCMUIStatus(previous);
      for (int line : {1, 2, 3}) clearLCMScreen(line);
      screen().drawVMPlayingByParameter(hidInfos(), kBlankEnd);
      break;
    case LCM_MENU_Setting_Status:
      setLCMUIStatus(previous);
      checkSkypeStatusItemIdxandDrawItem(localized("LCM_SETTING_STATUS"), kSelectBack);
      break;
    case LCM_MENU_Setting_Ring_Tone:
      setLCMUIStatus(previous);
      checkRingToneItemIdxandDrawItem(localized("LCM_SETTING_TONE_RING"), kSelectBack);
      break;
    case LCM_MENU_Setting_Key_Tone:
      setLCMUIStatus(previous);
      checkKeyToneItemIdxandDrawItem(localized("LCM_SETTING_TONE_KEY"), kSelectBack);
      break;
    case LCM_CALL_ROUTING:
    case LCM_CALL_INCOMING:
    case LCM_CALL_OUTGOING_RINGING:
    case LCM_CALL_INPROGRESS:
    case LCM_CALL_LASTCALL:
    case LCM_CALL_HOLD:
    case LCM_CALL_FAILED:
      // The call states are the one case that sets no state here: the lines are cleared and
      // processRemindCall() takes over.
      for (int line : {3, 2, 1}) clearLCMScreen(line);
      processRemindCall();
      break;
    case LCM_RECORD_START:
      // The argument tells the recorder screen which state it returns to: 1 for a started
      // recording and 2 for a paused one. The contact list's back key uses the same pair.
      setLCMUIStatus(previous);
      enteringRecordMainLCM(1);
      break;
    case LCM_RECORD_PAUSE:
      setLCMUIStatus(previous);
      enteringRecordMainLCM(2);
      break;
    default:
      // A previous state without a case above ends on the main screen.
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
      break;
  }
}

// --- the idle screen's list keys and the contacts key ---

void SkypeController::openMainMenu() {
  setLCMUIStatus(LCM_MENU);
  initArrayforMenuItem();
  checkTempArrayIdxandDrawItem(getResourceStringbyKey("LCMMENU"), kSelectBack);
}

void SkypeController::openDialedCallsFromIdle() {
  setLCMUIStatus(LCM_MENU_Call_Dialed);
  // Zero tells the right soft key to leave the list for the main screen. The same list opened from
  // the call-list menu has LCM_MENU_Call here and goes back to that menu.
  m_backMenuorMain = 0;
  initArrayforCalls(LCM_MENU_Call_Dialed);
  checkCallTempArrayIdxandDrawItem(getResourceStringbyKey("LCM_CALLLIST_DIALED"), kDetailBack);
}

void SkypeController::openAllContactsList(const HandsetRecordPtr& record) {
  // This also starts the contacts key's cycle afresh: with the flag and the group counter at 0,
  // the next press on the contact page tries the SkypeOut contacts.
  m_contactListFromGroupList = false;
  m_QuickListFlag = 0;
  tempSelectArrayIndex = pre_tempSelectArrayIndex = 0;
  m_QuickListIdx = 0;
  setLCMUIStatus(LCM_MENU_Contact_Item);
  // Sets the way back as if the page had been opened through the menus: row 0 of the group page
  // and row 1, the contacts, of the main menu.
  setLCMPreMenuIndex(4, 0);
  setLCMPreMenuIndex(0, 1);
  initArrayforAllContactListItem();
  if (const auto& command = record->hidCommand) command->clearHidCmd();
  checkContactItemIdxandDrawItem(m_options.bundle.localizedString("LCM_GROUP_ALL_CONTACTS", "All Contacts", kStringTable),
                                 kCallBack);
}

void SkypeController::contactsKeyCycle(const HandsetRecordPtr& record) {
  // A value left by a call list is dropped, because the contact page takes any value other than 0
  // as a return to the group page. A value set by the group page stays, so the back key still
  // leads there.
  if (m_backMenuorMain != 0 && m_backMenuorMain != LCM_MENU_Contact_Group) m_backMenuorMain = 0;
  // From another page the key opens all contacts; on the contact page each press goes a step
  // further. With SkypeOut contacts and two groups the presses show all contacts, SkypeOut, group
  // 1, group 2 and then all contacts again.
  if (m_nUIStatus != LCM_MENU_Contact_Item) return openAllContactsList(record);
  m_contactListFromGroupList = false;
  const auto& command = record->hidCommand;
  if (m_QuickListFlag == 0) {
    m_QuickListFlag = 1;
    initArrayforSkypeOutListItem();
    // With no SkypeOut contacts the same press goes on to the first group, so the user does not
    // land on an empty page.
    if (!tempSelectArray.empty()) {
      if (command) command->clearHidCmd();
      checkContactItemIdxandDrawItem(getResourceStringbyKey("LCM_GROUP_SKYPEOUT_CONTACTS"), kCallBack);
      return;
    }
  }
  ++m_QuickListIdx;
  m_QuickListFlag = 2;
  // Reset here because the fill for a group keeps the selection, and the row from the previous
  // group would carry over.
  tempSelectArrayIndex = 0;
  const auto manager = skypeManager();
  const auto groups = manager ? manager->getContactGroupList() : nullptr;
  // Without a group list there are no custom groups to step through: back to all contacts, so
  // the group counter never runs past the groups there are.
  const size_t count = groups ? groups->getGroupListCount() : 0;
  if (m_QuickListIdx > count) {
    // openAllContactsList() writes row 1 for the main menu. The row remembered before is put back
    // afterwards, so that cycling through the groups does not change where the menu returns to.
    const uint32_t menuRow = getLCMPreMenuIndex(0);
    openAllContactsList(record);
    setLCMPreMenuIndex(0, menuRow);
    return;
  }
  const std::string title = groupTitle(m_QuickListIdx);
  initArrayforOtherGroupContactListItem(m_QuickListIdx);
  if (command) command->clearHidCmd();
  checkContactItemIdxandDrawItem(title, kCallBack);
}

// --- the missed-call notice, the menus, the call lists and the contacts ---

void SkypeController::returnToMenu(uint32_t state, void (SkypeController::*fill)(), uint32_t slot, const char* title) {
  // The slots remember the selected row of each menu: 0 the main menu, 1 the call-list menu, 2 the
  // settings, 3 the tone menu and 4 the contact groups. A menu stores its row when it opens a
  // page, and that page's back key passes the same slot here.
  setLCMUIStatus(state);
  (this->*fill)();
  // Must follow the fill, which sets a selection of its own. Coming back from the settings, slot 0
  // holds 3, so the main menu shows its settings row again. The drawing clamps a row the menu no
  // longer has.
  tempSelectArrayIndex = int(getLCMPreMenuIndex(slot));
  checkTempArrayIdxandDrawItem(getResourceStringbyKey(title), kSelectBack);
}

void SkypeController::moveInMenu(uint8_t key) {
  if (tempSelectArray.empty()) return;
  tempSelectArrayIndex = wrapped(tempSelectArrayIndex, isUpKey(key), int(tempSelectArray.size()));
  checkTempArrayIdxandDrawItem(std::nullopt, kSelectBack);
}

void SkypeController::recordOrDefault(const HandsetRecordPtr& record, uint8_t key) {
  // The usual last branch of the list pages, for keys the page has no use for. The record key
  // opens the recorder from such a page, and the others go to the default handler.
  if (key == kKeyRecord) runTovaCAPAndToRecordMainScreen();
  else LCM_Default_Process(record, key);
}

void SkypeController::LCM_MISSEDCALL_Process(const HandsetRecordPtr&, uint8_t key) {
  switch (key) {
    case kKeyLeftSoft:
    case kKeyGreen: {
      // Set before the list is drawn, because the drawing marks the selected call seen in this
      // state alone.
      setLCMUIStatus(LCM_MENU_Call_Missed);
      m_backMenuorMain = 0;
      // With 20 missed calls, rows 0 to 14 can be reached by scrolling and are marked as they are
      // drawn with the selection on them. Rows 15 to 19 can't be reached and are marked in the
      // loop below.
      initArrayforCalls(LCM_MENU_Call_Missed);
      // The calls beyond the selectable ones are marked seen at once: the count would stay up.
      if (m_MissCallNumber > kSelectableCalls && tempSelectArray.size() > size_t(kSelectableCalls))
        for (int i = kSelectableCalls; i < int(tempSelectArray.size()); ++i) markCallSeen(callAt(i));
      checkCallTempArrayIdxandDrawItem(getResourceStringbyKey("LCM_CALLLIST_MISSED"), kDetailBack);
      break;
    }
    case kKeyRightSoft:
    case kKeyRed:
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
      break;
    case kKeyRecord:
      runTovaCAPAndToRecordMainScreen();
      break;
    default:
      break;  // no other key acts on the notice, not even the number keys
  }
}

void SkypeController::LCM_MENU_Process(const HandsetRecordPtr& record, uint8_t key) {
  if (key == kKeyLeftSoft) {
    const int row = tempSelectArrayIndex;
    switch (row) {
      case 0:
        setLCMUIStatus(LCM_MENU_Call);
        // The row goes into slot 0 so that the back key of the page just opened finds it again.
        // The other rows do the same.
        setLCMPreMenuIndex(0, 0);
        initArrayforCallList();
        checkTempArrayIdxandDrawItem(getResourceStringbyKey("LCM_CALLLIST"), kSelectBack);
        break;
      case 1:
        setLCMUIStatus(LCM_MENU_Contact_Group);
        setLCMPreMenuIndex(0, 1);
        initArrayforContactGroupList();
        checkTempArrayIdxandDrawItem(getResourceStringbyKey("LCM_CONTACTSLIST"), kSelectBack);
        break;
      case 2:
        setLCMUIStatus(LCM_MENU_VM_Item);
        setLCMPreMenuIndex(0, 2);
        initArrayforVMItem();
        // The voicemail rows hold ids, so they need this drawing, which looks up name and status,
        // and not the one for texts.
        checkVMItemIdxandDrawItem(getResourceStringbyKey("LCM_VM"), kPlayBack);
        break;
      case 3:
        setLCMUIStatus(LCM_MENU_Setting);
        setLCMPreMenuIndex(0, 3);
        initArrayforSettingItem();
        checkTempArrayIdxandDrawItem(getResourceStringbyKey("LCM_SETTING"), kSelectBack);
        break;
      case 4:
        // For the recorder no state is set and no list filled here; the call below takes over. The
        // row is stored all the same, so a later return to the menu selects it.
        setLCMPreMenuIndex(0, 4);
        runTovaCAPAndToRecordMainScreen();
        break;
      default:
        break;
    }
    return;
  }
  if (key == kKeyRightSoft) {
    setLCMUIStatus(LCM_MAIN);
    processShowLCMMainScreen();
    return;
  }
  if (isScrollKey(key)) {
    moveInMenu(key);
    return;
  }
  recordOrDefault(record, key);
}

void SkypeController::LCM_MENU_Call_Process(const HandsetRecordPtr& record, uint8_t key) {
  static constexpr struct {
    uint32_t state;
    const char* title;
  } kLists[] = {{LCM_MENU_Call_Dialed, "LCM_CALLLIST_DIALED"},
                {LCM_MENU_Call_Missed, "LCM_CALLLIST_MISSED"},
                {LCM_MENU_Call_Received, "LCM_CALLLIST_RECEIVED"}};
  if (key == kKeyLeftSoft) {
    const int row = tempSelectArrayIndex;
    // The row is the index into kLists, so one outside 0 to 2 must be turned away before the table
    // is read.
    if (row < 0 || row > 2) return;
    setLCMUIStatus(kLists[row].state);
    // Marks the list as opened from this menu, so that its right soft key comes back here and not
    // to the main screen.
    m_backMenuorMain = LCM_MENU_Call;
    setLCMPreMenuIndex(1, uint32_t(row));
    initArrayforCalls(kLists[row].state);
    checkCallTempArrayIdxandDrawItem(getResourceStringbyKey(kLists[row].title), kDetailBack);
  } else if (key == kKeyRightSoft) {
    returnToMenu(LCM_MENU, &SkypeController::initArrayforMenuItem, 0, "LCMMENU");
  } else if (isScrollKey(key)) {
    moveInMenu(key);
  } else {
    recordOrDefault(record, key);
  }
}

namespace {

// The call lists' wrap: only the first calls can be selected.
int wrappedCall(int row, bool up, size_t count) {
  // With 20 calls 15 can be selected: down from row 14 gives 0 and up from row 0 gives 14. With 4
  // calls the wrap is at row 3. A row beyond the limit is first brought back to the last
  // selectable one. An empty list gives 0.
  const int selectable = int(std::min<size_t>(count, kSelectableCalls));
  return wrapped(std::min(row, selectable - 1), up, selectable);
}

}  // namespace

void SkypeController::LCM_MENU_Call_Item_Process(const HandsetRecordPtr& record, uint8_t key) {
  const auto manager = skypeManager();
  const size_t calls = tempSelectArray.size();
  if (key == kKeyLeftSoft) {
    if (calls == 0) return;
    // Taken before the state changes. The detail page falls back on it when pre_nUIStatus no
    // longer names a call list, and it also decides whether the calls shown there are marked seen.
    m_callDetailList = m_nUIStatus;
    setLCMUIStatus(LCM_MENU_Call_Detail);
    pre_tempSelectArrayIndex = tempSelectArrayIndex;
    checkCallTempArrayIdxandDrawDetailItem(kCallBack);
  } else if (key == kKeyRightSoft) {
    // The received list is not tested, as it is opened from the call-list menu. The dialed and
    // missed lists can also come from the main screen or the missed-call notice, which set
    // m_backMenuorMain to 0.
    if ((m_nUIStatus == LCM_MENU_Call_Dialed || m_nUIStatus == LCM_MENU_Call_Missed) && m_backMenuorMain == 0) {
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
      return;
    }
    returnToMenu(LCM_MENU_Call, &SkypeController::initArrayforCallList, 1, "LCM_CALLLIST");
  } else if (isScrollKey(key)) {
    if (calls == 0) return;
    tempSelectArrayIndex = wrappedCall(tempSelectArrayIndex, isUpKey(key), calls);
    checkCallTempArrayIdxandDrawItem(std::nullopt, kDetailBack);
  } else if (key == kKeyGreen) {
    // The row is brought into range before the lookup. In an empty list it becomes 0, callAt()
    // gives null, and no call is placed.
    clampSelection();
    if (const auto call = callAt(tempSelectArrayIndex); manager && call)
      if (const auto handle = call->getHandle()) manager->placeCall(*handle);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_Call_Detail_Process(const HandsetRecordPtr& record, uint8_t key) {
  const auto manager = skypeManager();
  const size_t calls = tempSelectArray.size();
  if (key == kKeyLeftSoft || key == kKeyGreen) {
    clampSelection();
    if (const auto call = callAt(tempSelectArrayIndex); manager && call)
      if (const auto handle = call->getHandle()) manager->placeCall(*handle);
  } else if (key == kKeyRightSoft) {
    // Back to the list the detail was opened from, also after the number or volume page was
    // shown over the detail.
    uint32_t list = pre_nUIStatus == LCM_SkypeOut_Number_Page ? pre_nUIStatusForCallDetail : pre_nUIStatus;
    // The range test relies on the three list states being neighbours, with dialed first and
    // received last. A state outside them is replaced by the list remembered when the detail was
    // opened.
    if (list < LCM_MENU_Call_Dialed || list > LCM_MENU_Call_Received) list = m_callDetailList;
    // If the remembered value is no call list either, the dialed list is the last resort, so the
    // state set below is one of the three.
    if (list < LCM_MENU_Call_Dialed || list > LCM_MENU_Call_Received) list = LCM_MENU_Call_Dialed;
    setLCMUIStatus(list);
    // The working list is not filled again, because the detail page scrolls through the same rows.
    // The selection carries over: after two steps down in the detail, the list shows that later
    // call.
    checkCallTempArrayIdxandDrawItem(getResourceStringbyKey(list == LCM_MENU_Call_Dialed   ? "LCM_CALLLIST_DIALED"
                                                            : list == LCM_MENU_Call_Missed ? "LCM_CALLLIST_MISSED"
                                                                                           : "LCM_CALLLIST_RECEIVED"),
                                     kDetailBack);
  } else if (isScrollKey(key)) {
    if (calls == 0) return;
    tempSelectArrayIndex = wrappedCall(tempSelectArrayIndex, isUpKey(key), calls);
    checkCallTempArrayIdxandDrawDetailItem(kCallBack);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_Contact_Group_Process(const HandsetRecordPtr& record, uint8_t key) {
  const auto& command = record->hidCommand;
  if (key == kKeyLeftSoft) {
    if (tempSelectArray.empty()) return;
    clampSelection();
    if (command) command->clearHidCmd();
    const int row = tempSelectArrayIndex;
    m_backMenuorMain = LCM_MENU_Contact_Group;
    // Kept for restoreToPreUIScreen(), which needs the group's row for the title when another page
    // has covered the contacts. Slot 4 below keeps the same row for the back key.
    pre_tempSelectArrayIndex = row;
    m_contactListFromGroupList = true;
    setLCMUIStatus(LCM_MENU_Contact_Item);
    setLCMPreMenuIndex(4, uint32_t(row));
    std::string title;
    if (row == 0) {
      initArrayforAllContactListItem();
      title = m_options.bundle.localizedString("LCM_GROUP_ALL_CONTACTS", "All Contacts", kStringTable);
    } else {
      title = groupTitle(uint32_t(row));
      // The fill for a group changes nothing when the group is not found. Cleared beforehand, the
      // page is then empty; otherwise the group names still in the list would be taken for
      // handles.
      tempSelectArrayIndex = 0;
      tempSelectArray.clear();
      initArrayforOtherGroupContactListItem(uint32_t(row));
    }
    if (command) command->clearHidCmd();
    checkContactItemIdxandDrawItem(title, kCallBack);
  } else if (key == kKeyRightSoft) {
    returnToMenu(LCM_MENU, &SkypeController::initArrayforMenuItem, 0, "LCMMENU");
  } else if (isScrollKey(key)) {
    moveInMenu(key);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_Contact_Item_Process(const HandsetRecordPtr& record, uint8_t key) {
  const size_t contacts = tempSelectArray.size();
  const auto& command = record->hidCommand;
  if (key == kKeyLeftSoft || key == kKeyGreen) {
    const auto manager = skypeManager();
    clampSelection();
    if (!manager || contacts == 0) return;
    // The row itself is the handle to call, so no contact has to be looked up. It is copied, since
    // the delayed call below outlives this function.
    const std::optional<std::string> handle = tempSelectArray[size_t(tempSelectArrayIndex)].stringValue();
    if (handle->empty()) return;
    // A call in progress is held first; the new call follows a moment later, so that Skype has
    // held the first when it places the second.
    if (trackedCalls() > 0) {
      m_holdFirstCallNewOne = true;
      const auto history = manager->getSkypeCallList();
      const auto active = history ? history->getSkypeCallformAllCallList(m_activeCallID) : nullptr;
      // A hold is needed only when the active call is really in progress. If calls are tracked but
      // the active one is, say, still ringing, the new call is placed at once at the end of this
      // branch.
      if (active && active->getStatus() == kCallInProgress) {
        holdKeyProcess();
        // The timer holds the manager weakly: it does not keep it alive, and if the manager is
        // gone when the time is up, no call is placed.
        std::weak_ptr<SkypeManager> weakManager = manager;
        foundation::RunLoop::main().addTimer(
            foundation::Timer::make(kHoldBeforeCall, false,
                                    [weakManager, target = *handle](foundation::Timer&) {
                                      if (const auto m = weakManager.lock()) m->placeCall(target);
                                    }),
            foundation::RunLoopMode::Common);
        // The timer places the call, so leaving here keeps it from being placed a second time
        // below.
        return;
      }
    }
    manager->placeCall(*handle);
  } else if (key == kKeyRightSoft) {
    // The ways back are tried in order: to the group page if the contacts belong to it, then to a
    // recording that was started or paused before, and last to the main screen.
    if (m_backMenuorMain != 0) {
      returnToMenu(LCM_MENU_Contact_Group, &SkypeController::initArrayforContactGroupList, 4, "LCM_CONTACTSLIST");
    } else if (pre_nUIStatus == LCM_RECORD_START || pre_nUIStatus == LCM_RECORD_PAUSE) {
      // Copied because it is needed again after the state is set, which may change pre_nUIStatus.
      const uint32_t back = pre_nUIStatus;
      setLCMUIStatus(back);
      enteringRecordMainLCM(back == LCM_RECORD_START ? 1 : 2);
    } else {
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
    }
  } else if (isScrollKey(key)) {
    // With a single contact a step would end on the same row, so nothing is redrawn.
    if (contacts < 2) return;
    tempSelectArrayIndex = wrapped(tempSelectArrayIndex, isUpKey(key), int(contacts));
    if (command && m_currentLCMkeyCount > 1) command->clearHidCmd();
    checkContactItemIdxandDrawItem(std::nullopt, kCallBack);
  } else if (const char* cycle = letterCycle(key)) {
    // The test for 0 matters: strchr would find the string's closing zero, and at[1] would then
    // read past the end.
    const char* at = m_ContactSearchChar ? std::strchr(cycle, m_ContactSearchChar) : nullptr;
    // Repeated presses of 0xB2 search a, b, c, 2 and then a again, since at[1] is 0 after the last
    // character. After b, the key 0xB3 finds no b in its own cycle and starts at d.
    m_ContactSearchChar = at && at[1] ? at[1] : cycle[0];
    searchContactListByChar();
  } else if (key == 0xBB) {
    // "#" searches nothing
  } else {
    recordOrDefault(record, key);
  }
}

// --- voicemails ---

void SkypeController::LCM_MENU_VM_Item_Process(const HandsetRecordPtr& record, uint8_t key) {
  const size_t voicemails = tempSelectArray.size();
  if (key == kKeyLeftSoft) {
    clampSelection();
    // Also null for an empty list, so the page stays and no playback starts.
    const auto vm = voicemailAt(tempSelectArrayIndex);
    if (!vm) return;
    setLCMUIStatus(LCM_MENU_VM_Item_Play);
    for (int line : {1, 2, 3}) clearLCMScreen(line);
    screen().drawVMPlayingByParameter(hidInfos(), kBlankEnd);
    // The command carries the id, but the id is not kept. The selection has to stay on this row
    // while the voicemail plays, because stopVoicemailPlayback() finds the id through it.
    if (const auto manager = _getSkypeManager())
      manager->sendAsyncCommand("ALTER VOICEMAIL " + std::to_string(vm->getVMID()) + " STARTPLAYBACK");
  } else if (key == kKeyRightSoft) {
    returnToMenu(LCM_MENU, &SkypeController::initArrayforMenuItem, 0, "LCMMENU");
  } else if (isScrollKey(key)) {
    if (voicemails == 0) return;
    tempSelectArrayIndex = wrapped(tempSelectArrayIndex, isUpKey(key), int(voicemails));
    checkVMItemIdxandDrawItem(getResourceStringbyKey("LCM_VM"), kPlayBack);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_VM_Item_Play_Process(const HandsetRecordPtr& record, uint8_t key) {
  if (key == kKeyRightSoft) {
    // Going back redraws the list without filling it again, so the row still leads to the
    // voicemail being played when the playback is stopped two lines below.
    restoreToPreUIScreen();
    clampSelection();
    stopVoicemailPlayback();
    return;
  }
  // These keys are swallowed, so that no number entry, call or contact list starts from the
  // playback page. The keys not named here or below go to the default handler.
  if (key == kKeyLeftSoft || key == kKeyGreen || key == kKeyRed || key == kKeyContacts || isEntryKey(key)) return;
  if (isScrollKey(key)) return;  // the default handler takes no scroll key either
  LCM_Default_Process(record, key);
}

void SkypeController::stopVoicemailPlayback() {
  const auto vm = voicemailAt(tempSelectArrayIndex);
  if (const auto manager = _getSkypeManager(); manager && vm)
    manager->sendAsyncCommand("ALTER VOICEMAIL " + std::to_string(vm->getVMID()) + " STOPPLAYBACK");
}

// --- settings ---

void SkypeController::LCM_MENU_Setting_Process(const HandsetRecordPtr& record, uint8_t key) {
  if (key == kKeyLeftSoft) {
    const int row = tempSelectArrayIndex;
    // Rows 0 and 1 open a page and store themselves in slot 2 for the way back. Any other row does
    // nothing.
    if (row == 0) {
      setLCMUIStatus(LCM_MENU_Setting_Status);
      setLCMPreMenuIndex(2, 0);
      initArrayforSettingSkypeStatusItem();
      checkSkypeStatusItemIdxandDrawItem(getResourceStringbyKey("LCM_SETTING_STATUS"), kSelectBack);
    } else if (row == 1) {
      setLCMUIStatus(LCM_MENU_Setting_Tone);
      setLCMPreMenuIndex(2, 1);
      initArrayforSettingToneItem();
      checkTempArrayIdxandDrawItem(getResourceStringbyKey("LCM_SETTING_TONE_SETTING"), kSelectBack);
    }
  } else if (key == kKeyRightSoft) {
    returnToMenu(LCM_MENU, &SkypeController::initArrayforMenuItem, 0, "LCMMENU");
  } else if (isScrollKey(key)) {
    moveInMenu(key);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_Setting_Status_Process(const HandsetRecordPtr& record, uint8_t key) {
  if (key == kKeyLeftSoft) {
    // The row number is itself the status value, by the same mapping that selects the row when the
    // page opens.
    if (const auto manager = skypeManager()) manager->setCurrentUserStatus(tempSelectArrayIndex);
  } else if (key == kKeyRightSoft) {
    returnToMenu(LCM_MENU_Setting, &SkypeController::initArrayforSettingItem, 2, "LCM_SETTING");
  } else if (isScrollKey(key)) {
    if (tempSelectArray.empty()) return;
    tempSelectArrayIndex = wrapped(tempSelectArrayIndex, isUpKey(key), int(tempSelectArray.size()));
    if (const auto& command = record->hidCommand; command && m_currentLCMkeyCount > 1) command->clearHidCmd();
    clearLCMScreen(1);
    clearLCMScreen(2);
    checkSkypeStatusItemIdxandDrawItem(std::nullopt, kSelectBack);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_Setting_Tone_Process(const HandsetRecordPtr& record, uint8_t key) {
  if (key == kKeyLeftSoft) {
    const int row = tempSelectArrayIndex;
    if (row == 0) {
      setLCMUIStatus(LCM_MENU_Setting_Ring_Tone);
      setLCMPreMenuIndex(3, 0);
      initArrayforSettingRingToneItem();
      checkRingToneItemIdxandDrawItem(getResourceStringbyKey("LCM_SETTING_TONE_RING"), kSelectBack);
    } else if (row == 1) {
      setLCMUIStatus(LCM_MENU_Setting_Key_Tone);
      setLCMPreMenuIndex(3, 1);
      initArrayforSettingKeyToneItem();
      checkKeyToneItemIdxandDrawItem(getResourceStringbyKey("LCM_SETTING_TONE_KEY"), kSelectBack);
    }
  } else if (key == kKeyRightSoft) {
    returnToMenu(LCM_MENU_Setting, &SkypeController::initArrayforSettingItem, 2, "LCM_SETTING");
  } else if (isScrollKey(key)) {
    moveInMenu(key);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_Setting_Ring_Tone_Process(const HandsetRecordPtr& record, uint8_t key) {
  const int silent = UserProfile::kRingStyleSilent;
  if (key == kKeyLeftSoft) {
    // A preview still sounding is stopped before the style changes, so the new preview starts from
    // silence.
    if (m_devAction & kBuzzerOn) _turnOnBuzzer(false);
    clampSelection();
    const int row = tempSelectArrayIndex;
    if (m_profile) m_profile->setRingerStyle(row);
    checkRingToneItemIdxandDrawItem(std::nullopt, kSelectBack);
    // The silent style is saved in the profile like the others, but it is not passed on as a
    // buzzer style and has no preview.
    if (row != silent) _setRingerStyle(row);
    _initControlsOnPageRingerStyle();  // the preferences' pop-up follows
    if (row != silent) processPreviewRingerStyle();
  } else if (key == kKeyRightSoft) {
    // No buzzer is stopped here; the tone menu's drawing does it when it sees that the ring style
    // page was the previous one.
    returnToMenu(LCM_MENU_Setting_Tone, &SkypeController::initArrayforSettingToneItem, 3, "LCM_SETTING_TONE_SETTING");
  } else if (key == kKeyUp || key == kKeyDown) {
    if (tempSelectArray.empty()) return;
    if (m_devAction & kBuzzerOn) _turnOnBuzzer(false);
    tempSelectArrayIndex = wrapped(tempSelectArrayIndex, key == kKeyUp, int(tempSelectArray.size()));
    const int row = tempSelectArrayIndex;
    // Scrolling sets the style for the preview and leaves the profile alone. The profile is
    // written when the left soft key is pressed.
    if (row != silent) _setRingerStyle(row);
    checkRingToneItemIdxandDrawItem(std::nullopt, kSelectBack);
    if (row != silent) processPreviewRingerStyle();
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::LCM_MENU_Setting_Key_Tone_Process(const HandsetRecordPtr& record, uint8_t key) {
  if (key == kKeyLeftSoft) {
    // The two rows store just off or full. A volume in between shows as row 1 when the page opens,
    // and confirming that row raises it to full.
    if (m_profile) m_profile->setKeyToneVolume(tempSelectArrayIndex == 0 ? UserProfile::kKeyToneOff : UserProfile::kKeyToneFull);
    _initControlsOnPageRingerStyle();  // the preferences' key-tone pop-up follows
    checkKeyToneItemIdxandDrawItem(std::nullopt, kSelectBack);
  } else if (key == kKeyRightSoft) {
    returnToMenu(LCM_MENU_Setting_Tone, &SkypeController::initArrayforSettingToneItem, 3, "LCM_SETTING_TONE_SETTING");
  } else if (isScrollKey(key)) {
    if (tempSelectArray.empty()) return;
    tempSelectArrayIndex = wrapped(tempSelectArrayIndex, isUpKey(key), int(tempSelectArray.size()));
    checkKeyToneItemIdxandDrawItem(std::nullopt, kSelectBack);
  } else {
    recordOrDefault(record, key);
  }
}

void SkypeController::processPreviewRingerStyle() {
  if (m_devAction & kBuzzerOn) _turnOnBuzzer(false);
  // On the ring style page the selected row is previewed, which may not be saved yet. From any
  // other state it is the style in the profile, or style 0 without a profile.
  const int style = m_nUIStatus == LCM_MENU_Setting_Ring_Tone ? tempSelectArrayIndex : (m_profile ? m_profile->ringerStyle() : 0);
  // Tested after the buzzer is switched off, so moving to the silent style still ends a preview
  // that is sounding.
  if (style == UserProfile::kRingStyleSilent) return;
  // The buzzer-off command is queued before the preview's, so the handset switches off first.
  _turnOnPreviewBuzzer(true);
  m_StopBuzzerCount = 2;
}

// --- recording ---

void SkypeController::postNotificationToRecorder(const std::string& text) {
  // A recorderCommand given in the options replaces the recorder manager: the text goes there and
  // no further. With neither of the two the text is dropped.
  if (m_options.recorderCommand) return m_options.recorderCommand(text);
  if (m_recMgr) m_recMgr->postNotificationToRecorder(text);
}

void SkypeController::activateRecorder() {
  // Does nothing while m_executeTovaCAP is set, so calling it again then does not start a second
  // thread.
  if (!m_executeTovaCAP && m_recMgr) m_recMgr->executeTovaCapThread();
}

}  // namespace kite2

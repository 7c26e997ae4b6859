/*
 * Turns a list and a selection index into the drawing calls for one handset screen, and builds the
 * localized texts of the fixed menus. A list routine typically clears the lines, checks the index
 * and hands the selected entry, often with its successor, to m_screen. A bad index leads to the
 * no-information screen or, on the settings pages, to no drawing. Clearing, dropping queued
 * commands and large digits go straight to the first handset's command object; the rest passes
 * through m_screen. No list or selection is kept between calls.
 */
#include "console/display/ListScreens.h"

#include "console/display/DisplayText.h"
#include "platform/graphics/TextRun.h"

namespace kite2 {

namespace {

// Pixel columns: 12 cells of 8 pixels, the width also given for the no-information texts.
constexpr int32_t kDisplayColumns = 96;
constexpr int32_t kTitleLine = 3, kFirstLine = 1, kSecondLine = 2;
constexpr int32_t kDigitsPerRow = 8;

bool inList(int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// The index must have passed inList first, since -1 would wrap round to entry 0. In a list of
// five, index 3 gives entry 4 and index 4 gives null. The pointer leads into the caller's list and
// holds only while that list is unchanged.
template <class T>
const T* nextOf(const std::vector<T>& list, int32_t index) {
  const auto next = static_cast<size_t>(index) + 1;
  return next < list.size() ? &list[next] : nullptr;
}

// Only the first record is used. The result is null for an empty list, a null record or a record
// without a command object, so callers test it before sending.
std::shared_ptr<HIDCommand> commandOf(const HandsetRecords& hidInfos) {
  return hidInfos.empty() || !hidInfos.front() ? nullptr : hidInfos.front()->hidCommand;
}

}  // namespace

std::vector<std::string> ListScreens::localized(std::initializer_list<const char*> keys) const {
  std::vector<std::string> list;
  for (const char* key : keys) list.push_back(m_screen.getResourceStringbyKey(key));
  return list;
}

std::vector<std::string> ListScreens::initArrayforMenuItem() const {
  return localized({"LCM_CALLLIST", "LCM_CONTACTSLIST", "LCM_VM", "LCM_SETTING", "RECORDER"});
}

std::vector<std::string> ListScreens::initArrayforCallList() const {
  return localized({"LCM_CALLLIST_DIALED", "LCM_CALLLIST_MISSED", "LCM_CALLLIST_RECEIVED"});
}

// The fixed entry takes position 0, which puts custom group i at position i + 1; whoever maps a
// selection back to a group must subtract one.
std::vector<std::string> ListScreens::initArrayforContactGroupList(const std::vector<std::string>& groupNames) const {
  std::vector<std::string> list{m_screen.bundle().localizedString("LCM_GROUP_ALL_CONTACTS", "All Contacts", "MainMenu")};
  list.insert(list.end(), groupNames.begin(), groupNames.end());
  return list;
}

std::vector<std::string> ListScreens::initArrayforSettingItem() const {
  return localized({"LCM_SETTING_STATUS", "LCM_SETTING_TONE_SETTING"});
}

// The order matters: drawCheckedSetting compares positions in this list with the current status
// number, so moving an entry would put the check mark beside the wrong text.
std::vector<std::string> ListScreens::initArrayforSettingSkypeStatusItem() const {
  return localized({"LCM_SETTING_STATUS_OFFLINE", "LCM_SETTING_STATUS_ONLINE", "LCM_SETTING_STATUS_SKYPEME",
                    "LCM_SETTING_STATUS_AWAY", "LCM_SETTING_STATUS_NOTAVAIL", "LCM_SETTING_STATUS_DND",
                    "LCM_SETTING_STATUS_INVISIBLE"});
}

std::vector<std::string> ListScreens::initArrayforSettingToneItem() const {
  return localized({"LCM_SETTING_TONE_RING", "LCM_SETTING_TONE_KEY"});
}

std::vector<std::string> ListScreens::initArrayforSettingRingToneItem() const {
  const std::string tone = m_screen.getResourceStringbyKey("LCM_SETTING_TONE");
  std::vector<std::string> list;
  // The label counts from 1 and the position from 0: ring style 3 reads "#4", and the silent entry
  // added after the loop lands on position 10.
  for (int i = 1; i <= 10; ++i) list.push_back(tone + " #" + std::to_string(i));
  list.push_back(m_screen.getResourceStringbyKey("LCM_SETTING_SILENCE"));
  return list;
}

std::vector<std::string> ListScreens::initArrayforSettingKeyToneItem() const {
  return localized({"LCM_SETTING_OFF", "LCM_SETTING_ON"});
}

// While logged out, the name, the handle and the voicemail count have no effect. The voicemail
// status is drawn after the login screen, as an addition to it.
void ListScreens::drawMainScreen(const HandsetRecords& hidInfos, bool skypeConnected, const std::string& fullName,
                                 const std::string& handle, int32_t ringStyle, int32_t voicemails) {
  emptyQueue(hidInfos);
  if (!skypeConnected) return m_screen.drawScreenOnLogout(hidInfos, ringStyle);
  m_screen.drawScreenOnLogin(hidInfos, 0, fullName.empty() ? handle : fullName, ringStyle);
  m_screen.drawVMStatus(hidInfos, voicemails);
}

// There is no list here to check the index against; it serves only as the call's number, counted
// from 1, so index 0 is passed on as 1.
void ListScreens::checkCallTempArrayIdxandDrawDetailItem(const HandsetRecords& hidInfos, const Text& name,
                                                         const Text& handle, int32_t index, int32_t functionBtn,
                                                         const std::function<void()>& queryDateTime) {
  emptyQueue(hidInfos);
  clearLCMScreen(hidInfos, kTitleLine);
  clearLCMScreen(hidInfos, kSecondLine);
  clearLCMScreen(hidInfos, kFirstLine);
  if (queryDateTime) queryDateTime();
  // Clears away anything the callback may have drawn on the first line before the detail goes out.
  clearLCMScreen(hidInfos, kFirstLine);
  m_screen.drawDetailScreenbyParameter(hidInfos, name, handle, index + 1, functionBtn);
}

void ListScreens::clearLCMScreen(const HandsetRecords& hidInfos, int32_t line) {
  const auto command = commandOf(hidInfos);
  if (!command) return;
  command->sendClearCommand(static_cast<uint8_t>(2 * line), 0, kDisplayColumns);
  command->sendClearCommand(static_cast<uint8_t>(2 * line + 1), 0, kDisplayColumns);
}

// Belongs before a screen's first clear or draw; called later, it could drop that screen's own
// commands.
void ListScreens::emptyQueue(const HandsetRecords& hidInfos) {
  if (const auto command = commandOf(hidInfos)) command->clearHidCmd();
}

void ListScreens::ShowNoInfoScreen(const HandsetRecords& hidInfos, const Text& title) {
  m_screen.drawAddLineText1by(hidInfos, title, 6, 0, 12, kAlignCenter, 12, false, true);
  clearLCMScreen(hidInfos, kFirstLine);
  clearLCMScreen(hidInfos, kSecondLine);
  m_screen.drawAddLineTextby(hidInfos, m_screen.getResourceStringbyKey("NOINFO"), 3, 0, 12, kAlignCenter, 0, false);
  m_screen.drawFunctionButtonbyParameter(hidInfos, kBlankBack);
}

// The lines are cleared before the index is checked, so true means both that the lines are ready
// and that the index may be used on the list. After false the caller must return at once, because
// the other screen has already been drawn. An empty list takes that way for every index.
bool ListScreens::prepareEntry(const HandsetRecords& hidInfos, size_t size, int32_t index, const Text& title,
                               bool emptyQueueFirst) {
  if (emptyQueueFirst) emptyQueue(hidInfos);
  if (title) clearLCMScreen(hidInfos, kTitleLine);
  clearLCMScreen(hidInfos, kFirstLine);
  clearLCMScreen(hidInfos, kSecondLine);
  if (inList(index, size)) return true;
  ShowNoInfoScreen(hidInfos, title);
  return false;
}

void ListScreens::checkTempArrayIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<std::string>& list,
                                               int32_t index, const Text& title, int32_t functionBtn,
                                               bool emptyQueueFirst) {
  if (!prepareEntry(hidInfos, list.size(), index, title, emptyQueueFirst)) return;
  // The last entry has no successor, so the end marker takes the second line: in a list of five,
  // index 4 pairs the fifth entry with the marker.
  const std::string* next = nextOf(list, index);
  m_screen.drawMenubyParameter(hidInfos, title, 1, list[static_cast<size_t>(index)], false,
                               next ? *next : std::string(kEndMarker), false, functionBtn);
}

void ListScreens::checkCallTempArrayIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<Entry>& calls,
                                                   int32_t index, const Text& title, int32_t functionBtn,
                                                   bool emptyQueueFirst) {
  if (!prepareEntry(hidInfos, calls.size(), index, title, emptyQueueFirst)) return;
  const Entry& call = calls[static_cast<size_t>(index)];
  m_screen.drawCallInfoByParameter(hidInfos, title, call.name, index + 1, call.status, functionBtn);
}

// Shared by the online status and ring tone pages. It neither empties the queue nor clears lines
// itself, and an index outside the list returns before anything is drawn.
void ListScreens::drawCheckedSetting(const HandsetRecords& hidInfos, const std::vector<std::string>& list,
                                     int32_t index, int32_t checked, const Text& title, int32_t functionBtn) {
  if (!inList(index, list.size())) return;
  // The mark names the line that gets the check: 1 for the first, 2 for the second, 0 for neither.
  // With index 3, a checked value of 3 gives 1, 4 gives 2 and 6 gives 0.
  const int32_t mark = checked == index ? 1 : checked == index + 1 ? 2 : 0;
  const std::string* next = nextOf(list, index);
  m_screen.drawSettingbyParameter(hidInfos, title, mark, list[static_cast<size_t>(index)], true,
                                  next ? *next : std::string(kEndMarker), false, functionBtn);
}

void ListScreens::checkSkypeStatusItemIdxandDrawItem(const HandsetRecords& hidInfos,
                                                     const std::vector<std::string>& list, int32_t index,
                                                     int32_t currentStatus, const Text& title, int32_t functionBtn) {
  drawCheckedSetting(hidInfos, list, index, currentStatus, title, functionBtn);
}

void ListScreens::checkRingToneItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<std::string>& list,
                                                  int32_t index, int32_t ringStyle, const Text& title,
                                                  int32_t functionBtn) {
  drawCheckedSetting(hidInfos, list, index, ringStyle, title, functionBtn);
}

// The queue is emptied even when the index is neither 0 nor 1 and nothing is drawn afterwards.
// Both entries fit on the page, so the index moves only the inversion, not the texts.
void ListScreens::checkKeyToneItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::string& offText,
                                                 const std::string& onText, int32_t index, int32_t keyToneVolume,
                                                 const Text& title, int32_t functionBtn) {
  emptyQueue(hidInfos);
  if (index < 0 || index > 1) return;
  // A volume other than 0 or 2, such as 1, gives mark 0.
  const int32_t mark = keyToneVolume == 0 ? 1 : keyToneVolume == 2 ? 2 : 0;
  m_screen.drawSettingbyParameter(hidInfos, title, mark, offText, index == 0, onText, index == 1, functionBtn);
}

// Leaves the queue alone, unlike the voicemail routine; a caller that wants older queued screens
// dropped has to call emptyQueue first.
void ListScreens::checkContactItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<Entry>& contacts,
                                                 int32_t index, const Text& title, int32_t functionBtn) {
  if (title) clearLCMScreen(hidInfos, kTitleLine);
  clearLCMScreen(hidInfos, kSecondLine);
  clearLCMScreen(hidInfos, kFirstLine);
  if (!inList(index, contacts.size())) return ShowNoInfoScreen(hidInfos, title);
  const Entry& contact = contacts[static_cast<size_t>(index)];
  m_screen.drawContactItemByParameter(hidInfos, title, contact.name, contact.status, functionBtn);
}

// The title line is cleared whether or not a title is given. When the end marker stands in for the
// second entry, status 0 goes with it.
void ListScreens::checkVMItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<Entry>& voicemails,
                                            int32_t index, const Text& title, int32_t functionBtn) {
  emptyQueue(hidInfos);
  clearLCMScreen(hidInfos, kFirstLine);
  clearLCMScreen(hidInfos, kSecondLine);
  clearLCMScreen(hidInfos, kTitleLine);
  if (!inList(index, voicemails.size())) return ShowNoInfoScreen(hidInfos, title);
  const Entry& first = voicemails[static_cast<size_t>(index)];
  const Entry* second = nextOf(voicemails, index);
  m_screen.drawVMItemByParameter(hidInfos, title, first.name, first.status,
                                 second ? second->name : std::string(kEndMarker), second ? second->status : 0,
                                 functionBtn);
}

// The codes from 0xB0 to 0xB9 are the digits in order, so 0xB5 gives '5'. A code with no case of
// its own comes back unchanged as a character.
char ListScreens::skypeOutCharacter(uint8_t key) {
  if (key >= 0xB0 && key <= 0xB9) return static_cast<char>('0' + (key - 0xB0));
  switch (key) {
    case 0xBA: return '*';
    case 0xBB: return '#';
    case 0xC3: return '+';
    default: return static_cast<char>(key);
  }
}

// Sends just the newest character and relies on the earlier ones still standing on the display, so
// it has to be called after each one typed. For an empty number or one of more than 16 characters
// not even the soft keys are drawn.
void ListScreens::drawSkypeOutNumber(const HandsetRecords& hidInfos, const std::string& number) {
  if (number.empty() || number.size() > kSkypeOutDigits) return;
  m_screen.drawFunctionButtonbyParameter(hidInfos, kCallClear);
  const auto command = commandOf(hidInfos);
  if (!command) return;
  // The ninth character has position 8 and opens row 1 at column 0; the sixteenth, at position 15,
  // ends that row at column 7.
  const auto position = static_cast<int32_t>(number.size()) - 1;
  command->sendBigAsciiCommand(number.back(), static_cast<uint8_t>(position / kDigitsPerRow),
                               static_cast<uint8_t>(position % kDigitsPerRow), false);
}

// Contacts are tried in list order, and the result is a position in that same list. A small letter
// also matches its capital, 32 codes lower: 'm' is 109 and 'M' is 77. A capital or a digit matches
// only itself.
std::optional<size_t> ListScreens::searchContactListByChar(const std::vector<Contact>& contacts, char letter) {
  for (size_t i = 0; i < contacts.size(); ++i) {
    // Compared as UTF-16 because isWide tests a UTF-16 unit, not a byte of the stored name.
    const std::u16string name = graphics::toUtf16(contacts[i].name);
    bool match = false;
    if (letter == '*')
      match = !name.empty() && display::isWide(name.front());
    else if (letter == '+')
      match = !contacts[i].handle.empty() && contacts[i].handle.front() == '+';
    else
      match = !name.empty() && (name.front() == static_cast<char16_t>(letter) ||
                                (letter >= 'a' && letter <= 'z' && name.front() == static_cast<char16_t>(letter - 32)));
    if (match) return i;
  }
  return std::nullopt;
}

}  // namespace kite2

// The list screens of the older display handset: a list shown two entries at a time, the entry
// at the selection index on the first list line and the next one (or the end marker) on the
// second, with the no-information screen for an empty list. The caller keeps the list and the
// index and gives them here, with the texts already localized; these routines only draw.
//
// Display line n covers pages 2n and 2n + 1: line 0 the soft keys, lines 1 and 2 the list lines,
// line 3 the title and status line.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/display/CustomLCMScreen.h"

namespace kite2 {

class ListScreens {
 public:
  using Text = CustomLCMScreen::Text;
  // An entry with a status icon: the on-screen name and the status number (online status, 8 for
  // a SkypeOut number; for voicemails the voicemail status).
  struct Entry {
    std::string name;
    int32_t status = 0;
  };
  // A contact as the letter jump sees it.
  struct Contact {
    std::string name;
    std::string handle;
  };

  static constexpr const char* kEndMarker = "==========";
  static constexpr size_t kSkypeOutDigits = 16;

  explicit ListScreens(foundation::Bundle bundle = foundation::Bundle::main()) : m_screen(std::move(bundle)) {}

  // --- the working lists of the list screens, localized, in order ---
  std::vector<std::string> initArrayforMenuItem() const;
  std::vector<std::string> initArrayforCallList() const;
  // "All Contacts", then the custom groups' names.
  std::vector<std::string> initArrayforContactGroupList(const std::vector<std::string>& groupNames) const;
  std::vector<std::string> initArrayforSettingItem() const;
  // Position = online status number 0-6.
  std::vector<std::string> initArrayforSettingSkypeStatusItem() const;
  std::vector<std::string> initArrayforSettingToneItem() const;
  // Position = ring style: ten tones, then silent (10).
  std::vector<std::string> initArrayforSettingRingToneItem() const;
  // "Off", "On".
  std::vector<std::string> initArrayforSettingKeyToneItem() const;
  // Voicemails with the unplayed ones first, the later before the earlier; the others after them
  // in their order.
  template <class T, class IsUnplayed>
  static std::vector<T> initArrayforVMItem(const std::vector<T>& voicemails, IsUnplayed isUnplayed) {
    std::vector<T> list;
    for (const T& voicemail : voicemails) {
      if (isUnplayed(voicemail))
        list.insert(list.begin(), voicemail);
      else
        list.push_back(voicemail);
    }
    return list;
  }

  // The idle screen: logged out while Skype is not connected; else logged in with the full name
  // (the handle when the name is empty) and the voicemail icon for unplayed messages.
  void drawMainScreen(const HandsetRecords& hidInfos, bool skypeConnected, const std::string& fullName,
                      const std::string& handle, int32_t ringStyle, int32_t voicemails);
  // A call's detail: the lines cleared, the call's date asked for (queryDateTime, which may be
  // empty), the first line cleared again, then the name, handle and number in the list.
  void checkCallTempArrayIdxandDrawDetailItem(const HandsetRecords& hidInfos, const Text& name, const Text& handle,
                                              int32_t index, int32_t functionBtn,
                                              const std::function<void()>& queryDateTime);

  // Clears display line n across the whole width.
  static void clearLCMScreen(const HandsetRecords& hidInfos, int32_t line);
  // Drops the display commands queued but not yet drawn, so that only the newest screen shows.
  static void emptyQueue(const HandsetRecords& hidInfos);

  // The title (ASCII drawn as pictures), the two list lines cleared, "NOINFO", soft-key set 5.
  void ShowNoInfoScreen(const HandsetRecords& hidInfos, const Text& title);

  // Menus and plain lists: the arrow on the first line, nothing inverted.
  void checkTempArrayIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<std::string>& list, int32_t index,
                                    const Text& title, int32_t functionBtn, bool emptyQueueFirst);
  // A call list: the call's name, its number in the list and the partner's status.
  void checkCallTempArrayIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<Entry>& calls, int32_t index,
                                        const Text& title, int32_t functionBtn, bool emptyQueueFirst);
  // The online status list: the first line inverted, the check mark on the current status.
  void checkSkypeStatusItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<std::string>& list,
                                          int32_t index, int32_t currentStatus, const Text& title, int32_t functionBtn);
  // The ring tone list: the same, the check mark on the stored ring style.
  void checkRingToneItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<std::string>& list,
                                       int32_t index, int32_t ringStyle, const Text& title, int32_t functionBtn);
  // The key tone page: "off" always on the first line and "on" on the second, the entry at the
  // index inverted, the check mark on "off" for volume 0 and on "on" for volume 2.
  void checkKeyToneItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::string& offText,
                                      const std::string& onText, int32_t index, int32_t keyToneVolume,
                                      const Text& title, int32_t functionBtn);
  // A contact list: one contact with its status icon.
  void checkContactItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<Entry>& contacts,
                                      int32_t index, const Text& title, int32_t functionBtn);
  // The voicemail list: the entry and the next one with their icons, or the end marker.
  void checkVMItemIdxandDrawItem(const HandsetRecords& hidInfos, const std::vector<Entry>& voicemails, int32_t index,
                                 const Text& title, int32_t functionBtn);

  // The SkypeOut page after a character was typed: the call and clear soft keys, and the last
  // character as a large digit, eight to a row.
  void drawSkypeOutNumber(const HandsetRecords& hidInfos, const std::string& number);
  // The character of a handset key on the SkypeOut page.
  static char skypeOutCharacter(uint8_t key);

  // The first contact a letter jumps to: for "*" the first name beginning with a character of
  // code 128 or above, for "+" the first handle beginning with "+", for a letter the first name
  // beginning with it or its capital. None when nothing matches.
  static std::optional<size_t> searchContactListByChar(const std::vector<Contact>& contacts, char letter);

 private:
  std::vector<std::string> localized(std::initializer_list<const char*> keys) const;
  // Clears the title (when there is one) and the list lines; false after drawing the
  // no-information screen when the index is not in the list.
  bool prepareEntry(const HandsetRecords& hidInfos, size_t size, int32_t index, const Text& title,
                    bool emptyQueueFirst);
  void drawCheckedSetting(const HandsetRecords& hidInfos, const std::vector<std::string>& list, int32_t index,
                          int32_t checked, const Text& title, int32_t functionBtn);

  CustomLCMScreen m_screen;
};

}  // namespace kite2

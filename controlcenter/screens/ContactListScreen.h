// The contacts of one group (0 all contacts, online ones first; 1 the SkypeOut contacts; 2 on the
// user's own groups), one at a time with its status. Up and Down move; the digit keys search
// by first letter as a phone keypad types (each further press of a key steps to its next
// letter); "*" finds the first name in another script; Out jumps past the online contacts;
// List steps to the next group; Yes or the left soft key calls the contact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controlcenter/screens/Screenable.h"

namespace screens {

class ContactListScreen : public Screenable {
 public:
  enum Group : int32_t { kAllContacts = 0, kSkypeOutContacts = 1, kFirstCustomGroup = 2 };

  explicit ContactListScreen(int32_t group);

  // The group's contacts again from the data model, the cursor on the first, the search
  // started afresh.
  void switchGroup();
  // The first listed contact whose name begins with the text's first character in either
  // case, or -1.
  int32_t searchForPrefix(const std::string& text) const;
  // The first listed contact whose name begins with a character outside ASCII, or -1.
  int32_t searchForNonASCII() const;

  // A contact changed: the list again, the cursor kept on the contact it showed.
  void onContactInfoUpdated(const std::shared_ptr<contactInfo>& contact, ScreenManager& controller) override;

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;
  void onOut(const Text& key, ScreenManager& controller) override;
  void onList(const Text& key, ScreenManager& controller) override;
  void onDigit(const Text& key, ScreenManager& controller) override;
  void onAsterisk(const Text& key, ScreenManager& controller) override;
  void onSharp(const Text&, ScreenManager&) override {}

  graphics::Image getComposedImage() override;

  int32_t group() const { return m_currentGroup; }
  int32_t currentContact() const { return m_currentContact; }
  const std::vector<std::string>& sortedContactHandles() const { return m_sortedContactHandles; }
  const std::string& currentGroupName() const { return m_currentGroupName; }
  const Text& currentSearchKey() const { return m_currentSearchKey; }

  // The letters a digit key steps through ("7": P, Q, R, S); empty for any other key.
  static std::vector<std::string> multiTapLetters(const std::string& digit);

 private:
  // Where a search or a jump found a contact: the cursor goes there and the screen is redrawn.
  void moveTo(int32_t position, ScreenManager& controller);
  void callContact();

  int32_t m_currentContact = 0;
  std::vector<std::string> m_sortedContactHandles;
  int32_t m_currentGroup;
  std::string m_currentGroupName;
  Text m_currentSearchKey;
};

}  // namespace screens

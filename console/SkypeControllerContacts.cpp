// The contacts panel: an outline of the Skype and SkypeOut contacts with a search field, driven by
// the handset's keys while it is shown (the up and down keys move the selection, the digit keys
// type letters by multi-tap, the call key calls the selected contact), or by the computer's
// keyboard and mouse.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/UserItem.h"
#include "console/skype/SkypeManager.h"

#include "platform/scripting/Scripting.h"

namespace kite2 {

using namespace controller;

namespace {

constexpr uint8_t kKeyStar = 0xBA, kKeyHash = 0xBB, kKeyDigit0 = 0xB0, kKeyDigit9 = 0xB9;
// The letters of the keys 1 to 6 and 8 (four each), and of the keys 7 and 9 (five each).
constexpr const char* kFourLetterKeys = "!@$1abc2def3ghi4jkl5mno6tuv8";
constexpr const char* kFiveLetterKeys = "pqrs7wxyz9";

// Removes the last character of a UTF-8 text (its continuation bytes with it).
void removeLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // By now the last byte is an ASCII character or the lead byte of a longer one. For "é" (C3 A9)
  // the loop takes A9 and this line takes C3.
  if (!text.empty()) text.pop_back();
}

}  // namespace

// Returns true when the key is used up here. On false, NormalStatus goes on to give the key its
// ordinary meaning, so a key the panel has no use for must not return true.
bool SkypeController::contactsPanelKey(const HandsetRecordPtr& record, uint8_t key) {
  ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr;
  const bool shown = contactsPanelShown() && panel;
  const auto manager = record->skypeManager;
  switch (key) {
    case kKeyRed:  // here the red key calls
      if (!shown) return false;
      // The handle is read before the panel closes. With no contact selected, nothing is called
      // but the panel closes all the same.
      if (const auto handle = _currentSelectedContact(); handle && manager) manager->sendAsyncCommand("CALL " + *handle);
      closeContactsPanel();
      return true;
    case kKeyGreen:  // and the green key takes back the last letter
      if (!shown) return false;
      // The panel's text is the one that counts, since it may have been edited with the computer's
      // keyboard. Pressing the key on an empty search closes the panel.
      m_strSearch = panel->searchText();
      if (m_strSearch.empty()) {
        closeContactsPanel();
        return true;
      }
      removeLastCharacter(m_strSearch);
      setSearchContactsText(false);
      _searchString(m_strSearch);
      return true;
    case kKeyUp:
    case kKeyDown:
      if (!shown) return false;
      _selectNextItem(key == kKeyDown);
      return true;
    case kKeyContacts:
      // Taken even when the screen may not be updated, so that the key does not fall through to
      // the ordinary handling.
      if (!m_bUpdateUIAllowed) return true;
      if (!m_bSkypeConnected) {
        _showPage(0);
      } else if (!m_bContactsPanelShow) {
        processShowSkypeWindow();
        m_bContactsPanelShow = true;
      } else {
        closeContactsPanel();
      }
      return true;
    case kKeyPlus:
    case kKeyPlusQuiet:
      if (!shown) return false;
      receiveKey('+');
      return true;
    case kKeyMinimize:
      if (!shown) return false;
      closeContactsPanel();
      return true;
    default:
      break;
  }
  if ((key >= kKeyDigit0 && key <= kKeyDigit9) || key == kKeyStar || key == kKeyHash) {
    // Digits are letters for the search only while the panel has the keyboard focus. Otherwise
    // they are passed back and go to Skype and to the call in progress.
    if (!m_bUpdateUIAllowed || !panel || !panel->isVisible() || !panel->isKeyWindow()) return false;
    // The digit codes are consecutive: 0xB5 less 0xB0 is 5, which gives '5'.
    const char character = key == kKeyStar ? '*' : key == kKeyHash ? '#' : char('0' + (key - kKeyDigit0));
    m_digit = uint8_t(character);
    playDTMF(character);
    receiveKey(character);
    return true;
  }
  return false;
}

void SkypeController::processShowSkypeWindow() {
  if (const auto manager = _getSkypeManager()) manager->sendAsyncCommand("FOCUS");
  // A moment for the Skype client to come forward, then the panel comes in front of it.
  auto once = foundation::Timer::scheduled(std::chrono::milliseconds(50), false, [weak = weak_from_this()](foundation::Timer&) {
    // The timer holds only a weak reference, so a pending one does not keep the controller alive.
    // Everything is checked again because it may have changed during the delay.
    const auto self = weak.lock();
    if (!self || !self->m_bUpdateUIAllowed || !self->m_view) return;
    const foundation::Value& caption = self->m_options.bundle.objectForInfoDictionaryKey("MYAppWindowCaption");
    if (caption.isString() && !caption.stringValue().empty())
      scripting::run("activate of window \"" + caption.stringValue() + "\"");  // errors are of no consequence
    ContactsPanelView* panel = self->m_view->contactsListPanel();
    if (!panel) return;
    UserItem* root = UserItem::rootItem();
    bool changed = false;
    // Both groups are refreshed whatever the first one reports, since |= does not short-circuit;
    // one reload then serves both.
    for (int group = 0; group < 2; ++group)
      if (UserItem* item = root->childAtIndex(group)) changed |= item->refreshChildItems();
    if (changed) panel->reloadData();
    panel->showWindow();
  });
  (void)once;
}

// `lists` is 0 for the first group, 1 for the second and 2 for both. The panel is reloaded in each
// case, as its rows come from these items.
void SkypeController::contactListReloaded(int lists) {
  if (!m_bUpdateUIAllowed) return;
  UserItem* root = UserItem::rootItem();
  if (lists == 0 || lists == 2) root->childAtIndex(0)->refreshChildItems();
  if (lists == 1 || lists == 2) root->childAtIndex(1)->refreshChildItems();
  if (ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr) panel->reloadData();
}

void SkypeController::closeContactsPanel() {
  if (ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr) panel->close();
  m_bContactsPanelShow = false;
}

// Puts the search back to its starting state, so that the next opening begins empty. The flag is
// cleared here as well as in closeContactsPanel, and the timer is stopped so that no half-chosen
// letter is completed afterwards.
void SkypeController::contactsListPanelwillClose() {
  if (!m_bUpdateUIAllowed) return;
  m_bContactsPanelShow = false;
  m_strSearch.clear();
  _stopKeyTimer();
  if (ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr) panel->setSearchText({}, false);
}

// A group with children is opened when it is selected. A null item or a missing panel leaves the
// selection alone.
void SkypeController::_selectItem(UserItem* item) {
  ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr;
  if (!panel || !item) return;
  if (item->numberOfChildren() > 0 && !panel->isItemExpanded(item)) panel->expandItem(item);
  panel->selectItem(item);
}

// Moves the selection one step and keeps the outline folded around it, so that at most the group
// being walked through stays open. With nothing selected yet, the step goes to the root whatever
// the direction.
void SkypeController::_selectNextItem(bool forward) {
  ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr;
  if (!panel) return;
  UserItem* root = UserItem::rootItem();
  UserItem* skype = root->childAtIndex(0);
  UserItem* skypeOut = root->childAtIndex(1);
  UserItem* selected = panel->selectedItem();
  UserItem* target = root;
  if (selected) {
    // Done before the traversal, which is given the panel: a step back out of SkypeOut, or back
    // from the root, then finds the group it moves into already expanded.
    if (!forward && selected == skypeOut && skype->numberOfChildren() > 0) panel->expandItem(skype);
    if (!forward && selected == root && skypeOut->numberOfChildren() > 0) panel->expandItem(skypeOut);
    target = forward ? selected->traverseNextItem(*panel) : selected->traversePrevItem(*panel);
  }
  if (!target) return;
  // At the root both groups fold. Inside one group, or on the SkypeOut heading, the other folds.
  // The Skype heading needs no folding of its own.
  if (target == root) {
    panel->collapseItem(skype);
    panel->collapseItem(skypeOut);
  } else if (target == skypeOut || target->parent() == skype) {
    panel->collapseItem(target == skypeOut ? skype : skypeOut);
  } else if (target->parent() == skypeOut) {
    panel->collapseItem(skype);
  }
  // Comes after the folding, because it expands the target again if that is a group with children.
  _selectItem(target);
}

// The first group is searched before the second, and the first match wins. Without a match the
// selection stays where it was; with the root folded no search is made.
void SkypeController::_searchString(const std::string& text) {
  ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr;
  UserItem* root = UserItem::rootItem();
  if (!panel || !panel->isItemExpanded(root)) return;
  for (int group = 0; group < 2; ++group) {
    if (UserItem* found = root->childAtIndex(group)->searchForString(text, *panel)) {
      _selectItem(found);
      return;
    }
  }
}

std::optional<std::string> SkypeController::_currentSelectedContact() const {
  ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr;
  UserItem* item = panel ? panel->selectedItem() : nullptr;
  // The root has no parent and the headings have a group type, so only a real contact yields a
  // handle.
  if (!item || !item->parent() || item->groupType() != UserItem::kNoGroup) return std::nullopt;
  return item->getHandle();
}

// Finds the letter for a key at the current step of the multi-tap. Key '8' is slot 6, so step 2
// reads position 6 * 4 + 2 = 26, a 'v'. Key '9' starts at 5 in its own table, so step 4 reads
// position 9, the digit itself. Any character but '1' to '9' gives 0.
char SkypeController::getKey(uint8_t key) const {
  if (key < '1' || key > '9') return 0;
  const int index = m_searchCharIndex;
  if (key == '7' || key == '9') return kFiveLetterKeys[(key == '7' ? 0 : 5) + index % 5];
  const int slot = key == '8' ? 6 : key - '1';
  return kFourLetterKeys[slot * 4 + index % 4];
}

void SkypeController::changeNextKeyIndex(uint8_t key) {
  // These counts must match the tables getKey reads. Key '7' runs through p, q, r, s, 7 and then
  // starts again at p.
  const int letters = key == '7' || key == '9' ? 5 : 4;
  m_searchCharIndex = uint8_t((m_searchCharIndex + 1) % letters);
}

// Types one key into the search. Keys '1' to '9' add a letter that can still change while the
// timer runs; '+', '#', '0' and '*' are final at once. Two quick presses of '2' turn "a" into "b",
// while a '3' after the '2' gives "ad".
void SkypeController::receiveKey(char key) {
  ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr;
  if (!panel) return;
  m_strSearch = panel->searchText();
  if (m_2secs_Timer && m_2secs_Timer->isValid()) {
    // Stopped for a different key too, which fixes the previous letter before the new one is
    // added.
    _stopKeyTimer();
    if (uint8_t(key) == m_keyPressed) {
      // The same key within the two seconds: its next letter takes the place of the last one.
      changeNextKeyIndex(m_keyPressed);
      // Each repeat starts a fresh two seconds, so there is time to step through all the letters
      // of a key.
      _startKeyTimer();
      removeLastCharacter(m_strSearch);
      m_strSearch.push_back(getKey(m_keyPressed));
      setSearchContactsText(true);
      _searchString(m_strSearch);
      return;
    }
  }
  if (key == '+' || key == '#' || key == '0') {
    m_strSearch.push_back(key);
  } else if (key == '*') {
    if (!m_strSearch.empty()) {
      m_strSearch.push_back('*');
    } else if (UserItem* root = UserItem::rootItem(); panel->isItemExpanded(root)) {
      // An empty search: "*" finds the first name in a script other than Latin.
      for (int group = 0; group < 2; ++group) {
        if (UserItem* found = root->childAtIndex(group)->searchForChinese(*panel)) {
          _selectItem(found);
          break;
        }
      }
    }
  } else if (key >= '1' && key <= '9') {
    m_keyPressed = uint8_t(key);
    // A new key always begins with its first letter.
    m_searchCharIndex = 0;
    _startKeyTimer();
    m_strSearch.push_back(getKey(m_keyPressed));
    setSearchContactsText(true);
    if (!m_strSearch.empty()) _searchString(m_strSearch);
    return;
  } else {
    // Any other character leaves the search text and the selection as they were.
    return;
  }
  setSearchContactsText(false);
  _searchString(m_strSearch);
}

// `pending` is true while the last letter can still be changed by pressing its key again.
void SkypeController::setSearchContactsText(bool pending) {
  if (ContactsPanelView* panel = m_view ? m_view->contactsListPanel() : nullptr) panel->setSearchText(m_strSearch, pending);
}

// The text comes from outside the multi-tap, so it is only taken over and searched for, not
// written back to the panel.
void SkypeController::onTextChanged(const std::string& text) {
  m_strSearch = text;
  _searchString(m_strSearch);
}

void SkypeController::_startKeyTimer() {
  _stopKeyTimer();
  // When the time runs out the last letter becomes final. The next press of the same key then adds
  // a letter: '2', a pause and '2' again give "aa".
  m_2secs_Timer = foundation::Timer::scheduled(std::chrono::seconds(2), false, [weak = weak_from_this()](foundation::Timer&) {
    if (const auto self = weak.lock()) {
      self->_stopKeyTimer();
      self->setSearchContactsText(false);
    }
  });
}

// Can be called with no timer running. The pointer is cleared as well, because receiveKey takes a
// valid timer to mean that a letter is still open.
void SkypeController::_stopKeyTimer() {
  if (m_2secs_Timer) m_2secs_Timer->invalidate();
  m_2secs_Timer.reset();
}

// Does nothing unless the panel is shown. The selected handle is read before the panel closes, and
// it closes even when there is no manager or no contact selected.
void SkypeController::functionKeyChat() {
  if (!contactsPanelShown()) return;
  if (const auto manager = skypeManager()) {
    manager->sendAsyncCommand("FOCUS");
    if (const auto handle = _currentSelectedContact()) manager->startChat(*handle);
  }
  closeContactsPanel();
}

}  // namespace kite2

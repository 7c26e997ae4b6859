#include "controlcenter/screens/ContactListScreen.h"

#include <algorithm>
#include <cctype>

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

namespace {

void append(std::vector<std::string>& to, const std::shared_ptr<groupInfo>& group) {
  if (!group) return;
  const std::vector<std::string> handles = group->sortedContactHandles();
  to.insert(to.end(), handles.begin(), handles.end());
}

// The first UTF-16 unit of the name the list shows for the handle; none for a handle without
// a record or with no name at all.
std::optional<char16_t> firstUnitOfName(const std::string& handle) {
  const auto contact = SkypeController::getInstance()->knownContact(handle);
  if (!contact) return std::nullopt;
  const std::u16string name = graphics::toUtf16(contact->canocalName());
  if (name.empty()) return std::nullopt;
  return name.front();
}

}  // namespace

ContactListScreen::ContactListScreen(int32_t group) : m_currentGroup(group) { switchGroup(); }

std::vector<std::string> ContactListScreen::multiTapLetters(const std::string& digit) {
  static const std::vector<std::string> kLetters[] = {
      {},                          // "0": no letters
      {"!", "@", "?", "1"},        {"A", "B", "C"},      {"D", "E", "F"},
      {"G", "H", "I"},             {"J", "K", "L"},      {"M", "N", "O"},
      {"P", "Q", "R", "S"},        {"T", "U", "V"},      {"W", "X", "Y", "Z"},
  };
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') return {};
  return kLetters[digit[0] - '0'];
}

void ContactListScreen::switchGroup() {
  SkypeController* model = SkypeController::getInstance();
  m_sortedContactHandles.clear();
  m_currentSearchKey.reset();
  m_currentContact = 0;
  if (m_currentGroup == kAllContacts) {
    m_currentGroupName = resources::localizedString("IDS_KITE2_ALLCONTACT");
    for (const auto& group : {model->onlineGroup(), model->callForwardableGroup(), model->offlineGroup(),
                              model->pendingGroup(), model->skypeOutGroup()})
      append(m_sortedContactHandles, group);
  } else if (m_currentGroup == kSkypeOutContacts) {
    m_currentGroupName = resources::localizedString("IDS_KITE2_SKYPEOUT");
    append(m_sortedContactHandles, model->skypeOutGroup());
  } else {
    // A group that went away since its number was chosen lists nobody.
    m_currentGroupName.clear();
    const GroupMap& groups = model->customGroups();
    if (m_currentGroup >= kFirstCustomGroup && static_cast<size_t>(m_currentGroup - kFirstCustomGroup) < groups.size()) {
      const auto& group = std::next(groups.begin(), m_currentGroup - kFirstCustomGroup)->second;
      if (group) m_currentGroupName = group->name().value_or("");
      append(m_sortedContactHandles, group);
    }
  }
}

int32_t ContactListScreen::searchForPrefix(const std::string& text) const {
  if (text.empty()) return -1;
  const auto lower = static_cast<char16_t>(std::tolower(static_cast<unsigned char>(text[0])));
  const auto upper = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(text[0])));
  for (size_t i = 0; i < m_sortedContactHandles.size(); ++i) {
    const auto first = firstUnitOfName(m_sortedContactHandles[i]);
    if (first && (*first == lower || *first == upper)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t ContactListScreen::searchForNonASCII() const {
  for (size_t i = 0; i < m_sortedContactHandles.size(); ++i) {
    const auto first = firstUnitOfName(m_sortedContactHandles[i]);
    if (first && *first >= 0x80) return static_cast<int32_t>(i);
  }
  return -1;
}

void ContactListScreen::onContactInfoUpdated(const std::shared_ptr<contactInfo>&, ScreenManager& controller) {
  const int32_t oldCursor = m_currentContact;
  const std::optional<std::string> shown = entryUnder(m_sortedContactHandles, m_currentContact);
  switchGroup();
  m_currentContact = reanchoredCursor(oldCursor, shown, m_sortedContactHandles);
  controller.updateScreen();
}

void ContactListScreen::moveTo(int32_t position, ScreenManager& controller) {
  m_currentContact = position;
  controller.updateScreen();
}

void ContactListScreen::callContact() {
  const std::optional<std::string> handle = entryUnder(m_sortedContactHandles, m_currentContact);
  if (!handle) return;
  SkypeController* model = SkypeController::getInstance();
  if (model->knownContact(*handle)) model->callFor(*handle);
}

void ContactListScreen::onLeftmenu(const Text&, ScreenManager&) { callContact(); }
void ContactListScreen::onYes(const Text&, ScreenManager&) { callContact(); }

void ContactListScreen::onUp(const Text&, ScreenManager& controller) {
  if (m_sortedContactHandles.empty()) return;
  moveTo(dataListUp(m_currentContact, static_cast<int>(m_sortedContactHandles.size())), controller);
}

void ContactListScreen::onDown(const Text&, ScreenManager& controller) {
  if (m_sortedContactHandles.empty()) return;
  moveTo(dataListDown(m_currentContact, static_cast<int>(m_sortedContactHandles.size())), controller);
}

void ContactListScreen::onOut(const Text&, ScreenManager& controller) {
  if (m_currentGroup == kSkypeOutContacts) return;
  // Past the online contacts, which open the list of all contacts; never past the list's end.
  const auto online = static_cast<int>(SkypeController::getInstance()->onlineGroup()->contacts().size());
  const int count = static_cast<int>(m_sortedContactHandles.size());
  moveTo(count == 0 ? 0 : std::min(online, count - 1), controller);
}

void ContactListScreen::onList(const Text&, ScreenManager& controller) {
  const auto groups = static_cast<int32_t>(SkypeController::getInstance()->customGroups().size()) + kFirstCustomGroup;
  m_currentGroup = (std::max(m_currentGroup, 0) + 1) % groups;
  switchGroup();
  controller.updateScreen();
}

void ContactListScreen::onDigit(const Text& key, ScreenManager& controller) {
  const std::vector<std::string> letters = multiTapLetters(key.value_or(""));
  if (letters.empty()) return;
  // The same key again steps to its next letter; after its last letter, or after another key,
  // it starts at its first. There is no pause that ends a cycle.
  const auto at = m_currentSearchKey ? std::find(letters.begin(), letters.end() - 1, *m_currentSearchKey)
                                     : letters.end() - 1;
  m_currentSearchKey = at != letters.end() - 1 ? *(at + 1) : letters.front();
  const int32_t found = searchForPrefix(*m_currentSearchKey);
  if (found >= 0) moveTo(found, controller);
}

void ContactListScreen::onAsterisk(const Text&, ScreenManager& controller) {
  const int32_t found = searchForNonASCII();
  if (found >= 0) moveTo(found, controller);
}

graphics::Image ContactListScreen::getComposedImage() {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createTitle(m_currentGroupName), kTitleRow);
  const std::optional<std::string> handle = entryUnder(m_sortedContactHandles, m_currentContact);
  const auto contact = handle ? SkypeController::getInstance()->knownContact(*handle) : nullptr;
  if (!contact) {
    canvas.drawText(createUserName(resources::localizedString("IDS_KITE2_NOINFO")), kBody);
    canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
    return image;
  }
  // The row is centred on the display's middle line.
  const graphics::TextRun name = createItem(contact->canocalName());
  const auto icon = contactStatusIcon(contact->status());
  const float iconWidth = icon ? static_cast<float>(icon->width()) : 0;
  const float h = std::max(name.size().height, icon ? static_cast<float>(icon->height()) : 0.0f);
  const float y = (kScreenHeight - h) * 0.5f;
  if (icon) canvas.drawImage(*icon, {0, y});
  canvas.drawText(name, {iconWidth, y, 96, h});
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_CALL")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
  return image;
}

}  // namespace screens

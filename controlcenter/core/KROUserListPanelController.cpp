#include "controlcenter/core/KROUserListPanelController.h"

#include <algorithm>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

namespace {

KROSkypeController* skypeController() {
  auto* controlCenter = KROControlCenter::defaultControlCenter();
  return controlCenter ? controlCenter->skypeController() : nullptr;
}

std::shared_ptr<KROUserListPanelController::Node> group(const char* desc) {
  auto node = std::make_shared<KROUserListPanelController::Node>();
  node->desc = desc;
  node->hasChildren = true;
  return node;
}

bool beginsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return KROSkypeUser::foldCase(a) == KROSkypeUser::foldCase(b);
         });
}

}  // namespace

KROUserListPanelController::KROUserListPanelController() : m_CategoriedUserList(group("Contacts")) {}

void KROUserListPanelController::awakeFromNib() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  const std::pair<const char*, void (KROUserListPanelController::*)()> observations[] = {
      {"Kite1UserListClicked", &KROUserListPanelController::showList},
      {"SkypeUserInfoChanged", &KROUserListPanelController::updateUserList},
      {"OpenChatWindow", &KROUserListPanelController::openChatWindow},
      {"UserListCursorUp", &KROUserListPanelController::listCursorUp},
      {"UserListCursorDown", &KROUserListPanelController::listCursorDown},
      {"DialOut", &KROUserListPanelController::dialOut},
  };
  for (const auto& [name, handler] : observations)
    center.addObserver(this, name, [this, handler = handler](const foundation::Notification&) { (this->*handler)(); });
  updateUserList();
}

void KROUserListPanelController::showList() {
  m_View->activateIgnoringOtherApps();
  if (m_View->isPanelVisible())
    m_View->orderOut();
  else
    m_View->makeKeyAndOrderFront();
}

void KROUserListPanelController::hideList() { m_View->orderOut(); }

void KROUserListPanelController::updateUserList() {
  auto skype = group("Skype Contacts"), skypeOut = group("SkypeOut Contacts");
  m_CategoriedUserList->children = {skype, skypeOut};

  m_SortedUserList.clear();
  if (auto* controller = skypeController())
    for (const auto& [handle, user] : controller->userList()) m_SortedUserList.push_back(user);
  std::stable_sort(m_SortedUserList.begin(), m_SortedUserList.end(),
                   [](const auto& a, const auto& b) { return a->compareByName(*b) < 0; });
  for (const auto& user : m_SortedUserList) {
    const int32_t status = user->userOnlineStatus();
    // Offline and unknown contacts cannot be reached: they are left out.
    if (status == KROSkypeUser::kStatusUnknown || status == KROSkypeUser::kStatusOffline) continue;
    auto node = std::make_shared<Node>();
    node->desc = user->handle().value_or(std::string());
    node->property = user;
    (status == KROSkypeUser::kStatusSkypeOut ? skypeOut : skype)->children.push_back(node);
  }

  m_CategoriedUserList->expanded = skype->expanded = skypeOut->expanded = true;
  rebuildRows();
  m_View->reloadOutline();
  searchUser();
}

void KROUserListPanelController::rebuildRows() {
  m_Rows.clear();
  m_Rows.push_back({m_CategoriedUserList, 0});
  if (!m_CategoriedUserList->expanded) return;
  for (const auto& group : m_CategoriedUserList->children) {
    m_Rows.push_back({group, 1});
    if (!group->expanded) continue;
    for (const auto& contact : group->children) m_Rows.push_back({contact, 2});
  }
}

const KROUserListPanelController::Node* KROUserListPanelController::nodeAt(int32_t row) const {
  return row >= 0 && size_t(row) < m_Rows.size() ? m_Rows[size_t(row)].node.get() : nullptr;
}

std::string KROUserListPanelController::rowText(int32_t row) const {
  const Node* node = nodeAt(row);
  if (!node) return {};
  return node->property ? node->property->name() : node->desc;
}

bool KROUserListPanelController::shouldSelectRow(int32_t row) const {
  const Node* node = nodeAt(row);
  return node && node->property;
}

void KROUserListPanelController::setRowExpanded(int32_t row, bool expanded) {
  const Node* node = nodeAt(row);
  if (!node || !node->hasChildren || node->expanded == expanded) return;
  m_Rows[size_t(row)].node->expanded = expanded;
  rebuildRows();
}

void KROUserListPanelController::searchUser() {
  const std::string text = m_View->searchText();
  if (text.empty()) return;
  // The reachable contacts first, then the SkypeOut ones.
  for (size_t row = 0; row < m_Rows.size(); ++row) {
    const auto& node = m_Rows[row].node;
    if (node->property && beginsWithIgnoringCase(node->property->name(), text)) {
      m_View->selectRow(int32_t(row));
      m_View->scrollRowToVisible(int32_t(row));
      return;
    }
  }
}

void KROUserListPanelController::listCursorUp() {
  if (!m_View->isPanelVisible()) return;
  const int32_t row = m_View->selectedRow();
  if (row <= 0) return;
  m_View->selectRow(row - 1);
  m_View->scrollRowToVisible(row - 1);
}

void KROUserListPanelController::listCursorDown() {
  if (!m_View->isPanelVisible()) return;
  const int32_t row = m_View->selectedRow();
  if (row + 1 >= numberOfRows()) return;
  m_View->selectRow(row + 1);
  m_View->scrollRowToVisible(row + 1);
}

void KROUserListPanelController::dialOut() {
  if (!m_View->isPanelVisible()) return;
  const Node* node = nodeAt(m_View->selectedRow());
  if (node && node->property && node->property->handle())
    if (auto* controller = skypeController()) controller->sendMessage("CALL " + *node->property->handle());
}

void KROUserListPanelController::openChatWindow() {
  if (!m_View->isPanelVisible()) return;
  const int32_t row = m_View->selectedRow();
  const Node* node = nodeAt(row);
  if (!node) return;
  if (node->property) {
    if (node->property->handle())
      if (auto* controller = skypeController()) controller->sendMessage("OPEN CHAT " + *node->property->handle());
    return;
  }
  // A group row opens or closes the group.
  setRowExpanded(row, !node->expanded);
  m_View->reloadOutline();
}

}  // namespace kro

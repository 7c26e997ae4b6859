/*
 * Builds the contacts tree one level at a time and keeps it in step with Skype's lists. A node
 * without a parent is the root, one with a group type is a group, and the rest are contacts.
 * children() makes a level on first request, and counting, lookup and search go through it;
 * refreshChildItems() later grows or shrinks a group already built. Contacts hold only a position,
 * so groupList() is asked again for each title or handle. The traverse methods follow the
 * outline's expanded state and wrap around at the root.
 */
#include "console/UserItem.h"

#include <cctype>

#include "console/skype/SkypeContacts.h"
#include "console/skype/SkypeManager.h"

namespace kite2 {

namespace {

std::unique_ptr<UserItem>& theRoot() {
  static std::unique_ptr<UserItem> root;
  return root;
}

// Missing contacts and an unknown group type both give an empty list, so callers need only their
// range checks.
SkypeContacts::List groupList(uint8_t group) {
  const auto contacts = SkypeManager::defaultContacts();
  if (!contacts) return {};
  if (group == UserItem::kSkypeGroup) return contacts->getSkypeUserList();
  if (group == UserItem::kSkypeOutGroup) return contacts->getSkypeOutUserList();
  return {};
}

// Compares byte by byte: "Anna" begins with "an", while "A" is too short to. The casts matter
// because std::tolower is undefined for negative char values.
bool beginsWithIgnoringCase(const std::string& title, const std::string& text) {
  if (title.size() < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(title[i])) != std::tolower(static_cast<unsigned char>(text[i])))
      return false;
  return true;
}

}  // namespace

UserItem* UserItem::rootItem() {
  auto& root = theRoot();
  if (!root) root = std::make_unique<UserItem>("Contacts", nullptr);
  return root.get();
}

// Destroys every node, so pointers obtained from the tree, including those an outline holds, must
// be given up first.
void UserItem::resetRoot() { theRoot().reset(); }

UserItem::UserItem(std::optional<std::string> name, UserItem* parent)
    : m_onScreenName(std::move(name)), m_parent(parent) {
  if (m_onScreenName) m_groupName = *m_onScreenName;
}

size_t UserItem::listLength() const { return groupList(m_groupType).size(); }

// Built from the bare group name each time, so a count of 12 followed by 13 gives "Skype Contacts
// (13)" and not two counts in a row.
void UserItem::setGroupTitle(size_t count) { m_onScreenName = m_groupName + " (" + std::to_string(count) + ")"; }

const std::vector<std::unique_ptr<UserItem>>* UserItem::children() {
  if (!m_childrenBuilt) {
    // Set even when no children result, so an empty group is not built again here; from then on
    // refreshChildItems() follows its list.
    m_childrenBuilt = true;
    if (!m_parent) {
      m_children.emplace();
      // The order is relied on: group() takes child 0 as the Skype group and child 1 as the
      // SkypeOut group.
      for (const auto& [name, type] : {std::pair{"Skype Contacts", kSkypeGroup}, std::pair{"SkypeOut Contacts", kSkypeOutGroup}}) {
        auto group = std::make_unique<UserItem>(name, this);
        group->setGroup(type);
        m_children->push_back(std::move(group));
      }
    } else if (m_groupType != kNoGroup) {
      const size_t count = listLength();
      if (count > 0) {
        m_children.emplace();
        for (size_t i = 0; i < count; ++i) {
          auto contact = std::make_unique<UserItem>(std::nullopt, this);
          contact->setIndex(int(i));
          m_children->push_back(std::move(contact));
        }
      }
      setGroupTitle(count);
    }
  }
  return m_children ? &*m_children : nullptr;
}

// An empty group has no child vector either and gives -1 like a contact, so callers test for a
// positive count.
int UserItem::numberOfChildren() {
  const auto* list = children();
  return list ? int(list->size()) : -1;
}

UserItem* UserItem::childAtIndex(int index) {
  const auto* list = children();
  if (!list || index < 0 || size_t(index) >= list->size()) return nullptr;
  return (*list)[size_t(index)].get();
}

bool UserItem::refreshChildItems() {
  if (!m_parent || m_groupType == kNoGroup || !m_childrenBuilt) return false;
  const size_t n = m_children ? m_children->size() : 0;
  const size_t m = listLength();
  // Only the length counts. Renamed or reordered entries need no new nodes, since each node looks
  // its entry up by index.
  if (m == n) return false;
  if (m > n) {
    if (!m_children) m_children.emplace();
    // Going from 5 to 7 entries adds nodes with indexes 5 and 6; existing nodes keep their
    // addresses.
    for (size_t i = n; i < m; ++i) {
      auto contact = std::make_unique<UserItem>(std::nullopt, this);
      contact->setIndex(int(i));
      m_children->push_back(std::move(contact));
    }
  } else if (m > 0) {
    // Going from 5 to 3 destroys the nodes with indexes 3 and 4, and pointers to them become
    // invalid.
    m_children->resize(m);
  } else {
    m_children.reset();
  }
  setGroupTitle(m);
  return true;
}

std::optional<std::string> UserItem::onScreenName() {
  if (!m_parent || m_groupType != kNoGroup) {
    children();  // a group's title counts its contacts
    return m_onScreenName;
  }
  const auto list = groupList(m_parent->groupType());
  // The list may have shrunk since the node was made. The index then becomes -1 and stays so until
  // setIndex(), even if the list grows again.
  if (m_index < 0 || size_t(m_index) >= list.size()) {
    m_index = -1;
    return std::nullopt;
  }
  return list[size_t(m_index)]->getOnScreenName();
}

std::optional<std::string> UserItem::getHandle() {
  if (!m_parent || m_groupType != kNoGroup) return std::nullopt;
  const auto list = groupList(m_parent->groupType());
  if (m_index < 0 || size_t(m_index) >= list.size()) {
    m_index = -1;
    return std::nullopt;
  }
  return list[size_t(m_index)]->getHandle();
}

UserItem* UserItem::group(uint8_t type) {
  UserItem* root = this;
  while (root->m_parent) root = root->m_parent;
  return root->childAtIndex(type == kSkypeGroup ? 0 : 1);
}

UserItem* UserItem::lastContact() {
  const int count = numberOfChildren();
  return count > 0 ? childAtIndex(count - 1) : nullptr;
}

UserItem* UserItem::traverseNextItem(const ContactsOutline& outline) {
  if (!m_parent) return outline.isItemExpanded(this) ? childAtIndex(0) : this;
  if (m_groupType != kNoGroup) {
    if (outline.isItemExpanded(this)) return numberOfChildren() > 0 ? childAtIndex(0) : this;
    return m_groupType == kSkypeGroup ? group(kSkypeOutGroup) : m_parent;
  }
  const int count = m_parent->numberOfChildren();
  if (m_index < 0 || m_index >= count) return this;
  if (m_index + 1 < count) return m_parent->childAtIndex(m_index + 1);
  // After the last contact, say index 2 of 3, comes the SkypeOut group, or the root if this was
  // already the SkypeOut group.
  return m_parent->groupType() == kSkypeGroup ? group(kSkypeOutGroup) : m_parent->m_parent;
}

UserItem* UserItem::traversePrevItem(const ContactsOutline& outline) {
  // Moving up to a group from below lands on its last contact if it is expanded and has one,
  // otherwise on the group itself.
  const auto lastOrGroup = [&](UserItem* g) {
    UserItem* last = g && outline.isItemExpanded(g) ? g->lastContact() : nullptr;
    return last ? last : g;
  };
  if (!m_parent) return lastOrGroup(group(kSkypeOutGroup));
  if (m_groupType == kSkypeGroup) return m_parent;
  if (m_groupType == kSkypeOutGroup) return lastOrGroup(group(kSkypeGroup));
  const int count = m_parent->numberOfChildren();
  if (m_index < 0 || m_index >= count) return this;
  return m_index == 0 ? m_parent : m_parent->childAtIndex(m_index - 1);
}

UserItem* UserItem::searchForString(const std::string& text, ContactsOutline& outline) {
  // Empty text would match the first title, so it is refused before the group is expanded.
  if (text.empty() || numberOfChildren() <= 0) return nullptr;
  if (!outline.isItemExpanded(this)) outline.expandItem(this);
  for (int i = 0, count = numberOfChildren(); i < count; ++i) {
    UserItem* contact = childAtIndex(i);
    const auto title = contact->onScreenName();
    if (title && beginsWithIgnoringCase(*title, text)) return contact;
  }
  return nullptr;
}

UserItem* UserItem::searchForChinese(ContactsOutline& outline) {
  if (numberOfChildren() <= 0) return nullptr;
  if (!outline.isItemExpanded(this)) outline.expandItem(this);
  for (int i = 0, count = numberOfChildren(); i < count; ++i) {
    UserItem* contact = childAtIndex(i);
    const auto title = contact->onScreenName();
    // In UTF-8 each character outside ASCII starts with a byte of 0x80 or more, so an accented
    // Latin letter matches as well as a Chinese character.
    if (title && !title->empty() && static_cast<unsigned char>((*title)[0]) >= 0x80) return contact;
  }
  return nullptr;
}

}  // namespace kite2

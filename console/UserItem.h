// One node of the contacts window's outline: the root "Contacts", below it the groups "Skype
// Contacts" and "SkypeOut Contacts", below each group one node per contact of the group's list
// (the Skype contacts, the SkypeOut contacts). Groups and contacts are made on first request; a
// contact node keeps only its index in its group's list and looks its name and handle up there at
// each request, so it always shows the list's current entry. The tree lives for the process and is
// used on the main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kite2 {

class UserItem;

// What the tree needs of the outline that shows it: which nodes are expanded.
class ContactsOutline {
 public:
  virtual ~ContactsOutline() = default;
  virtual bool isItemExpanded(const UserItem* item) const = 0;
  virtual void expandItem(UserItem* item) = 0;
  virtual void collapseItem(UserItem* item) = 0;
};

class UserItem {
 public:
  // Group types.
  static constexpr uint8_t kNoGroup = 0, kSkypeGroup = 1, kSkypeOutGroup = 2;

  // The process-wide root, made on first use.
  static UserItem* rootItem();

  UserItem(std::optional<std::string> name, UserItem* parent);

  void setGroup(uint8_t group) { m_groupType = group; }
  uint8_t groupType() const { return m_groupType; }
  void setIndex(int index) { m_index = index; }
  int index() const { return m_index; }
  UserItem* parent() const { return m_parent; }

  // Builds the children on first request; none for a leaf.
  const std::vector<std::unique_ptr<UserItem>>* children();
  // The number of children, -1 for a leaf.
  int numberOfChildren();
  UserItem* childAtIndex(int index);
  // For a group whose children exist: fits the contact nodes to the list's current length and
  // renews the title; whether anything changed.
  bool refreshChildItems();

  // The node's title; for a contact the on-screen name of its list entry (none when the index is
  // not within the list, which then becomes -1).
  std::optional<std::string> onScreenName();
  // A contact's handle; none for the root and the groups.
  std::optional<std::string> getHandle();

  // The next or previous node in display order.
  UserItem* traverseNextItem(const ContactsOutline& outline);
  UserItem* traversePrevItem(const ContactsOutline& outline);
  // On a group: the first contact whose title begins with the text (case ignored); the group is
  // expanded first.
  UserItem* searchForString(const std::string& text, ContactsOutline& outline);
  // On a group: the first contact whose title begins with a character outside 7-bit ASCII.
  UserItem* searchForChinese(ContactsOutline& outline);

  // Drops the tree so that the next rootItem() is made anew. The program keeps its tree for the
  // life of the process; a test that starts another controller in the same process drops it.
  static void resetRoot();

 private:
  // The length of the group's contact list (0 when there is none).
  size_t listLength() const;
  // The title "%@ (%d)" of a group with `count` contacts.
  void setGroupTitle(size_t count);
  UserItem* lastContact();
  UserItem* group(uint8_t type);

  std::optional<std::string> m_onScreenName;
  std::string m_groupName;
  UserItem* m_parent = nullptr;
  std::optional<std::vector<std::unique_ptr<UserItem>>> m_children;
  bool m_childrenBuilt = false;
  int m_index = -1;
  uint8_t m_groupType = kNoGroup;
};

}  // namespace kite2

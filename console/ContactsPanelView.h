// What the controller needs of the contacts panel: an outline of the contacts tree (UserItem)
// with a search field. The panel shows the nodes the tree gives, keeps which ones are expanded,
// and tells the controller of the search field's edits and of its own closing.
#pragma once

#include <string>

#include "console/UserItem.h"

namespace kite2 {

class ContactsPanelView : public ContactsOutline {
 public:
  virtual void showWindow() = 0;
  virtual void close() = 0;
  virtual bool isVisible() const = 0;
  // Whether the panel is the key window, the one the handset's digits type into.
  virtual bool isKeyWindow() const = 0;
  // Shows the tree anew (nodes came or went).
  virtual void reloadData() = 0;
  virtual UserItem* selectedItem() const = 0;
  // Makes the outline the panel's focus, selects the node's row alone and scrolls it into view.
  virtual void selectItem(UserItem* item) = 0;
  virtual std::string searchText() const = 0;
  // Shows the text in the search field; with `lastPending` its last character is red (the
  // character still being chosen).
  virtual void setSearchText(const std::string& text, bool lastPending) = 0;
};

}  // namespace kite2

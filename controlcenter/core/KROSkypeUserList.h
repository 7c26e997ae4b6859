// The control center's record of the Skype contacts: one KROSkypeUser per handle, updated from
// the Skype client's "USER" texts. Records are added, never removed. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "controlcenter/core/KROObject.h"
#include "controlcenter/core/KROSkypeUser.h"

namespace kro {

class KROSkypeUserList : public KROObject {
 public:
  using List = std::map<std::string, std::shared_ptr<KROSkypeUser>>;

  // Applies one text "USER <handle> <property> <value>" and posts "SkypeUserInfoChanged" with
  // the record as object; a text of fewer than four words changes nothing.
  void handleUserMessages(const std::string& text);
  const List& list() const { return m_UserList; }

 private:
  List m_UserList;
};

}  // namespace kro

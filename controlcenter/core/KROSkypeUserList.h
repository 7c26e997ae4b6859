// The contact list model of the contact panel. (Filled in with the panel; for now it keeps the
// user texts it is given.)
#pragma once

#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROSkypeUserList : public KROObject {
 public:
  void handleUserMessages(const std::string& text) { m_Texts.push_back(text); }
  const std::vector<std::string>& list() const { return m_Texts; }

 private:
  std::vector<std::string> m_Texts;
};

}  // namespace kro

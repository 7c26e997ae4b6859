// The Skype data model of the handset screens. (Its loading and notification handling arrive
// with the screens; for now it follows the attach state and keeps the texts it is given.)
#pragma once

#include <string>
#include <vector>

namespace screens {

class SkypeController {
 public:
  static SkypeController* getInstance();

  void skypeAttached() { m_attached = true; }
  void skypeDettached() { m_attached = false; }
  void skypeNotificationReceived(const std::string& text) { m_texts.push_back(text); }

  bool isAttached() const { return m_attached; }
  void setAttached(bool attached) { m_attached = attached; }  // tests
  const std::vector<std::string>& receivedTexts() const { return m_texts; }

 private:
  bool m_attached = false;
  std::vector<std::string> m_texts;
};

}  // namespace screens

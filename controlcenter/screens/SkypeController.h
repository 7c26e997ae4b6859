// The Skype data model of the handset screens. (Its loading and notification handling arrive
// with the screens that show the data; for now it follows the attach state, keeps the texts it
// is given, keeps the registered screen managers and sends the screens' Skype commands.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/screens/SkypeText.h"

namespace screens {

class ScreenManager;

class SkypeController {
 public:
  static SkypeController* getInstance();

  // Attach and detach, from the Skype connection; every registered manager gets its new root.
  void skypeAttached();
  void skypeDettached();
  void skypeNotificationReceived(const std::string& text) { m_texts.push_back(text); }

  bool isSkypeAttached() const { return m_attached; }
  bool isAttached() const { return m_attached; }
  void setAttached(bool attached) { m_attached = attached; }  // tests
  const std::vector<std::string>& receivedTexts() const { return m_texts; }

  // Registration keeps the manager and gives it the root for the current attach state.
  void setScreenManager(std::shared_ptr<ScreenManager> manager);
  // Takes every registration of the manager out; it is sent nothing.
  void removeScreenManager(const ScreenManager* manager);
  const std::vector<std::shared_ptr<ScreenManager>>& screenManagers() const { return m_screenManagers; }

  // Sends a command synchronously through the control center's Skype connection; the reply,
  // or none while Skype is not attached.
  Text sendSkypeCommand(const std::string& command);
  // Where commands go instead (tests); an empty function restores the Skype connection.
  using CommandSender = std::function<Text(const std::string& command)>;
  void setCommandSender(CommandSender sender) { m_sender = std::move(sender); }

 private:
  bool m_attached = false;
  std::vector<std::string> m_texts;
  std::vector<std::shared_ptr<ScreenManager>> m_screenManagers;
  CommandSender m_sender;
};

}  // namespace screens

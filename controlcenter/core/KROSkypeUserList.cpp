#include "controlcenter/core/KROSkypeUserList.h"

#include "controlcenter/core/SkypeWords.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

void KROSkypeUserList::handleUserMessages(const std::string& text) {
  const auto words = skypetext::words(text);
  if (words.size() < 4) return;
  const std::string& handle = words[1];
  const std::string& property = words[2];
  // The value keeps its spaces: everything after the property and one space.
  const std::string marker = " " + property + " ";
  const std::string value = text.substr(text.find(marker) + marker.size());

  auto& user = m_UserList[handle];
  if (!user) user = std::make_shared<KROSkypeUser>(handle);
  if (property == "HANDLE") {
    user->setHandle(value);
  } else if (property == "FULLNAME") {
    user->setFullName(value);
  } else if (property == "BIRTHDAY") {
    user->setBirthday(value);
  } else if (property == "SEX") {
    if (value == "MALE") user->setSex(KROSkypeUser::kSexMale);
    if (value == "FEMALE") user->setSex(KROSkypeUser::kSexFemale);
  } else if (property == "DISPLAYNAME") {
    user->setDisplayName(value);
  } else if (property == "ONLINESTATUS") {
    user->setUserOnlineStatus(KROSkypeUser::onlineStatusOfWord(value));
  }
  foundation::NotificationCenter::defaultCenter().post("SkypeUserInfoChanged", user);
}

}  // namespace kro

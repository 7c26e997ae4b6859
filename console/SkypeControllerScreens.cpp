// The handset's screens as the controller draws them: the idle screen, the user's name, the
// lines it clears, and the texts of the string table. Main thread.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/UserProfile.h"
#include "console/skype/SkypeCallsList.h"
#include "console/skype/SkypeContacts.h"
#include "console/skype/SkypeContactsGroup.h"
#include "console/skype/SkypeManager.h"

#include <algorithm>
#include <cstdio>

namespace kite2 {

using namespace controller;

std::string controller::withoutControlCharacters(std::string text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // C1 controls, U+0080 to U+009F, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      ++i;
      continue;
    }
    kept.push_back(char(c));
  }
  return kept;
}

std::string controller::callTimeText(uint32_t seconds) {
  constexpr uint32_t kLongestShown = 999999 * 60 + 59;
  seconds = std::min(seconds, kLongestShown);
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
  return text;
}

std::string SkypeController::getResourceStringbyKey(const std::string& key) const {
  return screen().getResourceStringbyKey(key);
}

void SkypeController::processShowLCMMainScreen() {
  const auto& user = m_currentUserInfo;
  const auto manager = skypeManager();
  const uint32_t voicemails = manager ? manager->getUnPlayedVMCount() + manager->getNotDownloadedVMCount() : 0;
  listScreens().drawMainScreen(hidInfos(), m_bSkypeConnected, user.m_currUserFullName, user.m_currUserHandle,
                               m_profile ? m_profile->ringerStyle() : 0, int32_t(voicemails));
  if (m_bSkypeConnected) processRemindCall();
}

void SkypeController::clearLCMScreen(int line) { ListScreens::clearLCMScreen(hidInfos(), line); }

void SkypeController::drawUserName() {
  const auto& user = m_currentUserInfo;
  const std::string& name = user.m_currUserFullName.empty() ? user.m_currUserHandle : user.m_currUserFullName;
  if (!name.empty()) screen().drawNickName(hidInfos(), name, 12, 0);
}

}  // namespace kite2

#include "controlcenter/screens/resources.h"

#include <array>
#include <map>
#include <mutex>
#include <string_view>

#include "controlcenter/screens/ScreenDrawing.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Png.h"

namespace screens {

namespace {

std::mutex g_lock;  // guards every cache below
std::optional<foundation::Bundle> g_bundle;
std::optional<std::string> g_userLanguage;
std::map<std::string, graphics::Font> g_fonts;
std::map<std::string, graphics::Image> g_icons;
std::map<std::string, std::vector<std::string>> g_lists;

// Between tests the caches start empty, as in a new process (the language, for one, may differ).
const bool g_resetHooked = [] {
  foundation::addResetHook([] {
    std::lock_guard guard(g_lock);
    g_bundle.reset();
    g_userLanguage.reset();
    g_fonts.clear();
    g_icons.clear();
    g_lists.clear();
  });
  return true;
}();

std::optional<graphics::Image> loadImage(const std::string& file) {
  const auto path = resources::bundle().pathForResource(file, "", resources::kImageFolder);
  if (!path) return std::nullopt;
  return graphics::readPng(*path);
}

std::optional<graphics::Image> icon(const std::string& file) {
  {
    std::lock_guard guard(g_lock);
    if (auto it = g_icons.find(file); it != g_icons.end()) return it->second;
  }
  auto image = loadImage(file);
  if (!image) return std::nullopt;
  std::lock_guard guard(g_lock);
  return g_icons.emplace(file, std::move(*image)).first->second;
}

// A font chosen by the user language: the CJK face for Traditional Chinese, else Courier.
graphics::Font languageFont(const std::string& cacheName, float chineseSize, float otherSize) {
  {
    std::lock_guard guard(g_lock);
    if (auto it = g_fonts.find(cacheName); it != g_fonts.end()) return it->second;
  }
  const bool chinese = resources::getUserLanguage() == "zh-Hant";
  graphics::Font font = chinese ? screenFont("Apple LiGothic", chineseSize) : screenFont("Courier", otherSize);
  std::lock_guard guard(g_lock);
  return g_fonts.emplace(cacheName, font).first->second;
}

graphics::Font fixedFont(const std::string& cacheName, float size) {
  std::lock_guard guard(g_lock);
  if (auto it = g_fonts.find(cacheName); it != g_fonts.end()) return it->second;
  return g_fonts.emplace(cacheName, screenFont("Courier", size)).first->second;
}

std::vector<std::string> itemList(const std::string& name, std::initializer_list<const char*> keys) {
  {
    std::lock_guard guard(g_lock);
    if (auto it = g_lists.find(name); it != g_lists.end()) return it->second;
  }
  std::vector<std::string> entries;
  for (const char* key : keys) entries.push_back(resources::localizedString(key));
  entries.emplace_back(kListSeparator);
  std::lock_guard guard(g_lock);
  return g_lists.emplace(name, std::move(entries)).first->second;
}

}  // namespace

const foundation::Bundle& resources::bundle() {
  std::lock_guard guard(g_lock);
  return g_bundle ? *g_bundle : foundation::Bundle::main();
}

void resources::setBundle(const foundation::Bundle& bundle) {
  std::lock_guard guard(g_lock);
  g_bundle = bundle;
}

std::string resources::localizedString(const std::string& key) { return bundle().localizedString(key); }

std::optional<std::string> resources::getUserLanguage() {
  std::lock_guard guard(g_lock);
  if (!g_userLanguage) {
    const foundation::Array languages = foundation::UserDefaults::standard().arrayForKey("AppleLanguages");
    if (!languages.empty() && languages.front().isString()) g_userLanguage = languages.front().stringValue();
  }
  return g_userLanguage;
}

graphics::Font resources::timeFont() { return fixedFont("time", 14); }
graphics::Font resources::userNameFont() { return languageFont("userName", 16, 14); }
graphics::Font resources::hintFont() { return languageFont("hint", 12, 12); }
graphics::Font resources::contactNameFont() { return fixedFont("contactName", 14); }
graphics::Font resources::titleFont() { return languageFont("title", 12, 12); }
graphics::Font resources::itemFont() { return languageFont("item", 16, 14); }
graphics::Font resources::callNameFont() { return fixedFont("callName", 12); }
graphics::Font resources::skypeoutDigitFont() { return fixedFont("skypeoutDigit", 22); }

std::optional<graphics::Image> resources::ringonIcon() { return icon("ringon.png"); }
std::optional<graphics::Image> resources::ringoffIcon() { return icon("ringoff.png"); }
std::optional<graphics::Image> resources::voicemailIcon() { return icon("voicemail.png"); }
std::optional<graphics::Image> resources::awayIcon() { return icon("skype_status_away.png"); }
std::optional<graphics::Image> resources::dndIcon() { return icon("skype_status_dnd.png"); }
std::optional<graphics::Image> resources::invisibleIcon() { return icon("skype_status_invisible.png"); }
std::optional<graphics::Image> resources::notAvailableIcon() { return icon("skype_status_not_av.png"); }
std::optional<graphics::Image> resources::offlineIcon() { return icon("skype_status_offline.png"); }
std::optional<graphics::Image> resources::onlineIcon() { return icon("skype_status_online.png"); }
std::optional<graphics::Image> resources::skypemeIcon() { return icon("skype_status_skypeme.png"); }
std::optional<graphics::Image> resources::skypeoutIcon() { return icon("skypeout.png"); }
std::optional<graphics::Image> resources::selectIcon() { return icon("select.png"); }
std::optional<graphics::Image> resources::checkIcon() { return icon("check.png"); }

std::optional<graphics::Image> resources::currencyIcon(const std::optional<std::string>& code) {
  static constexpr std::array<std::string_view, 11> kCodes{"BRL", "CHF", "EUR", "GBP", "HKD", "KRW",
                                                           "NOK", "PLN", "SEK", "TWD", "USD"};
  if (!code) return std::nullopt;
  for (std::string_view known : kCodes)
    if (*code == known) return loadImage(*code + ".png");
  return std::nullopt;
}

std::vector<std::string> resources::menuItems() {
  return itemList("menu", {"IDS_KITE2_CALLLIST", "IDS_KITE2_CONTACTLIST", "IDS_KITE2_VOICEMAIL",
                           "IDS_KITE2_SETTING", "IDS_KITE2_RECORDER"});
}
std::vector<std::string> resources::callListSelectItems() {
  return itemList("callListSelect", {"IDS_KITE2_DIALEDCALL", "IDS_KITE2_MISSEDCALL", "IDS_KITE2_RECEIVEDCALL"});
}
std::vector<std::string> resources::settingItems() {
  return itemList("setting", {"IDS_KITE2_SKYPESTATUS", "IDS_KITE2_TONESETTING"});
}
std::vector<std::string> resources::statusSettingItems() {
  return itemList("statusSetting", {"IDS_KITE2_ONLINE", "IDS_KITE2_SKYPEME", "IDS_KITE2_AWAY",
                                    "IDS_KITE2_NOTAVAILABLE", "IDS_KITE2_DONOTDISTURB", "IDS_KITE2_INVISIBLE",
                                    "IDS_KITE2_OFFLINE"});
}
std::vector<std::string> resources::toneSettingItems() {
  return itemList("toneSetting", {"IDS_KITE2_RINGTONE", "IDS_KITE2_KEYTONE"});
}
std::vector<std::string> resources::ringToneSettingItems() {
  return itemList("ringToneSetting",
                  {"IDS_KITE2_SILENCE", "IDS_KITE2_TONE01", "IDS_KITE2_TONE02", "IDS_KITE2_TONE03",
                   "IDS_KITE2_TONE04", "IDS_KITE2_TONE05", "IDS_KITE2_TONE06", "IDS_KITE2_TONE07",
                   "IDS_KITE2_TONE08", "IDS_KITE2_TONE09", "IDS_KITE2_TONE10"});
}
std::vector<std::string> resources::keyToneSettingItems() {
  return itemList("keyToneSetting", {"IDS_KITE2_ON", "IDS_KITE2_OFF"});
}

}  // namespace screens

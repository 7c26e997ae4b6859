// The screens' shared data: the user language, the named fonts, the icons, the currency icons
// and the localized item lists of the menus and settings. Everything but the currency icons is
// made on first use and kept for the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace screens {

class resources {
 public:
  // The bundle the icons and string tables come from: the program's own, unless one was set
  // (tools and tests that do not run inside the application bundle).
  static const foundation::Bundle& bundle();
  static void setBundle(const foundation::Bundle& bundle);
  // The text of a key in the bundle's string tables (the key itself when none has it).
  static std::string localizedString(const std::string& key);

  // The user's first preferred language; looked up again while none is known.
  static std::optional<std::string> getUserLanguage();

  static graphics::Font timeFont();
  static graphics::Font userNameFont();
  static graphics::Font hintFont();
  static graphics::Font contactNameFont();
  static graphics::Font titleFont();
  static graphics::Font itemFont();
  static graphics::Font callNameFont();
  static graphics::Font skypeoutDigitFont();

  // None while the picture's file is missing (the next call tries again).
  static std::optional<graphics::Image> ringonIcon();
  static std::optional<graphics::Image> ringoffIcon();
  static std::optional<graphics::Image> voicemailIcon();
  static std::optional<graphics::Image> awayIcon();
  static std::optional<graphics::Image> dndIcon();
  static std::optional<graphics::Image> invisibleIcon();
  static std::optional<graphics::Image> notAvailableIcon();
  static std::optional<graphics::Image> offlineIcon();
  static std::optional<graphics::Image> onlineIcon();
  static std::optional<graphics::Image> skypemeIcon();
  static std::optional<graphics::Image> skypeoutIcon();
  static std::optional<graphics::Image> selectIcon();
  static std::optional<graphics::Image> checkIcon();

  // A new picture for one of the eleven currency codes (exact, upper case), else none.
  static std::optional<graphics::Image> currencyIcon(const std::optional<std::string>& code);

  // Localized entries, the last one the separator "========".
  static std::vector<std::string> menuItems();
  static std::vector<std::string> callListSelectItems();
  static std::vector<std::string> settingItems();
  static std::vector<std::string> statusSettingItems();
  static std::vector<std::string> toneSettingItems();
  static std::vector<std::string> ringToneSettingItems();
  static std::vector<std::string> keyToneSettingItems();

  // The folder of the bundle's resources that holds the pictures.
  static constexpr const char* kImageFolder = "Images";
};

}  // namespace screens

// The preference pages of the main window (audio, function keys, ring style), the About window
// and the ring style loaded into the handset's buzzer.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/UserProfile.h"

#include <array>
#include <cstdio>

#include "platform/foundation/NotificationCenter.h"
#include "platform/scripting/Scripting.h"

namespace kite2 {

using namespace controller;

namespace {

// Both names are observed in _initControlsOnPageFunctionKey. The entered notice carries the key's
// index, 0 to 2, as an int in its object; the object of the exited notice is not read.
constexpr const char* kMouseEntered = "myMouseEntered";
constexpr const char* kMouseExited = "myMouseExited";
constexpr int kPageCount = 3;

// The buzzer's data of ring styles 0 to 9.
constexpr std::array<std::array<uint8_t, 5>, 10> kRingPatterns{{
    {0xE6, 0xEA, 0x0A, 0x12, 0x28},
    {0x14, 0x6F, 0x03, 0x14, 0x4B},
    {0xEA, 0xEE, 0x0A, 0x19, 0x28},
    {0xD2, 0xDA, 0x0A, 0x19, 0x28},
    {0xE0, 0xE8, 0x0A, 0x19, 0x28},
    {0x0A, 0xE9, 0x02, 0x16, 0x4B},
    {0xE6, 0xEA, 0x0A, 0x0C, 0x28},
    {0xE6, 0xEA, 0x05, 0x28, 0x28},
    {0xEE, 0xF0, 0x0A, 0x19, 0x28},
    {0xDA, 0xE0, 0x0A, 0x19, 0x28},
}};

}  // namespace

void SkypeController::_showPage(int page) {
  // Pages count from 0, so 0 to 2 pass. Any other number, a missing view or a UI that may not be
  // updated yet makes the call do nothing.
  if (!m_bUpdateUIAllowed || !m_view || page < 0 || page >= kPageCount) return;
  if (!m_view->selectTabPage(page)) return;
  m_view->makeKeyAndOrderFront();
  // The script finds the window by its title, so it runs only when the bundle supplies a non-empty
  // caption; the window has been ordered to the front by then either way.
  const foundation::Value& caption = m_options.bundle.objectForInfoDictionaryKey("MYAppWindowCaption");
  if (caption.isString() && !caption.stringValue().empty())
    scripting::run("activate of window \"" + caption.stringValue() + "\"");  // errors are of no consequence
}

void SkypeController::_initControlsOnPageRingerStyle() {
  if (!m_view || !m_profile) return;
  const auto localized = [&](const std::string& key) { return m_options.bundle.localizedString(key, kMissingText, kStringTable); };
  m_view->setLaunchOption(m_profile->launchApp());
  std::vector<std::string> styles;
  // The position in the list is the style number, which lets onChangeRingerStyle store the chosen
  // index unchanged.
  for (int i = 0; i < UserProfile::kRingStyleCount; ++i) styles.push_back(localized("RINGERSTYLE" + std::to_string(i)));
  m_view->setRingStyleChoices(styles, m_profile->ringerStyle());
  // Two choices stand for three volumes: half and full both show as on.
  m_view->setKeyToneChoices({localized("LCM_SETTING_OFF"), localized("LCM_SETTING_ON")},
                            m_profile->keyToneVolume() == UserProfile::kKeyToneOff ? 0 : 1);
}

void SkypeController::_initControlsOnPageFunctionKey() {
  if (!m_view || !m_profile) return;
  std::vector<std::string> actions;
  for (int i = 0; i < UserProfile::kActionCount; ++i)
    actions.push_back(m_options.bundle.localizedString("FUNCTION_ACTION" + std::to_string(i), kMissingText, kStringTable));
  m_view->setFunctionKeyChoices(0, actions, m_profile->f1KeyAction());
  m_view->setFunctionKeyChoices(1, actions, m_profile->f2KeyAction());
  m_view->setFunctionKeyChoices(2, actions, m_profile->f3KeyAction());
  // Hovering over a key's choice highlights that key in the picture. ("SkypeNotAvailable" is
  // observed once, at start.)
  auto& center = foundation::NotificationCenter::defaultCenter();
  // The weak pointer keeps the observer from prolonging the controller's life. The pointer form of
  // any_cast gives null for an object of another type instead of throwing, so such a notice is
  // ignored. Key 0 becomes image 1, since image 0 is the picture without a highlight.
  center.addObserver(this, kMouseEntered, [weak = weak_from_this()](const foundation::Notification& notice) {
    const auto self = weak.lock();
    const int* key = std::any_cast<int>(&notice.object);
    if (self && key && *key >= 0 && *key <= 2) self->_setPeferImage(*key + 1);
  });
  center.addObserver(this, kMouseExited, [weak = weak_from_this()](const foundation::Notification&) {
    if (const auto self = weak.lock()) self->_setPeferImage(0);
  });
  // Without the reset, _setPeferImage(0) would return early when style 0 was the last one shown,
  // and the view would not get its picture.
  m_customImage.reset();
  _setPeferImage(0);
  // A stored volume of 1 gives 0.5, the one position that onKeyToneVolume reads back as half.
  m_view->setKeyToneSlider(m_profile->keyToneVolume() * 0.5);
}

void SkypeController::_setPeferImage(int style) {
  if (m_customImage && style == m_nKeyImageStyle) return;
  static constexpr const char* kImages[] = {"NoFocus.png", "F1KeyFocus.png", "F2KeyFocus.png", "F3KeyFocus.png"};
  const char* name = style >= 1 && style <= 3 ? kImages[style] : kImages[0];
  auto image = m_options.bundle.pathForResource(name, "");
  if (!image) image = m_options.bundle.pathForResource(name, "", "Images");
  // A missing picture leaves the remembered image and style as they were, so the next call looks
  // for it again.
  if (!image) return;
  m_customImage = *image;
  m_nKeyImageStyle = style;
  if (m_view) m_view->setPreviewImage(*image);
}

void SkypeController::onChangeKeyF1Action(int index) {
  if (m_profile && index >= 0) m_profile->setF1KeyAction(index);
}

void SkypeController::onChangeKeyF2Action(int index) {
  if (m_profile && index >= 0) m_profile->setF2KeyAction(index);
}

void SkypeController::onChangeKeyF3Action(int index) {
  if (m_profile && index >= 0) m_profile->setF3KeyAction(index);
}

void SkypeController::onChangeRingerStyle(int index) {
  // Choosing the current style again neither stores it nor reloads the buzzer.
  if (!m_profile || index < 0 || index == m_profile->ringerStyle()) return;
  m_profile->setRingerStyle(index);
  // The silent style is only stored; no data goes to the buzzer for it.
  if (index != UserProfile::kRingStyleSilent) _setRingerStyle(index);
}

void SkypeController::onChangekeyTone(int index) {
  if (!m_profile || index < 0) return;
  // This choice never sets half volume: index 0 is off and anything above is full.
  m_profile->setKeyToneVolume(index == 0 ? UserProfile::kKeyToneOff : UserProfile::kKeyToneFull);
}

void SkypeController::onKeyToneVolume(double value) {
  if (!m_profile) return;
  // Only exactly 0.5 means half: 0.25 gives full, while 0 and below give off.
  m_profile->setKeyToneVolume(value == 0.5 ? UserProfile::kKeyToneHalf
                                           : value > 0 ? UserProfile::kKeyToneFull : UserProfile::kKeyToneOff);
}

void SkypeController::onChangeLaunchAppOptions(bool on) {
  if (m_profile) m_profile->setLauchApp(on);
}

// recorderAnswered reads this flag when a recording starts during a call; it is not stored in the
// profile here.
void SkypeController::onChangeSendNoticeCheckBox(bool on) { sendRecorderNotice = on; }

void SkypeController::onAboutVersion() {
  // The panel is made on first use and then kept, while the firmware version is asked for again at
  // each showing.
  if (!m_VersionPanel && m_view) m_VersionPanel = m_view->makeVersionController();
  if (!m_VersionPanel) return;
  m_VersionPanel->showWindow();
  _updateFirmwareVersion();
}

void SkypeController::_updateFirmwareVersion() {
  if (!m_VersionPanel) return;
  const auto command = _getHidCommand();
  // A missing command object and a failed query both end up as the unknown version.
  const auto version = command ? command->fwVersion() : std::nullopt;
  m_VersionPanel->updateFwVersion(version ? *version : VersionController::kUnknownFirmware);
}

void SkypeController::_setRingerStyle(int style) {
  if (style < 0 || style >= int(kRingPatterns.size())) return;
  const auto& data = kRingPatterns[size_t(style)];
  if (const auto command = _getHidCommand()) command->sendBuzzerDataCommand(data[0], data[1], data[2], data[3], data[4]);
}

void SkypeController::functionKeyNextRingStyle() {
  if (!m_profile) return;
  _showPage(2);
  // The style after the last one is 0. The step is taken and stored even when _showPage could not
  // show the page.
  const int style = (m_profile->ringerStyle() + 1) % UserProfile::kRingStyleCount;
  m_profile->setRingerStyle(style);
  if (style != UserProfile::kRingStyleSilent) _setRingerStyle(style);
  // The choices are rebuilt from the profile, so this must follow setRingerStyle or the page would
  // still select the old style.
  _initControlsOnPageRingerStyle();
  previewRingerStyle();
}

}  // namespace kite2

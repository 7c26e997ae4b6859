/*
 * Runs the function key tab: on waking it fills the three menus and the volume from the stored
 * entry, and later writes each change back and posts a notice. Picture names are built from a
 * version prefix, and the mouse handlers switch between the highlight pictures and the plain one.
 * The view must be connected before awakeFromNib() or a handler runs, since m_View is used without
 * a check.
 */
#include "controlcenter/core/KROKite1KeySetting.h"

#include "controlcenter/core/KROPhoneCatKite1.h"
#include "controlcenter/core/KROPhoneKite1v1.h"
#include "controlcenter/core/KROPhoneKite1v2.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

namespace {

const char* const kFunctionIndexKeys[3] = {"CustomKey1FunctionIndex", "CustomKey2FunctionIndex", "CustomKey3FunctionIndex"};
// The functions the keys have when nothing usable is stored.
constexpr int32_t kDefaultFunctions[3] = {0, 1, 2};
// The prefix of the picture names per version.
const char* const kImageRows[2] = {"Kite1v1", "Kite1v2"};

// A missing entry becomes an empty dictionary, so reading finds no values and the setters below
// can start a new entry.
foundation::Dictionary kite1Entry() {
  return KROPhone::getConfigurationOfPhone(KROPhoneCatKite1::kModelKey).value_or(foundation::Dictionary{});
}

}  // namespace

void KROKite1KeySetting::awakeFromNib() {
  // The picture names must exist before resetKeyHintImage() shows one. The first version's row
  // stands until adjustIcons() is given a handset.
  useImageRow(0);
  resetKeyHintImage();
  const std::function<void()> entered[3] = {[this] { mouseEnterF1List(); }, [this] { mouseEnterF2List(); },
                                            [this] { mouseEnterF3List(); }};
  std::vector<std::string> functions;
  // The text keys count from 1 but function indexes from 0, so "CUSTOM_KEY_FUNC1" is the title of
  // index 0.
  for (int i = 1; i <= kFunctionCount; ++i)
    functions.push_back(foundation::Bundle::main().localizedString("CUSTOM_KEY_FUNC" + std::to_string(i)));
  const foundation::Value entry(kite1Entry());
  for (int list = 0; list < 3; ++list) {
    m_View->setMouseHandlers(list, entered[list], [this] { resetKeyHintImage(); });
    m_View->setFunctionItems(list, functions);
    const foundation::Value& stored = entry["CustomizedInfo"][kFunctionIndexKeys[list]];
    if (stored.isNull()) continue;
    // An index outside the list stands for the key's default function.
    const int64_t index = stored.integerValue();
    // A stored 7 for the second key is outside 0 to 4 and selects function 1.
    m_View->selectFunction(list, index >= 0 && index < kFunctionCount ? int32_t(index) : kDefaultFunctions[list]);
  }
  if (const foundation::Value& volume = entry["KeyToneVolume"]; !volume.isNull()) m_View->setKeyVolume(volume.doubleValue());
}

void KROKite1KeySetting::mouseEnterF1List() { m_View->setKeyHintImage(m_Focus[0]); }
void KROKite1KeySetting::mouseEnterF2List() { m_View->setKeyHintImage(m_Focus[1]); }
void KROKite1KeySetting::mouseEnterF3List() { m_View->setKeyHintImage(m_Focus[2]); }
void KROKite1KeySetting::resetKeyHintImage() { m_View->setKeyHintImage(m_NoFocus); }

void KROKite1KeySetting::adjustIcons(const KROPhone& phone) {
  if (dynamic_cast<const KROPhoneKite1v1*>(&phone))
    useImageRow(0);
  else if (dynamic_cast<const KROPhoneKite1v2*>(&phone))
    useImageRow(1);
  else
    return;
  resetKeyHintImage();
}

void KROKite1KeySetting::useImageRow(int row) {
  const std::string prefix = kImageRows[row];
  std::array<std::string, 3> keys;
  for (int i = 0; i < 3; ++i) {
    // Row 1 with i = 0 gives "Kite1v2F1Key" and, for the highlight, "Kite1v2F1KeyFocus".
    const std::string key = prefix + "F" + std::to_string(i + 1) + "Key";
    keys[size_t(i)] = key;
    m_Focus[size_t(i)] = key + "Focus";
  }
  m_NoFocus = prefix + "NoFocus";
  m_View->setKeyImages(keys);
}

void KROKite1KeySetting::setCustomKeyFunction(int key) {
  // The whole entry is read, changed in one place and handed back, so the other two keys and the
  // volume keep their values.
  foundation::Dictionary entry = kite1Entry();
  foundation::Dictionary info = foundation::Value(entry)["CustomizedInfo"].dictionaryValue();
  info[kFunctionIndexKeys[key]] = m_View->selectedFunction(key);
  entry["CustomizedInfo"] = info;
  KROPhone::setConfigurationForPhone(entry, KROPhoneCatKite1::kModelKey);
  foundation::NotificationCenter::defaultCenter().post("Kite1FunctionKeyChanged");
}

void KROKite1KeySetting::setKeyVolume() {
  foundation::Dictionary entry = kite1Entry();
  entry["KeyToneVolume"] = m_View->keyVolume();
  KROPhone::setConfigurationForPhone(entry, KROPhoneCatKite1::kModelKey);
  foundation::NotificationCenter::defaultCenter().post("Kite1KeyToneVolumeChanged");
}

}  // namespace kro

// What the two ring panes (the keypad family's and the screen family's) share: the ring style
// menu with a preview, following the handset selected in the device table. The style chosen is
// handed to the selected handset, which stores it in its family's entry and posts the family's
// reload notice; the menu shows the stored style again on that notice and when a handset is
// selected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROPhone;

class KRORingStyleSettingView {
 public:
  virtual ~KRORingStyleSettingView() = default;
  virtual void setRingStyleItems(const std::vector<std::string>& titles) = 0;  // m_RingStyleList
  virtual void selectRingStyle(int32_t index) = 0;
  virtual int32_t selectedRingStyle() const = 0;
};

class KRORingStyleSetting : public KROObject {
 public:
  static constexpr int32_t kRingStyleCount = 11;  // 0 silence, 1 to 10 the styles

  // The eleven titles: "MUTE", then "RING_STYLE" with the numbers 1 to 10.
  static std::vector<std::string> ringStyleTitles();

  void awakeFromNib();

  void setSelectedDeviceIndex(int32_t index) { m_SelectedDeviceIndex = index; }
  int32_t selectedDeviceIndex() const { return m_SelectedDeviceIndex; }
  // The menu: the selected handset of the family's own classes takes the style.
  void selectRingStyle();
  // The preview button: the selected handset of the family plays its style.
  void ringStylePreview();
  // Selects the stored style when there is one within the menu.
  void loadRingStyleSetting();

 protected:
  // What tells the two panes apart.
  struct Family {
    const char* modelKey;            // the family's settings entry
    const char* reloadNotification;  // posted by the family's handsets when their style changes
    // Whether the handset is of one of the classes that take a style from this pane.
    bool (*takesRingStyle)(const KROPhone&);
    // Whether the handset belongs to the family; its style and preview.
    bool (*inFamily)(const KROPhone&);
    void (*setRingStyle)(KROPhone&, int32_t);
    void (*ringPreview)(KROPhone&);
  };
  // The family whose handsets derive from FamilyBase.
  template <class FamilyBase>
  static Family familyOf(const char* reloadNotification, bool (*takesRingStyle)(const KROPhone&)) {
    return {FamilyBase::kModelKey, reloadNotification, takesRingStyle,
            [](const KROPhone& phone) { return dynamic_cast<const FamilyBase*>(&phone) != nullptr; },
            [](KROPhone& phone, int32_t style) { static_cast<FamilyBase&>(phone).setRingStyle(style); },
            [](KROPhone& phone) { static_cast<FamilyBase&>(phone).ringPreview(); }};
  }

  // Observes the device table's selection and the family's reload notice.
  explicit KRORingStyleSetting(Family family);
  void connectRingStyleList(KRORingStyleSettingView* view) { m_RingStyleView = view; }
  // What the family's pane does besides when its nib has been loaded.
  virtual void awakeFromNibOfFamily() {}
  // Shows what else of the family's entry the pane holds; loaded with the style, also when a
  // handset of the family made the entry after the pane was loaded (a first start).
  virtual void loadFamilySettings() {}

 private:
  std::shared_ptr<KROPhone> selectedPhone() const;

  KRORingStyleSettingView* m_RingStyleView = nullptr;
  const Family m_Family;
  int32_t m_SelectedDeviceIndex = -1;
};

}  // namespace kro

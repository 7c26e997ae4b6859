// Offers to start recording; the recorder's "STATUS RECORDING" then replaces it.
#pragma once

#include "controlcenter/screens/Screenable.h"

namespace screens {

class BeginRecordingScreen : public Screenable {
 public:
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onRecord(const Text& key, ScreenManager& controller) override;
  void onNo(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
};

}  // namespace screens

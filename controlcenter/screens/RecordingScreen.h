// Shown while the recorder records. Left soft key and Record: pause.
#pragma once

#include "controlcenter/screens/RecordingStateScreen.h"

namespace screens {

class RecordingScreen : public RecordingStateScreen {
 public:
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onRecord(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
};

}  // namespace screens

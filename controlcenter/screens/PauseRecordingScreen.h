// Shown while the recorder's recording is paused. Left soft key and Record: resume.
#pragma once

#include "controlcenter/screens/RecordingStateScreen.h"

namespace screens {

class PauseRecordingScreen : public RecordingStateScreen {
 public:
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onRecord(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
};

}  // namespace screens

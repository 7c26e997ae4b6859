// What the recording and paused-recording screens share: the right soft key stops the
// recording, and No clears the stack and stops it. Neither removes itself; the recorder's next
// status does.
#pragma once

#include "controlcenter/screens/Screenable.h"

namespace screens {

class RecordingStateScreen : public Screenable {
 public:
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onNo(const Text& key, ScreenManager& controller) override;
};

}  // namespace screens

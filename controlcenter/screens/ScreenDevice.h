// What the screen manager needs of the screen handset it drives: showing a picture, the
// display backlight, the ringer, the key tone and the speaker volume. The handset's device
// object implements it; tests use a recording fake.
#pragma once

#include <cstdint>

#include "platform/graphics/Image.h"

namespace screens {

class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // Converts the 96 x 64 picture for the display and sends it.
  virtual void setScreen(const graphics::Image& image) = 0;
  virtual void lighton() = 0;
  virtual void lightoff() = 0;

  // Ring style 0 is silence, 1 to 10 the ring tones.
  virtual void setRingStyle(int32_t style) = 0;
  virtual int32_t getRingStyle() = 0;
  virtual void ringPreview() = 0;
  virtual void ringon() = 0;
  virtual void ringoff() = 0;

  virtual float getKeyToneVolume() = 0;
  virtual void setKeyToneVolume(float volume) = 0;
  virtual void playKeyTone() = 0;

  // The handset's speaker volume, 0.0 to 1.0.
  virtual float getVolume() = 0;
  virtual void setVolume(float volume) = 0;
};

}  // namespace screens

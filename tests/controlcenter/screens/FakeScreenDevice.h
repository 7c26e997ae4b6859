// A screen handset for tests of the screens: it keeps everything the screen manager asks of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controlcenter/screens/ScreenDevice.h"
#include "platform/graphics/Image.h"

namespace screens::test {

// A handset that keeps everything the manager asks of it.
class FakeScreenDevice : public ScreenDevice {
 public:
  void setScreen(const graphics::Image& image) override {
    pictures.push_back(image);
    calls.push_back("setScreen");
  }
  void lighton() override {
    lit = true;
    calls.push_back("lighton");
  }
  void lightoff() override {
    lit = false;
    calls.push_back("lightoff");
  }
  void setRingStyle(int32_t style) override {
    ringStyle = style;
    calls.push_back("setRingStyle " + std::to_string(style));
  }
  int32_t getRingStyle() override { return ringStyle; }
  void ringPreview() override { calls.push_back("ringPreview"); }
  void ringon() override { calls.push_back("ringon"); }
  void ringoff() override { calls.push_back("ringoff"); }
  float getKeyToneVolume() override { return keyToneVolume; }
  void setKeyToneVolume(float v) override { keyToneVolume = v; }
  void playKeyTone() override { calls.push_back("playKeyTone"); }
  float getVolume() override { return volume; }
  void setVolume(float v) override {
    volume = v;
    volumesSet.push_back(v);
  }

  size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

  std::vector<graphics::Image> pictures;
  std::vector<std::string> calls;
  bool lit = false;
  int32_t ringStyle = 3;
  float keyToneVolume = 0.5f;
  float volume = 0.5f;
  std::vector<float> volumesSet;
};

}  // namespace screens::test

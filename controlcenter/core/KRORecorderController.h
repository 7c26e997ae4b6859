// The recorder remote control. (The command channel arrives with the recorder; for now it keeps
// the audio devices the recorder is to use.)
#pragma once

#include <string>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KRORecorderController : public KROObject {
 public:
  void setAudioIn(const std::string& uid) { m_AudioIn = uid; }
  void setAudioOut(const std::string& uid) { m_AudioOut = uid; }
  const std::string& audioIn() const { return m_AudioIn; }
  const std::string& audioOut() const { return m_AudioOut; }

 private:
  std::string m_AudioIn;
  std::string m_AudioOut;
};

}  // namespace kro

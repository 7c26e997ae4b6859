// Where the virtual microphone takes its sound from and where the virtual speaker plays to.
// (Routing itself arrives with the audio devices; for now the router only keeps the choice.)
#pragma once

#include <string>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROAudioRouter : public KROObject {
 public:
  void setMicSrc(const std::string& uid) { m_MicSrc = uid; }
  void setSpeakerDst(const std::string& uid) { m_SpeakerDst = uid; }
  const std::string& micSrc() const { return m_MicSrc; }
  const std::string& speakerDst() const { return m_SpeakerDst; }

 private:
  std::string m_MicSrc;
  std::string m_SpeakerDst;
};

}  // namespace kro

// Where the virtual microphone takes its sound from and where the virtual speaker plays to,
// through the routing framework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROAudioRouter : public KROObject {
 public:
  KROAudioRouter() = default;  // no route runs until a source or destination is chosen
  // Stops the routes that run.
  ~KROAudioRouter() override;

  // Chooses the route and (re)starts it, then posts "AudioRouterMicrophoneSrcChanged" /
  // "AudioRouterSpeakerDstChanged".
  void setMicSrc(const std::string& uid);
  void setSpeakerDst(const std::string& uid);
  std::optional<std::string> microphoneSrcUid() const { return m_MicrophoneSrcUid; }
  std::optional<std::string> speakerDestUid() const { return m_SpeakerDestUid; }

  bool isVrMicRouting() const;
  bool isVrSpeakerRouting() const;
  // The routing framework's status, passed back.
  int32_t startVrMicRouting();
  int32_t stopVrMicRouting();
  int32_t startVrSpeakerRouting();
  int32_t stopVrSpeakerRouting();

 private:
  std::optional<std::string> m_MicrophoneSrcUid;
  std::optional<std::string> m_SpeakerDestUid;
};

}  // namespace kro

/*
 * Remembers the chosen device UIDs and hands them to the port router, which alone knows whether a
 * route runs. No running flag is kept here, so the start, stop and query methods only forward, and
 * the two setters are where the steps depend on each other.
 */
#include "controlcenter/core/KROAudioRouter.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/portrouter/PortRouter.h"

namespace kro {

KROAudioRouter::~KROAudioRouter() {
  if (portrouter::is_virtual_mic_routing()) portrouter::stop_virtual_mic_routing();
  if (portrouter::is_virtual_speaker_routing()) portrouter::stop_virtual_speaker_routing();
}

// The UID is stored before the notification goes out, so an observer that reads microphoneSrcUid()
// finds the new one. The notification tells of the choice, not of a running route;
// isVrMicRouting() tells that.
void KROAudioRouter::setMicSrc(const std::string& uid) {
  m_MicrophoneSrcUid = uid;
  portrouter::set_virtual_mic_src(uid);
  portrouter::start_virtual_mic_routing();
  foundation::NotificationCenter::defaultCenter().post("AudioRouterMicrophoneSrcChanged");
}

void KROAudioRouter::setSpeakerDst(const std::string& uid) {
  m_SpeakerDestUid = uid;
  portrouter::set_virtual_speaker_dest(uid);
  portrouter::start_virtual_speaker_routing();
  foundation::NotificationCenter::defaultCenter().post("AudioRouterSpeakerDstChanged");
}

bool KROAudioRouter::isVrMicRouting() const { return portrouter::is_virtual_mic_routing(); }
bool KROAudioRouter::isVrSpeakerRouting() const { return portrouter::is_virtual_speaker_routing(); }
int32_t KROAudioRouter::startVrMicRouting() { return portrouter::start_virtual_mic_routing(); }
int32_t KROAudioRouter::stopVrMicRouting() { return portrouter::stop_virtual_mic_routing(); }
int32_t KROAudioRouter::startVrSpeakerRouting() { return portrouter::start_virtual_speaker_routing(); }
int32_t KROAudioRouter::stopVrSpeakerRouting() { return portrouter::stop_virtual_speaker_routing(); }

}  // namespace kro

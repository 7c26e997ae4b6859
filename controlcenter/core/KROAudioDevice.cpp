#include "controlcenter/core/KROAudioDevice.h"

namespace kro {

void KROAudioDevice::setUID(const std::string& uid) {
  m_UID = uid;
  const auto colon = uid.rfind(':');
  if (colon == std::string::npos) {
    m_Identifier.reset();
  } else {
    m_Identifier = uid.substr(0, colon);
  }
}

}  // namespace kro

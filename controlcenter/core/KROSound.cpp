#include "controlcenter/core/KROSound.h"

#include "playback/clipPlayer.h"

namespace kro {

bool KROSound::playFile(const std::string& path, uint32_t deviceID) { return cp_playFile(deviceID, path.c_str()) == 0; }

}  // namespace kro

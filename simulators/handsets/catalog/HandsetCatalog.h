// The simulated handset models by name, and the handsets that the host description file
// (KAVRO_HOST, docs/host-description.md, key "Handsets") has attached when the program starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "simulators/handsets/frame/SimulatedHandset.h"

namespace handsets {

// "Kite-1v1", "Kite-1v2", "Kite-2v2", "LUMA", "Tarn", and the older display handset "kite.2" (or
// "kite.2 ", a unit whose audio device is named with a trailing blank); null for any other name.
std::unique_ptr<SimulatedHandset> makeHandset(const std::string& model, uint32_t locationID);
std::vector<std::string> modelNames();

// Makes and plugs in the handsets the file lists. Throws std::runtime_error naming the file and
// the entry at fault (an unknown model, a missing or repeated location).
std::vector<std::unique_ptr<SimulatedHandset>> attachHandsets(const std::filesystem::path& hostDescription);
// The same for the file named by KAVRO_HOST; none when it is unset or empty.
std::vector<std::unique_ptr<SimulatedHandset>> attachHandsetsFromEnvironment();

}  // namespace handsets

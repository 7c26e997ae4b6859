// The About window: the software version, the program's name and icon, and the handset's
// firmware version.
#pragma once

#include <string>

namespace kite2 {

class VersionController {
 public:
  static constexpr const char* kSoftwareVersion = "1.0.4.14";
  // Shown while no handset has told its firmware version.
  static constexpr const char* kUnknownFirmware = "X.X.X.X";

  virtual ~VersionController() = default;
  virtual void showWindow() = 0;
  virtual void updateFwVersion(const std::string& version) = 0;
};

}  // namespace kite2

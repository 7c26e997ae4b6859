// The control center's application-wide options and its login item. No instances: every
// operation reads the domain it works on and writes it back whole.
#pragma once

#include <string>

#include "controlcenter/core/KROObject.h"
#include "platform/foundation/Value.h"

namespace kro {

class KROPreferenceController : public KROObject {
 public:
  static constexpr const char* kRecordingOptions = "Recording Options";
  static constexpr const char* kRecordingNotice = "Recording Notice";
  static constexpr const char* kApplicationPath = "/Applications/KAVRO Control Center.app";
  static constexpr const char* kApplicationName = "KAVRO Control Center.app";

  static void addToLoginItems(const std::string& path, bool hide);
  static void removeLoginItem(const std::string& path);
  // Whether the control center starts at login (an item of that name, wherever it lives).
  static bool isLoginItem();
  // "Recording Options"; on first read the default ("Recording Notice" = YES) is stored and returned.
  static foundation::Dictionary getRecordingOptions();
  static void setRecordingOptions(const foundation::Dictionary& options);
};

}  // namespace kro

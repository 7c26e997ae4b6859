// Where the display updaters show what plays or records: the display panel's six text slots,
// the level gauge and the time bar. The main window is one; whatever window shows the panel
// implements these three calls (user-interface thread only).
#pragma once

#include <string>

namespace recorder {

class recDisplay {
 public:
  virtual ~recDisplay() = default;

  // The panel's slots: file type, sample rate, bit rate, channels, the status word, and the
  // elapsed time in whole seconds shown as "%02d:%02d:%02d" (-1 keeps the time shown).
  virtual void setText(const std::string& type, const std::string& rate, const std::string& bitrate,
                       const std::string& channels, const std::string& status, int seconds) = 0;
  // The level gauge, 0 to 100.
  virtual void setGaugeValue(int percent) = 0;
  // The time bar's position, whole seconds.
  virtual void setTimeBarValue(int seconds) = 0;
};

}  // namespace recorder

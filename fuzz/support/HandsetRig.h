// A control center on the simulated host with one simulated handset plugged in and working, for
// the fuzz targets of the handsets' input reports. The rig is built on the first input and kept
// (a handset lives long and its state carries from one report to the next); the replay test
// takes it down after the target's last input.
//
// An input is a list of reports, each a control byte and then the bytes of one report:
//   control bits 0-4   the pause after the report, in steps of 20 ms (long presses, repeats and
//                      the models' own timers come due in the pauses)
//   control bit 5      a short report: one more byte gives its length (modulo the report size)
//   control bit 6      the report comes from the handset's second HID interface, if it has one
// After the last report the handset gets its idle report (every key up) and a second passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavro::fuzz {

struct HandsetModel {
  std::string name;           // the simulated handset's model name (HandsetCatalog)
  size_t reportSize;          // bytes of one input report
  std::vector<uint8_t> idle;  // the report that lets every key go, from the first interface
};

class HandsetRig {
 public:
  // The model's rig for this process (or this replay), built on first use.
  static HandsetRig& forModel(const HandsetModel& model);
  ~HandsetRig();

  void play(const uint8_t* data, size_t size);

 private:
  template <class Rig, class... Args>
  friend Rig& keptRig(Args&&... args);
  explicit HandsetRig(HandsetModel model);
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace kavro::fuzz

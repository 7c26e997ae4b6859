// The handsets' model dictionaries ("Supported Models" of the control center's preferences),
// written behind. A volume key changes the dictionary on every step, and a write with its sync
// takes milliseconds: the key path only queues the new dictionary, and the writer's thread writes
// what is queued once a burst has had time to come in (the steps of one burst become one write),
// then waits for the next burst. The thread starts with the first change; a reset of the process
// state (tests) writes what is pending and ends it, so that the next burst starts one on the
// clock then in force.
// Until it is written a queued dictionary is what every reader of the process sees. Quitting and
// detaching a handset write at once (flush).
//
// Each write is a read-modify-write of the file as it is then, replacing only the dictionaries
// that were queued, so the domain's other entries and other programs' changes stay.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"

namespace kro {

class KROConfigurationWriter {
 public:
  // How long the first change of a burst waits for the others before it is written.
  static constexpr foundation::Clock::duration kCoalescing = foundation::seconds(0.5);

  static KROConfigurationWriter& shared();

  // The model's dictionary: the one queued, else the stored one; nullopt when there is none.
  std::optional<foundation::Dictionary> configuration(const std::string& model);
  // Queues the model's dictionary, replacing one queued before.
  void setConfiguration(const std::string& model, foundation::Dictionary configuration);
  // Writes everything queued now, on the calling thread.
  void flush();

  KROConfigurationWriter(const KROConfigurationWriter&) = delete;
  KROConfigurationWriter& operator=(const KROConfigurationWriter&) = delete;

 private:
  KROConfigurationWriter() = default;
  // The writer's thread: waits for a burst, then until it is due, writes it; until told to end.
  void run();
  // Writes what is pending and ends the thread (a reset of the process state).
  void end();
  void writeQueued();

  struct Queued {
    foundation::Dictionary configuration;
    uint64_t change = 0;  // tells a dictionary queued again while the write was under way
  };
  std::mutex m_lock;
  foundation::Condition m_changed;
  std::map<std::string, Queued> m_queued;
  uint64_t m_changes = 0;
  std::optional<foundation::Clock::time_point> m_due;  // when the burst under way is written
  bool m_ending = false;
  foundation::Thread m_thread;
  std::mutex m_writeLock;  // one write at a time: the thread's or a flush
};

}  // namespace kro

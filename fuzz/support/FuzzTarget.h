// One fuzz target: a function that takes one input of outside bytes and feeds it to the code that
// reads such input in the programs. Each target is written once,
//
//   KAVRO_FUZZ_TARGET(plist) { ... data, size ... ; return 0; }
//
// and built two ways from the same source:
//   - the fuzzing build (KAVRO_FUZZ, clang, libFuzzer): one program per target, fuzz_<name>;
//   - the ordinary build: a test FuzzReplay.<name> in fuzz_replay_tests, which feeds every kept
//     input of the target (fuzz/corpus/<name>/ and fuzz/regressions/<name>/) through the same
//     function, so that a fixed fault stays fixed.
//
// A target either builds what it needs per input and calls endInput() at its end (the process
// state as a fresh process has it), or keeps a rig that is built once and survives inputs
// (keptRig: the control center, the recorder, the handsets); it then says so in its comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro::fuzz {

// Once per fuzzing process: a temporary home (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, KAVRO_ROOT,
// KAVRO_SESSION), no surrounding session bus, the virtual clock, unknown script texts fatal.
void initializeProcess();

// Ends one input: the platform's process-wide state reset (singletons, hosts, the clock), the
// temporary home emptied, the virtual clock back on.
void endInput();

// For a kept rig: removes what an input left in the home besides the folders a home starts with
// (config, data, root), which stay as they are, with what they hold.
void removeFromHome();

// After endInput(): waits until the threads the input started are gone (at most a second). A
// reset ends their work, but a thread may still be on its way out, and what it frees then would
// count against the next input: libFuzzer takes an input that allocated more than it freed for a
// leak, runs it again and scans the whole heap. A thread that stays becomes part of the count
// waited for.
void awaitThreadsAtRest();

// The home of this process's inputs (the fuzzing process's own, or the replay test's).
std::string home();

// The bytes as text, split at every '\n' (a last line without one counts too).
std::vector<std::string> lines(const uint8_t* data, size_t size);

// Reads an input from the front: bytes, small numbers, lengths; past the end it gives zeros and
// empty spans, so a target never needs to check.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_at >= m_size; }
  size_t remaining() const { return m_at < m_size ? m_size - m_at : 0; }
  uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // Up to n bytes (fewer at the end).
  std::vector<uint8_t> bytes(size_t n);
  // Everything left.
  std::string rest();

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

using Entry = int (*)(const uint8_t* data, size_t size);

// Work for the end of a replay (taking down a rig that a target keeps between inputs).
void atReplayEnd(std::function<void()> work);
// Runs and forgets the work registered (the replay does it after a target's last input).
void runReplayEnd();

// A rig that a target builds on its first input and keeps for the inputs after it (a program
// whose start takes long against one input: a control center, the recorder). The replay takes
// it down after the target's last input; the fuzzing build at the process's exit, before the
// objects made while it started go (as the programs take theirs down before they exit). Each
// target keeps at most one rig of a type.
template <class Rig, class... Args>
Rig& keptRig(Args&&... args) {
  static Rig* rig = nullptr;
  if (!rig) {
    rig = new Rig(std::forward<Args>(args)...);
    static constexpr auto takeDown = [] {
      delete rig;
      rig = nullptr;
    };
#if defined(KAVRO_FUZZ_MAIN)
    std::atexit(takeDown);
#else
    atReplayEnd(takeDown);
#endif
  }
  return *rig;
}

// Feeds every kept input of the target through `entry` (replay build only).
void replayKeptInputs(const char* target, Entry entry);

}  // namespace kavro::fuzz

#if defined(KAVRO_FUZZ_MAIN)
// The fuzzing build: the target is the program's libFuzzer entry.
#define KAVRO_FUZZ_TARGET(name)                                                          \
  static int kavroFuzzEntry_##name(const uint8_t* data, size_t size);                    \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                                   \
    kavro::fuzz::initializeProcess();                                                    \
    return 0;                                                                            \
  }                                                                                      \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {              \
    return kavroFuzzEntry_##name(data, size);                                            \
  }                                                                                      \
  static int kavroFuzzEntry_##name(const uint8_t* data, size_t size)
#else
// The ordinary build: one replay test per target.
#include <gtest/gtest.h>
#define KAVRO_FUZZ_TARGET(name)                                                          \
  static int kavroFuzzEntry_##name(const uint8_t* data, size_t size);                    \
  TEST(FuzzReplay, name) { kavro::fuzz::replayKeptInputs(#name, &kavroFuzzEntry_##name); } \
  static int kavroFuzzEntry_##name(const uint8_t* data, size_t size)
#endif

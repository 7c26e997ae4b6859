// The ring tone files ("srt") that the chip plays: a short melody of tones and rests, which the
// chip repeats until it is told to stop.
//
//   bytes 0..3   "SRT1"
//   bytes 4..5   n, the number of notes (little-endian), 1 to kMaxRingNotes
//   then n notes of 4 bytes each:
//     bytes 0..1 the tone's frequency in Hz (little-endian), kMinRingFrequency to
//                kMaxRingFrequency, or 0 for a rest
//     bytes 2..3 its length in milliseconds (little-endian), 1 to kMaxRingNoteMilliseconds
//
// Nothing follows the last note.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vd40800 {

struct RingNote {
  uint16_t frequency = 0;  // Hz; 0 is a rest
  uint16_t milliseconds = 0;
  bool operator==(const RingNote&) const = default;
};

inline constexpr uint8_t kRingToneMagic[4] = {'S', 'R', 'T', '1'};
inline constexpr size_t kMaxRingNotes = 256;
inline constexpr uint16_t kMinRingFrequency = 50;
inline constexpr uint16_t kMaxRingFrequency = 8000;
inline constexpr uint16_t kMaxRingNoteMilliseconds = 5000;

// The file's bytes; empty when the melody breaks one of the rules above.
std::vector<uint8_t> encodeRingTone(std::span<const RingNote> notes);
// The melody; none when the bytes are not a ring tone.
std::optional<std::vector<RingNote>> decodeRingTone(std::span<const uint8_t> bytes);

}  // namespace vd40800

#include "platform/vd40800/RingTone.h"

#include <algorithm>

namespace vd40800 {

namespace {

bool validNote(const RingNote& note) {
  const bool tone = note.frequency == 0 || (note.frequency >= kMinRingFrequency && note.frequency <= kMaxRingFrequency);
  return tone && note.milliseconds >= 1 && note.milliseconds <= kMaxRingNoteMilliseconds;
}

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

uint16_t get16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::vector<uint8_t> encodeRingTone(std::span<const RingNote> notes) {
  if (notes.empty() || notes.size() > kMaxRingNotes || !std::all_of(notes.begin(), notes.end(), validNote)) return {};
  std::vector<uint8_t> out(std::begin(kRingToneMagic), std::end(kRingToneMagic));
  put16(out, static_cast<uint16_t>(notes.size()));
  for (const RingNote& note : notes) {
    put16(out, note.frequency);
    put16(out, note.milliseconds);
  }
  return out;
}

std::optional<std::vector<RingNote>> decodeRingTone(std::span<const uint8_t> bytes) {
  constexpr size_t kHeader = sizeof kRingToneMagic + 2;
  if (bytes.size() < kHeader || !std::equal(std::begin(kRingToneMagic), std::end(kRingToneMagic), bytes.begin()))
    return std::nullopt;
  const size_t count = get16(bytes, sizeof kRingToneMagic);
  if (count == 0 || count > kMaxRingNotes || bytes.size() != kHeader + 4 * count) return std::nullopt;
  std::vector<RingNote> notes;
  for (size_t i = 0; i < count; ++i) {
    const RingNote note{get16(bytes, kHeader + 4 * i), get16(bytes, kHeader + 4 * i + 2)};
    if (!validNote(note)) return std::nullopt;
    notes.push_back(note);
  }
  return notes;
}

}  // namespace vd40800

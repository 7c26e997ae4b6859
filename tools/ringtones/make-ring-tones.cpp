// Writes the ring tones of the ring styles 1 to 10, "sample1.srt" to "sample10.srt", into the
// folder given: short melodies of our own in the chip's ring tone format (RingTone.h).
//
//   make-ring-tones <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vd40800/RingTone.h"

namespace {

using vd40800::RingNote;

// Equal-tempered pitches of the fourth and fifth octaves, in Hz, and a rest.
enum Pitch : uint16_t {
  R = 0,
  C4 = 262, D4 = 294, E4 = 330, F4 = 349, G4 = 392, A4 = 440, B4 = 494,
  C5 = 523, D5 = 587, E5 = 659, F5 = 698, G5 = 784, A5 = 880, B5 = 988, C6 = 1047,
};

// Each note the same length, a short rest after every note, a longer one at the end.
std::vector<RingNote> melody(std::initializer_list<uint16_t> pitches, uint16_t noteMs, uint16_t endMs) {
  std::vector<RingNote> notes;
  for (uint16_t pitch : pitches) {
    notes.push_back({pitch, noteMs});
    if (pitch != R) notes.push_back({R, 20});
  }
  notes.push_back({R, endMs});
  return notes;
}

// A two-tone trill, as a bell rings: `count` alternations, then a pause.
std::vector<RingNote> trill(uint16_t low, uint16_t high, int count, uint16_t noteMs, uint16_t endMs) {
  std::vector<RingNote> notes;
  for (int i = 0; i < count; ++i) {
    notes.push_back({low, noteMs});
    notes.push_back({high, noteMs});
  }
  notes.push_back({R, endMs});
  return notes;
}

std::vector<std::vector<RingNote>> ringTones() {
  return {
      trill(1000, 1250, 12, 40, 1000),                                  // 1 the bell
      melody({C5, E5, G5, C6}, 150, 600),                              // 2 rising
      melody({C6, G5, E5, C5}, 150, 600),                              // 3 falling
      melody({E5, E5, R, E5, R, C5, E5, R, G5}, 120, 800),              // 4 fanfare
      melody({G4, C5, E5, G5, E5, C5}, 110, 500),                       // 5 arpeggio
      melody({A4, A4, A4, F4, C5, A4}, 180, 700),                       // 6 march
      trill(880, 660, 6, 90, 600),                                      // 7 two-tone
      melody({C5, D5, E5, F5, G5, A5, B5, C6}, 80, 500),                // 8 scale
      melody({E5, D5, C5, D5, E5, E5, E5}, 160, 700),                   // 9 nursery
      melody({B4, R, B4, R, B4, D5, G4, A4, B4}, 130, 800),             // 10 jingle
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-ring-tones <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto tones = ringTones();
  for (size_t i = 0; i < tones.size(); ++i) {
    const std::vector<uint8_t> bytes = vd40800::encodeRingTone(tones[i]);
    const std::filesystem::path path = folder / ("sample" + std::to_string(i + 1) + ".srt");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (bytes.empty() || !out) {
      std::fprintf(stderr, "make-ring-tones: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

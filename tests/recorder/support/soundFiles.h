// Sound files made, decoded and inspected with the independent tools (ffmpeg, ffprobe, sox,
// mediainfo), for checks of what the recorder writes and plays.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace recorder::test {

// Standard output of a shell command.
inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

inline std::string quoted(const std::filesystem::path& file) { return "'" + file.string() + "'"; }

// Seconds of audio ffprobe and sox read from a file (-1 when they cannot).
inline double ffprobeSeconds(const std::filesystem::path& file) {
  const std::string out =
      run("ffprobe -v error -show_entries stream=duration -of default=noprint_wrappers=1:nokey=1 " + quoted(file));
  return out.empty() ? -1 : std::atof(out.c_str());
}
inline double soxSeconds(const std::filesystem::path& file) {
  const std::string out = run("soxi -D " + quoted(file) + " 2>/dev/null");
  return out.empty() ? -1 : std::atof(out.c_str());
}

// The audio packets ffprobe reads from a file (an MP3's information frame is none).
inline long ffprobePackets(const std::filesystem::path& file) {
  const std::string out = run("ffprobe -v error -select_streams a:0 -count_packets -show_entries "
                              "stream=nb_read_packets -of default=noprint_wrappers=1:nokey=1 " + quoted(file));
  return out.empty() ? -1 : std::atol(out.c_str());
}

// The information frame an MP3 encoder puts first, as a decoder reads it: the frame count, the
// encoder delay and padding in samples. `found` is false when the file starts without one.
struct mp3InfoFrame {
  bool found = false;
  uint32_t frames = 0;
  int delay = -1, padding = -1;
};
inline mp3InfoFrame readMp3InfoFrame(const std::filesystem::path& file) {
  std::vector<uint8_t> b(2880);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  b.resize(size_t(in.gcount()));
  mp3InfoFrame info;
  if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return info;
  const bool mpeg1 = (b[1] >> 3 & 3) == 3, mono = (b[3] >> 6) == 3;
  size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  auto be32 = [&](size_t p) { return uint32_t(b[p]) << 24 | uint32_t(b[p + 1]) << 16 | uint32_t(b[p + 2]) << 8 | b[p + 3]; };
  if (b.size() < at + 160 || (std::memcmp(&b[at], "Info", 4) != 0 && std::memcmp(&b[at], "Xing", 4) != 0)) return info;
  const uint32_t flags = be32(at + 4);
  at += 8;
  if (flags & 1) info.frames = be32(at), at += 4;
  if (flags & 2) at += 4;    // bytes
  if (flags & 4) at += 100;  // seek table
  if (flags & 8) at += 4;    // quality
  // The encoder's extension: its name, then at 21 the delay and padding, 12 bits each.
  if (std::memcmp(&b[at], "LAME", 4) == 0 || std::memcmp(&b[at], "Lavc", 4) == 0) {
    info.delay = b[at + 21] << 4 | b[at + 22] >> 4;
    info.padding = (b[at + 22] & 0xF) << 8 | b[at + 23];
  }
  info.found = flags & 1;
  return info;
}

// ffprobe's view of the audio stream: codec_name, channels, sample_rate, bit_rate, duration.
inline std::map<std::string, std::string> ffprobeStream(const std::filesystem::path& file) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(run("ffprobe -v error -select_streams a:0 -show_entries "
                               "stream=codec_name,channels,sample_rate,bit_rate,duration "
                               "-of default=noprint_wrappers=1 " + quoted(file)));
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
  return entries;
}

// mediainfo's fields of the audio stream, "|"-separated in the order asked ("%Format%|%Channel(s)%").
inline std::string mediainfo(const std::filesystem::path& file, const std::string& fields) {
  std::string out = run("mediainfo --Inform='Audio;" + fields + "' " + quoted(file));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A sine tone made by ffmpeg, encoded as `codecArgs` says ("-c:a pcm_s16le", "-c:a libmp3lame
// -b:a 128k", "-c:a aac"). Its two channels, when it has two, carry different tones.
inline bool makeTone(const std::filesystem::path& file, double seconds, int rate, int channels,
                     const std::string& codecArgs) {
  const std::string source =
      channels == 1 ? "-f lavfi -i 'sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" +
                          std::to_string(seconds) + "'"
                    : "-f lavfi -i 'sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" +
                          std::to_string(seconds) + "' -f lavfi -i 'sine=frequency=1000:sample_rate=" +
                          std::to_string(rate) + ":duration=" + std::to_string(seconds) +
                          "' -filter_complex '[0:a][1:a]join=inputs=2:channel_layout=stereo'";
  return std::system(("ffmpeg -v error -y " + source + " " + codecArgs + " " + quoted(file)).c_str()) == 0;
}

// Every sample of a file as ffmpeg decodes it: interleaved float at `rate` and `channels`.
inline std::vector<float> decodeWithFfmpeg(const std::filesystem::path& file, int rate, int channels) {
  std::vector<float> samples;
  const std::string command = "ffmpeg -v error -i " + quoted(file) + " -f f32le -ac " + std::to_string(channels) +
                              " -ar " + std::to_string(rate) + " -";
  if (FILE* p = popen(command.c_str(), "r")) {
    float chunk[4096];
    size_t n;
    while ((n = fread(chunk, sizeof(float), 4096, p)) > 0) samples.insert(samples.end(), chunk, chunk + n);
    pclose(p);
  }
  return samples;
}

// How `played` (interleaved, `channels` wide) matches `reference` once shifted by the lag (in
// frames, 0 to maxLag) that fits best: the lag and the largest sample difference over `frames`
// frames from there.
struct alignment {
  size_t lag = 0;
  double maxDifference = 1e9;
};
inline alignment align(const std::vector<float>& played, const std::vector<float>& reference, unsigned channels,
                       size_t maxLag, size_t frames) {
  alignment best;
  for (size_t lag = 0; lag <= maxLag; ++lag) {
    if ((lag + frames) * channels > played.size() || frames * channels > reference.size()) break;
    double worst = 0;
    for (size_t i = 0; i < frames * channels && worst < best.maxDifference; ++i)
      worst = std::max(worst, double(std::fabs(played[lag * channels + i] - reference[i])));
    if (worst < best.maxDifference) best = {lag, worst};
  }
  return best;
}

}  // namespace recorder::test

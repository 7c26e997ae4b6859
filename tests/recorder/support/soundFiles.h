// Sound files made, decoded and inspected with the independent tools (ffmpeg, ffprobe, sox,
// mediainfo), for checks of what the recorder writes and plays.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

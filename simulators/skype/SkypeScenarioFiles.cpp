// Scenario files that take in others: a line "include <file>" stands for the lines of that file
// (named relative to the including file's folder), so that one world of contacts, groups,
// history and voicemails can serve several scenarios.
#include <fstream>
#include <string>

#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

namespace {

constexpr int kMaxIncludeDepth = 8;  // a file that includes itself ends here

// The next line of the stream, without its end; how it ended, or why it is no line of text.
enum class LineEnd { line, last, endOfFile, tooLong, notText };
LineEnd nextLine(std::streambuf& in, std::string& line, size_t limit) {
  line.clear();
  for (;;) {
    const int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) return line.empty() ? LineEnd::endOfFile : LineEnd::last;
    if (c == '\n') return LineEnd::line;
    if (c == '\0') return LineEnd::notText;
    if (line.size() >= limit) return LineEnd::tooLong;
    line.push_back(char(c));
  }
}

}  // namespace

std::optional<std::string> SkypeSimulator::readScenarioFile(const std::filesystem::path& path, ParsedScenario& into,
                                                            int depth) {
  if (depth > kMaxIncludeDepth) return "includes nest too deep at " + path.string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path.string();
  std::string line;
  for (int number = 1;; ++number) {
    const std::string where = path.filename().string() + " line " + std::to_string(number);
    const LineEnd end = nextLine(*in.rdbuf(), line, kMaxScenarioLine);
    if (end == LineEnd::endOfFile) break;
    if (end == LineEnd::tooLong) return where + ": longer than " + std::to_string(kMaxScenarioLine) + " bytes";
    if (end == LineEnd::notText) return where + ": not text (a NUL byte)";
    into.bytes += line.size() + 1;
    if (into.bytes > kMaxScenarioBytes)
      return where + ": the scenario is longer than " + std::to_string(kMaxScenarioBytes >> 20) + " MiB";
    const auto [word, rest] = text::firstWord(text::trimmed(line));
    if (word == "include") {
      const std::string name = text::trimmed(rest);
      if (name.empty()) return path.string() + ": line " + std::to_string(number) + ": include needs a file";
      if (auto error = readScenarioFile(path.parent_path() / name, into, depth + 1)) return error;
    } else if (auto error = parseScenarioLine(line, into)) {
      return where + ": " + *error;
    }
    if (end == LineEnd::last) break;
  }
  return std::nullopt;
}

std::optional<std::string> SkypeSimulator::loadScenarioFile(const std::filesystem::path& path) {
  ParsedScenario parsed;
  if (auto error = readScenarioFile(path, parsed, 0)) return error;
  runScenario(parsed);
  return std::nullopt;
}

}  // namespace skypesim

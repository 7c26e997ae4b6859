// Scenario files that take in others: a line "include <file>" stands for the lines of that file
// (named relative to the including file's folder), so that one world of contacts, groups,
// history and voicemails can serve several scenarios.
#include <cstdlib>
#include <fstream>
#include <vector>

#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

namespace {
constexpr int kMaxIncludeDepth = 8;  // a file that includes itself ends here
}

std::optional<std::string> SkypeSimulator::readScenarioFile(const std::filesystem::path& path, std::string& text,
                                                            std::vector<std::string>& origins, int depth) {
  if (depth > kMaxIncludeDepth) return "includes nest too deep at " + path.string();
  std::ifstream in(path);
  if (!in) return "cannot read " + path.string();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto [word, rest] = text::firstWord(text::trimmed(line));
    if (word != "include") {
      text += line + "\n";
      origins.push_back(path.filename().string() + " line " + std::to_string(number));
      continue;
    }
    const std::string name = text::trimmed(rest);
    if (name.empty()) return path.string() + ": line " + std::to_string(number) + ": include needs a file";
    if (auto error = readScenarioFile(path.parent_path() / name, text, origins, depth + 1)) return error;
  }
  return std::nullopt;
}

std::optional<std::string> SkypeSimulator::loadScenarioFile(const std::filesystem::path& path) {
  std::string text;
  std::vector<std::string> origins;
  if (auto error = readScenarioFile(path, text, origins, 0)) return error;
  auto error = loadScenario(text);
  // "line <n>: why" counts the lines of all files together: name the file and its own line.
  if (error && error->starts_with("line ")) {
    const size_t number = std::strtoul(error->c_str() + 5, nullptr, 10);
    const size_t colon = error->find(':');
    if (number >= 1 && number <= origins.size() && colon != std::string::npos)
      return origins[number - 1] + error->substr(colon);
  }
  return error;
}

}  // namespace skypesim

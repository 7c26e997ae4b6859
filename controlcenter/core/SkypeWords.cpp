#include "controlcenter/core/SkypeWords.h"

namespace kro::skypetext {

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::vector<std::string> words(std::string_view text) { return split(text, " "); }

}  // namespace kro::skypetext

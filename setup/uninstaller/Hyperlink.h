// A text shown as a link: the whole text carries the address, drawn blue and underlined.
#pragma once

#include <string>

namespace uninstaller {

struct Hyperlink {
  std::string text;
  std::string link;  // the address, as an absolute URL string
  bool operator==(const Hyperlink&) const = default;
};

Hyperlink hyperlinkFromString(const std::string& text, const std::string& url);

}  // namespace uninstaller

// Texts between the platform (UTF-8) and the toolkit, and the main bundle's localized texts.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace ui {

inline wxString toWx(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }
inline std::string fromWx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}
inline wxArrayString toWx(const std::vector<std::string>& texts) {
  wxArrayString items;
  for (const auto& text : texts) items.Add(toWx(text));
  return items;
}
// The text of `key` in the main bundle's string table for the user's language.
wxString localized(const std::string& key);

}  // namespace ui

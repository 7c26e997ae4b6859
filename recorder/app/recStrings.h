// The texts of the recorder's message boxes, from the bundle's string tables "Messages" in
// en.lproj and zh-Hant.lproj. The recorder speaks the language of its settings, not the
// system's: "Traditional Chinese" picks zh-Hant, anything else English.
#pragma once

#include <string>

namespace recorder {

// The text of `key` in the table of `language` (the settings' field), else the English one,
// else the key itself. "%@" in the text is replaced by `argument` when one is given.
std::string recLocalizedString(const std::string& key, const std::string& language,
                               const std::string& argument = {});
// Tables are read once per bundle path; tests that move the bundle call this.
void recForgetStringTables();

}  // namespace recorder

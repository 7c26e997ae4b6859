/*
 * Key codes become key names through a list of tables, in which the table number and the code are
 * both plain positions. The constructor fills the list, and translate() only reads it.
 */
#include "controlcenter/core/KROKeyTranslator.h"

namespace kro {

KROKeyTranslator::KROKeyTranslator() { loadTranslationTables(); }

void KROKeyTranslator::loadTranslationTables() {
  // Clearing first lets the tables be loaded again without a second copy landing behind table 0.
  m_TraslationTables.clear();
  // Table 0: position 0 holds no key.
  m_TraslationTables.push_back({"",
                                "KEY_GREENYES",   "KEY_REDNO",      "KEY_SKYPE",       "KEY_MUTEMIC",
                                "KEY_RECORD",     "KEY_STOP",       "KEY_CLEAR",       "KEY_BACKSPACE",
                                "KEY_UP",         "KEY_DOWN",       "KEY_LEFT",        "KEY_RIGHT",
                                "KEY_CENTER",     "KEY_SKYPEOUT",   "KEY_CONTACTLIST", "KEY_0",
                                "KEY_1",          "KEY_2",          "KEY_3",           "KEY_4",
                                "KEY_5",          "KEY_6",          "KEY_7",           "KEY_8",
                                "KEY_9",          "KEY_STAR",       "KEY_PLUS",        "KEY_SHARP",
                                "KEY_VOLUMEUP",   "KEY_VOLUMEDOWN", "KEY_SPEAKERPHONE"});
}

std::optional<std::string> KROKeyTranslator::translate(int32_t code, int32_t tableID) const {
  if (tableID < 0 || size_t(tableID) >= m_TraslationTables.size()) return std::nullopt;
  const auto& table = m_TraslationTables[size_t(tableID)];
  // Position 0 is the placeholder, so code 0 is refused like a negative one. With the 32 entries
  // of table 0, code 1 gives KEY_GREENYES, 31 gives KEY_SPEAKERPHONE and 32 gives nullopt.
  if (code < 1 || size_t(code) >= table.size()) return std::nullopt;
  return table[size_t(code)];
}

}  // namespace kro

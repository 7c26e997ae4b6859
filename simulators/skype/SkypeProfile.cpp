#include "simulators/skype/SkypeProfile.h"

#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

using namespace text;

std::optional<std::string> SkypeProfile::value(const std::string& property) const {
  if (property == "FULLNAME") return m_fullName;
  if (property == "PSTN_BALANCE") return std::to_string(m_balance);
  if (property == "PSTN_BALANCE_CURRENCY") return m_currency;
  return std::nullopt;
}

std::string SkypeProfile::get(const std::string& property) {
  auto v = value(property);
  if (!v) return SkypeSimulator::errorText(SkypeSimulator::kProperty);
  return "PROFILE " + property + " " + *v;
}

bool SkypeProfile::setProperty(const std::string& property, const std::string& v) {
  if (property == "FULLNAME") {
    if (v == m_fullName) return true;
    m_fullName = v;
  } else if (property == "PSTN_BALANCE") {
    auto balance = parseInt64(v);
    if (!balance || *balance < 0) return false;
    if (*balance == m_balance) return true;
    m_balance = *balance;
  } else if (property == "PSTN_BALANCE_CURRENCY") {
    if (!isHandle(v)) return false;
    if (v == m_currency) return true;
    m_currency = v;
  } else {
    return false;
  }
  m_simulator.notify("PROFILE " + property + " " + *value(property));
  return true;
}

std::optional<ParsedAction> SkypeProfile::parseAction(const std::string& word, const std::string& rest) {
  if (word != "PROFILE") return std::nullopt;
  auto [property, v] = firstWord(rest);
  const bool valid = property == "FULLNAME" || (property == "PSTN_BALANCE" && isCount(v)) ||
                     (property == "PSTN_BALANCE_CURRENCY" && isHandle(v));
  if (!valid) return ParsedAction{{}, "expected PROFILE FULLNAME|PSTN_BALANCE|PSTN_BALANCE_CURRENCY <value>"};
  return ParsedAction{[this, property = property, v = v] { setProperty(property, v); }, {}};
}

}  // namespace skypesim

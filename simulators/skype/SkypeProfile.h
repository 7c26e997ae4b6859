// The signed-in user's profile as the simulated client keeps it: the full name and the SkypeOut
// balance ("GET PROFILE PSTN_BALANCE" -> "PROFILE PSTN_BALANCE 1234", in hundredths of the
// currency unit) with its currency ("PROFILE PSTN_BALANCE_CURRENCY EUR"). Set by the scenario or
// a test; a change is notified in the same form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulators/skype/SkypeText.h"

namespace skypesim {

class SkypeSimulator;

class SkypeProfile {
 public:
  explicit SkypeProfile(SkypeSimulator& simulator) : m_simulator(simulator) {}

  std::string get(const std::string& property);  // "GET PROFILE <property>"
  // FULLNAME (any text), PSTN_BALANCE (hundredths, not negative), PSTN_BALANCE_CURRENCY (one word).
  bool setProperty(const std::string& property, const std::string& value);
  // "PROFILE <property> <value>"; nothing when the line is not one.
  std::optional<ParsedAction> parseAction(const std::string& word, const std::string& rest);

  const std::string& fullName() const { return m_fullName; }
  int64_t balance() const { return m_balance; }
  const std::string& currency() const { return m_currency; }

 private:
  std::optional<std::string> value(const std::string& property) const;
  SkypeSimulator& m_simulator;
  std::string m_fullName;
  int64_t m_balance = 0;
  std::string m_currency = "EUR";
};

}  // namespace skypesim

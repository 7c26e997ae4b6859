// The result of a script run: nothing, a boolean or a text.
#pragma once

#include <string>
#include <variant>

namespace scripting {

class Descriptor {
 public:
  enum class Type { Null, Boolean, String };

  Descriptor() = default;
  static Descriptor boolean(bool b) { return Descriptor(Value(b)); }
  static Descriptor string(std::string s) { return Descriptor(Value(std::move(s))); }

  Type type() const { return static_cast<Type>(m_value.index()); }
  // False / empty unless the descriptor holds that type.
  bool booleanValue() const {
    auto b = std::get_if<bool>(&m_value);
    return b && *b;
  }
  std::string stringValue() const {
    auto s = std::get_if<std::string>(&m_value);
    return s ? *s : std::string();
  }

  bool operator==(const Descriptor&) const = default;

 private:
  using Value = std::variant<std::monostate, bool, std::string>;
  explicit Descriptor(Value v) : m_value(std::move(v)) {}
  Value m_value;
};

}  // namespace scripting

// A registry property: number, boolean, string, data, array or dictionary. HID devices carry
// their element descriptions as nested arrays of dictionaries under "Elements".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace iokit {

class Value {
 public:
  using Data = std::vector<uint8_t>;
  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value>;

  Value() = default;
  Value(bool b) : m_v(b) {}
  Value(int i) : m_v(int64_t(i)) {}
  Value(long i) : m_v(int64_t(i)) {}
  Value(long long i) : m_v(int64_t(i)) {}
  Value(unsigned u) : m_v(int64_t(u)) {}
  Value(unsigned long u) : m_v(int64_t(u)) {}
  Value(unsigned long long u) : m_v(int64_t(u)) {}
  Value(double d) : m_v(d) {}
  Value(const char* s) : m_v(std::string(s)) {}
  Value(std::string s) : m_v(std::move(s)) {}
  Value(Data d) : m_v(std::move(d)) {}
  Value(Array a) : m_v(std::move(a)) {}
  Value(Dictionary d) : m_v(std::move(d)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
  bool isBool() const { return std::holds_alternative<bool>(m_v); }
  bool isNumber() const { return std::holds_alternative<int64_t>(m_v) || std::holds_alternative<double>(m_v); }
  bool isString() const { return std::holds_alternative<std::string>(m_v); }
  bool isData() const { return std::holds_alternative<Data>(m_v); }
  bool isArray() const { return std::holds_alternative<Array>(m_v); }
  bool isDictionary() const { return std::holds_alternative<Dictionary>(m_v); }

  // Numbers and booleans convert into each other; anything else gives the fallback.
  int64_t toInt(int64_t fallback = 0) const;
  double toDouble(double fallback = 0.0) const;
  bool toBool(bool fallback = false) const;

  // Empty when the value is of another kind.
  const std::string& string() const;
  const Data& data() const;
  const Array& array() const;
  const Dictionary& dictionary() const;

  // A dictionary's entry, or null when this is no dictionary or lacks the key.
  const Value* find(const std::string& key) const;

  // Numbers are equal by value whatever their representation; other kinds are equal by kind and content.
  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Data, Array, Dictionary> m_v;
};

}  // namespace iokit

// A property-list value: what preference domains, Info.plist files, notification user info
// and login items are made of. Reading is lenient: asking for the wrong type, a missing key or
// an index past the end gives 0, false or an empty value, never an exception, so callers can
// read settings written by older versions or by hand without checking every step.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace foundation {

class Value;
using Dictionary = std::map<std::string, Value>;
using Array = std::vector<Value>;
using Data = std::vector<uint8_t>;

// A point in time as property lists store it (second resolution and better).
struct Date {
  std::chrono::system_clock::time_point time;
  bool operator==(const Date&) const = default;
};

class Value {
 public:
  enum class Type { Null, Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

  Value() = default;
  Value(bool b) : m_value(b) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Value(T i) : m_value(static_cast<int64_t>(i)) {}
  Value(double d) : m_value(d) {}
  Value(float f) : m_value(static_cast<double>(f)) {}
  Value(const char* s) : m_value(std::string(s ? s : "")) {}
  Value(std::string s) : m_value(std::move(s)) {}
  Value(Data d) : m_value(std::move(d)) {}
  Value(Date d) : m_value(d) {}
  Value(Array a) : m_value(std::move(a)) {}
  Value(Dictionary d) : m_value(std::move(d)) {}

  Type type() const { return static_cast<Type>(m_value.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBoolean() const { return type() == Type::Boolean; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isNumber() const { return isBoolean() || isInteger() || isReal(); }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }

  // Numbers convert among themselves (a stored 1 reads as true, a stored true as 1), as the
  // number objects of preference files do; every other type reads as 0 / false.
  bool boolValue() const;
  int64_t integerValue() const;
  double doubleValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  // Empty unless the value has that type. On a temporary value (what a getter returned) they
  // give a copy, so `for (auto& v : defaults.objectForKey("k").arrayValue())` stays valid.
  const std::string& stringValue() const&;
  const Data& dataValue() const&;
  const Array& arrayValue() const&;
  const Dictionary& dictionaryValue() const&;
  std::string stringValue() && { return std::string(stringValue()); }
  Data dataValue() && { return Data(dataValue()); }
  Array arrayValue() && { return Array(arrayValue()); }
  Dictionary dictionaryValue() && { return Dictionary(dictionaryValue()); }
  Date dateValue() const;  // the epoch unless a date

  // Lookups: a null value when this is not a dictionary / array or the entry is missing.
  const Value& operator[](const std::string& key) const&;
  const Value& operator[](const char* key) const& { return (*this)[std::string(key)]; }
  const Value& at(size_t index) const&;
  Value operator[](const std::string& key) && { return Value((*this)[key]); }
  Value operator[](const char* key) && { return Value((*this)[std::string(key)]); }
  Value at(size_t index) && { return Value(at(index)); }
  bool contains(const std::string& key) const;
  size_t count() const;  // entries of a dictionary or array, 0 otherwise

  // Mutable access for building values in place; nullptr when the type differs.
  Dictionary* dictionary() { return std::get_if<Dictionary>(&m_value); }
  Array* array() { return std::get_if<Array>(&m_value); }

  bool operator==(const Value& other) const { return m_value == other.m_value; }

  // A readable one-line form for logs and test failures ({"a" = 1; "b" = ("x");}).
  std::string description() const;

  static const Value& null();

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dictionary> m_value;
};

}  // namespace foundation

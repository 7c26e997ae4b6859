/*
 * Reads a variant property value as the type the caller asks for, without throwing on a mismatch.
 * The numeric readers convert between integers, doubles and booleans and otherwise return the
 * fallback; the reference getters hand out a static empty object, which outlives the call.
 */
#include "platform/iokit/Value.h"

namespace iokit {

int64_t Value::toInt(int64_t fallback) const {
  if (auto* i = std::get_if<int64_t>(&m_v)) return *i;
  // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
  if (auto* d = std::get_if<double>(&m_v)) return static_cast<int64_t>(*d);
  if (auto* b = std::get_if<bool>(&m_v)) return *b ? 1 : 0;
  return fallback;
}

double Value::toDouble(double fallback) const {
  if (auto* d = std::get_if<double>(&m_v)) return *d;
  if (auto* i = std::get_if<int64_t>(&m_v)) return static_cast<double>(*i);
  if (auto* b = std::get_if<bool>(&m_v)) return *b ? 1.0 : 0.0;
  return fallback;
}

bool Value::toBool(bool fallback) const {
  if (auto* b = std::get_if<bool>(&m_v)) return *b;
  // 0.5 is true here, although toInt() makes it 0.
  if (isNumber()) return toDouble() != 0.0;
  return fallback;
}

const std::string& Value::string() const {
  static const std::string empty;
  auto* s = std::get_if<std::string>(&m_v);
  return s ? *s : empty;
}

const Value::Data& Value::data() const {
  static const Data empty;
  auto* d = std::get_if<Data>(&m_v);
  return d ? *d : empty;
}

const Value::Array& Value::array() const {
  static const Array empty;
  auto* a = std::get_if<Array>(&m_v);
  return a ? *a : empty;
}

const Value::Dictionary& Value::dictionary() const {
  static const Dictionary empty;
  auto* d = std::get_if<Dictionary>(&m_v);
  return d ? *d : empty;
}

const Value* Value::find(const std::string& key) const {
  auto* d = std::get_if<Dictionary>(&m_v);
  if (!d) return nullptr;
  auto it = d->find(key);
  return it == d->end() ? nullptr : &it->second;
}

bool Value::operator==(const Value& other) const {
  if (isNumber() && other.isNumber()) {
    auto* a = std::get_if<int64_t>(&m_v);
    auto* b = std::get_if<int64_t>(&other.m_v);
    // Integers are compared as such, since above 2^53 a double cannot tell neighbours apart. A
    // mixed pair goes through double, so 1 equals 1.0.
    if (a && b) return *a == *b;
    return toDouble() == other.toDouble();
  }
  return m_v == other.m_v;
}

}  // namespace iokit

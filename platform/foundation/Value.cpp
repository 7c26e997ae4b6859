#include "platform/foundation/Value.h"

#include <cstdio>

namespace foundation {

namespace {
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const Value kNull;

void quote(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void describe(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: out += "null"; break;
    case Value::Type::Boolean: out += v.boolValue() ? "YES" : "NO"; break;
    case Value::Type::Integer: out += std::to_string(v.integerValue()); break;
    case Value::Type::Real: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", v.doubleValue());
      out += buf;
      break;
    }
    case Value::Type::String: quote(out, v.stringValue()); break;
    case Value::Type::Data: out += "<" + std::to_string(v.dataValue().size()) + " bytes>"; break;
    case Value::Type::Date:
      out += "@" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                      v.dateValue().time.time_since_epoch()).count());
      break;
    case Value::Type::Array: {
      out += '(';
      bool first = true;
      for (const Value& item : v.arrayValue()) {
        if (!first) out += ", ";
        first = false;
        describe(out, item);
      }
      out += ')';
      break;
    }
    case Value::Type::Dictionary:
      out += '{';
      for (const auto& [key, item] : v.dictionaryValue()) {
        quote(out, key);
        out += " = ";
        describe(out, item);
        out += "; ";
      }
      if (v.count()) out.pop_back();
      out += '}';
      break;
  }
}
}  // namespace

const Value& Value::null() { return kNull; }

bool Value::boolValue() const {
  if (auto b = std::get_if<bool>(&m_value)) return *b;
  if (auto i = std::get_if<int64_t>(&m_value)) return *i != 0;
  if (auto d = std::get_if<double>(&m_value)) return *d != 0.0;
  return false;
}

int64_t Value::integerValue() const {
  if (auto i = std::get_if<int64_t>(&m_value)) return *i;
  if (auto b = std::get_if<bool>(&m_value)) return *b ? 1 : 0;
  if (auto d = std::get_if<double>(&m_value)) {
    // Out-of-range or NaN conversions are undefined behaviour: clamp instead.
    if (!(*d == *d)) return 0;
    if (*d >= 9.2233720368547758e18) return INT64_MAX;
    if (*d <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(*d);
  }
  return 0;
}

double Value::doubleValue() const {
  if (auto d = std::get_if<double>(&m_value)) return *d;
  if (auto i = std::get_if<int64_t>(&m_value)) return static_cast<double>(*i);
  if (auto b = std::get_if<bool>(&m_value)) return *b ? 1.0 : 0.0;
  return 0.0;
}

const std::string& Value::stringValue() const& {
  auto s = std::get_if<std::string>(&m_value);
  return s ? *s : kEmptyString;
}

const Data& Value::dataValue() const& {
  auto d = std::get_if<Data>(&m_value);
  return d ? *d : kEmptyData;
}

Date Value::dateValue() const {
  auto d = std::get_if<Date>(&m_value);
  return d ? *d : Date{};
}

const Array& Value::arrayValue() const& {
  auto a = std::get_if<Array>(&m_value);
  return a ? *a : kEmptyArray;
}

const Dictionary& Value::dictionaryValue() const& {
  auto d = std::get_if<Dictionary>(&m_value);
  return d ? *d : kEmptyDictionary;
}

const Value& Value::operator[](const std::string& key) const& {
  auto d = std::get_if<Dictionary>(&m_value);
  if (!d) return kNull;
  auto it = d->find(key);
  return it == d->end() ? kNull : it->second;
}

const Value& Value::at(size_t index) const& {
  auto a = std::get_if<Array>(&m_value);
  return a && index < a->size() ? (*a)[index] : kNull;
}

bool Value::contains(const std::string& key) const {
  auto d = std::get_if<Dictionary>(&m_value);
  return d && d->count(key);
}

size_t Value::count() const {
  if (auto d = std::get_if<Dictionary>(&m_value)) return d->size();
  if (auto a = std::get_if<Array>(&m_value)) return a->size();
  return 0;
}

std::string Value::description() const {
  std::string out;
  describe(out, *this);
  return out;
}

}  // namespace foundation

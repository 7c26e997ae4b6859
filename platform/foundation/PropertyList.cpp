#include "platform/foundation/PropertyList.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyListLimits.h"
#include "platform/foundation/RegularFile.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

namespace foundation {

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr int64_t kReferenceDateOffset = 978307200;

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::string takeString(char* s) {
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

Value fromNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      // libplist keeps integers in 64 bits and writes them back signed, so a stored -1 comes
      // back as 2^64-1 here: the two's complement cast restores it.
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      // A stored text ends at its first NUL byte, as the writer stores it. (libplist's own
      // copying accessor aborts on a text with a NUL byte inside.)
      uint64_t length = 0;
      const char* p = plist_get_string_ptr(node, &length);
      return Value(p ? std::string(p, strnlen(p, length)) : std::string());
    }
    case PLIST_KEY: {
      char* s = nullptr;
      plist_get_key_val(node, &s);
      return Value(takeString(s));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      return Value(Data(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + length));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      auto since1970 = std::chrono::seconds(int64_t(sec) + kReferenceDateOffset) + std::chrono::microseconds(usec);
      return Value(Date{std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970))});
    }
    case PLIST_ARRAY: {
      Array a;
      uint32_t n = plist_array_get_size(node);
      a.reserve(n);
      for (uint32_t i = 0; i < n; ++i) a.push_back(fromNode(plist_array_get_item(node, i)));
      return Value(std::move(a));
    }
    case PLIST_DICT: {
      Dictionary d;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        d[takeString(key)] = fromNode(item);
      }
      std::free(it);
      return Value(std::move(d));
    }
    case PLIST_UID: {
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_NONE:
      break;
  }
  return Value();
}

// nullptr for a null value (left out by the caller).
plist_t toNode(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Boolean: return plist_new_bool(v.boolValue());
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.integerValue()));
    case Value::Type::Real: return plist_new_real(v.doubleValue());
    case Value::Type::String: return plist_new_string(v.stringValue().c_str());
    case Value::Type::Data: {
      const Data& d = v.dataValue();
      return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::Date: {
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(v.dateValue().time.time_since_epoch()).count() -
                kReferenceDateOffset * 1000000;
      int64_t sec = us / 1000000, usec = us % 1000000;
      if (usec < 0) {
        usec += 1000000;
        sec -= 1;
      }
      // The file format keeps 32-bit seconds; clamp rather than wrap around.
      sec = std::clamp<int64_t>(sec, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
    }
    case Value::Type::Array: {
      plist_t a = plist_new_array();
      for (const Value& item : v.arrayValue())
        if (plist_t n = toNode(item)) plist_array_append_item(a, n);
      return a;
    }
    case Value::Type::Dictionary: {
      plist_t d = plist_new_dict();
      for (const auto& [key, item] : v.dictionaryValue())
        if (plist_t n = toNode(item)) plist_dict_set_item(d, key.c_str(), n);
      return d;
    }
  }
  return nullptr;
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::optional<Value> PropertyList::parse(const std::string& bytes, std::string* error) {
  if (bytes.empty()) {
    setError(error, "empty property list");
    return std::nullopt;
  }
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    setError(error, "property list too large");
    return std::nullopt;
  }
  const bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const bool xml = !binary && (bytes.find("<plist") != std::string::npos || bytes.rfind("<?xml", 0) == 0);
  if (binary || xml) {
    if (auto refused = propertyListLimitsExceeded(bytes, binary)) {
      setError(error, *refused);
      return std::nullopt;
    }
  }
  plist_t root = nullptr;
  if (binary) {
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  } else if (xml) {
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  }
  PlistPtr owner(root);
  if (!root) {
    setError(error, "not a property list (neither valid XML nor binary)");
    return std::nullopt;
  }
  return fromNode(root);
}

std::optional<Value> PropertyList::read(const std::filesystem::path& path, std::string* error) {
  std::string bytes;
  int failure = 0;
  const FileRead result = readRegularFile(path, kPropertyListMaxBytes, bytes, &failure);
  // A read that fails part way ends the bytes there, as a stream's reading does.
  const bool partlyRead = result == FileRead::Failed && !bytes.empty();
  if (result != FileRead::Read && !partlyRead) {
    setError(error, path.string() + ": " + describeFileRead(result, failure, kPropertyListMaxBytes));
    return std::nullopt;
  }
  std::string parseError;
  auto value = parse(bytes, &parseError);
  if (!value) setError(error, path.string() + ": " + parseError);
  return value;
}

std::string PropertyList::toXML(const Value& value) {
  PlistPtr root(toNode(value));
  if (!root) return {};
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
  std::string out(xml ? xml : "", xml ? length : 0);
  plist_to_xml_free(xml);
  return out;
}

bool PropertyList::write(const std::filesystem::path& path, const Value& value, std::string* error) {
  if (value.isNull()) {
    setError(error, path.string() + ": a null value cannot be stored");
    return false;
  }
  return writeFileAtomically(path, toXML(value), error);
}

}  // namespace foundation

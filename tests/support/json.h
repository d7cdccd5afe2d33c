// The tests' JSON: nlohmann's strict parser (RFC 8259: no trailing commas,
// no control characters in strings, valid UTF-8, \u escapes decoded), its
// value seen as a small tree that a test takes apart.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string literal;  // a number as written, for a whole number past a double's precision
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  /// The member `key`, or a null value when there is none.
  const JsonValue& operator[](const std::string& key) const;
  bool Has(const std::string& key) const { return members.count(key) != 0; }
};

/// Parses `text` whole into `value`; false, with `error` saying where, when
/// it is not one well-formed JSON value.
bool ParseJson(const std::string& text, JsonValue& value, std::string& error);

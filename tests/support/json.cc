#include "tests/support/json.h"

#include <nlohmann/json.hpp>

namespace {

// Deeper than this a text is refused: the view is made by recursion, and a
// report handed in by mistake may be anything.
constexpr int kDeepest = 200;

// The tests' view of a value nlohmann's parser made: a number keeps its
// text, so that a seed of 64 bits is read whole.
JsonValue Viewed(const nlohmann::json& parsed) {
  JsonValue value;
  switch (parsed.type()) {
    case nlohmann::json::value_t::boolean:
      value.kind = JsonValue::Kind::kBool;
      value.boolean = parsed.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      value.kind = JsonValue::Kind::kNumber;
      value.number = parsed.get<double>();
      value.literal = parsed.dump();
      break;
    case nlohmann::json::value_t::string:
      value.kind = JsonValue::Kind::kString;
      value.text = parsed.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      value.kind = JsonValue::Kind::kArray;
      for (const nlohmann::json& item : parsed) value.items.push_back(Viewed(item));
      break;
    case nlohmann::json::value_t::object:
      value.kind = JsonValue::Kind::kObject;
      for (const auto& [key, member] : parsed.items()) value.members[key] = Viewed(member);
      break;
    default:
      break;
  }
  return value;
}

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // One shared null value, alive until the program ends, lets a chain like v["a"]["b"] pass
  // through absent members without a check at each step.
  static const JsonValue none;
  const auto found = members.find(key);
  return found == members.end() ? none : found->second;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string& error) {
  bool tooDeep = false;
  const auto depth = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    tooDeep = tooDeep || depth > kDeepest;
    return !tooDeep;
  };
  try {
    const nlohmann::json parsed = nlohmann::json::parse(text, depth);
    if (!tooDeep) {
      value = Viewed(parsed);
      return true;
    }
  } catch (const nlohmann::json::exception& failure) {
    // What the parser says, without its own exception's name.
    const std::string said = failure.what();
    const size_t named = said.find("] ");
    error = named == std::string::npos ? said : said.substr(named + 2);
  }
  if (tooDeep) error = "nested deeper than " + std::to_string(kDeepest);
  return false;
}

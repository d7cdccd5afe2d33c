#include "tests/support/json.h"

#include <cstdlib>

namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  bool Document(JsonValue& value, std::string& error) {
    const bool ok = Value(value) && (Space(), at_ == text_.size());
    if (!ok)
      error = "at byte " + std::to_string(at_) + ": " + (why_.empty() ? "trailing text" : why_);
    return ok;
  }

 private:
  bool Fail(const char* why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Literal(const char* word) {
    const std::string expected(word);
    if (text_.compare(at_, expected.size(), expected) != 0) return Fail("unknown word");
    at_ += expected.size();
    return true;
  }
  bool Value(JsonValue& value) {
    Space();
    if (at_ >= text_.size()) return Fail("end of text");
    const char c = text_[at_];
    if (c == '{') return Object(value);
    if (c == '[') return Array(value);
    if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      return String(value.text);
    }
    if (c == 't' || c == 'f') {
      value.kind = JsonValue::Kind::kBool;
      value.boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return Literal("null");
    return Number(value);
  }
  bool Number(JsonValue& value) {
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    value.number = std::strtod(start, &end);
    if (end == start || *start == '+' || *start == '.') return Fail("not a value");
    value.kind = JsonValue::Kind::kNumber;
    value.literal.assign(start, static_cast<size_t>(end - start));
    at_ += static_cast<size_t>(end - start);
    return true;
  }
  bool Hex(unsigned& code) {
    if (at_ + 4 > text_.size()) return Fail("short \\u escape");
    code = static_cast<unsigned>(std::strtoul(text_.substr(at_, 4).c_str(), nullptr, 16));
    at_ += 4;
    return true;
  }
  static void Append(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // The length of the well-formed UTF-8 character at `at_`, or 0.
  size_t Utf8() const {
    const auto b = [&](size_t i) {
      return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0u;
    };
    const unsigned lead = b(at_);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead >= 0xF5) length = 0;
    for (size_t i = 1; i < length; ++i) {
      if ((b(at_ + i) & 0xC0) != 0x80) return 0;
    }
    if (length == 3 && ((lead == 0xE0 && b(at_ + 1) < 0xA0) || (lead == 0xED && b(at_ + 1) > 0x9F)))
      return 0;
    if (length == 4 && ((lead == 0xF0 && b(at_ + 1) < 0x90) || (lead == 0xF4 && b(at_ + 1) > 0x8F)))
      return 0;
    return length;
  }
  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return Fail("a control character in a string");
      if (c == '\\') {
        if (++at_ >= text_.size()) return Fail("end in an escape");
        const char e = text_[at_++];
        const char* simple = "\"\\/bfnrt";
        const char* meaning = "\"\\/\b\f\n\r\t";
        bool found = false;
        for (int i = 0; simple[i] != '\0'; ++i) {
          if (e == simple[i]) {
            out += meaning[i];
            found = true;
          }
        }
        if (found) continue;
        if (e != 'u') return Fail("an unknown escape");
        unsigned code = 0;
        if (!Hex(code)) return false;
        if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
          at_ += 2;
          unsigned low = 0;
          if (!Hex(low)) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        Append(out, code);
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      const size_t length = Utf8();
      if (length == 0) return Fail("invalid UTF-8");
      out.append(text_, at_, length);
      at_ += length;
    }
    return Fail("an unterminated string");
  }
  // Deeper than any file the tests read: past it, a hostile text would
  // take the stack.
  static constexpr int kMaxDepth = 200;
  struct Nested {
    explicit Nested(int& depth) : depth_(depth) { ++depth_; }
    ~Nested() { --depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    int& depth_;
  };
  bool Array(JsonValue& value) {
    const Nested nested(depth_);
    if (depth_ > kMaxDepth) return Fail("nested too deep");
    value.kind = JsonValue::Kind::kArray;
    ++at_;
    Space();
    if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
    for (;;) {
      JsonValue item;
      if (!Value(item)) return false;
      value.items.push_back(std::move(item));
      Space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
      return Fail("expected , or ]");
    }
  }
  bool Object(JsonValue& value) {
    const Nested nested(depth_);
    if (depth_ > kMaxDepth) return Fail("nested too deep");
    value.kind = JsonValue::Kind::kObject;
    ++at_;
    Space();
    if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
    for (;;) {
      Space();
      if (at_ >= text_.size() || text_[at_] != '"') return Fail("expected a key");
      std::string key;
      if (!String(key)) return false;
      Space();
      if (at_ >= text_.size() || text_[at_] != ':') return Fail("expected :");
      ++at_;
      JsonValue member;
      if (!Value(member)) return false;
      value.members[key] = std::move(member);
      Space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
      return Fail("expected , or }");
    }
  }

  const std::string& text_;
  size_t at_ = 0;
  int depth_ = 0;
  std::string why_;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue none;
  const auto found = members.find(key);
  return found == members.end() ? none : found->second;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string& error) {
  return Parser(text).Document(value, error);
}

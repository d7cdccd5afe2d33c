// What a check made of a text, kept with the text whole: a text equal to
// one kept byte for byte makes the same again, and is not read again. A
// sweep's seeds give the same transcripts, files and inputs many times
// over; a text not seen before is read as ever, and kept, up to a bound
// (past it, the last one kept gives its place).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename Made, std::size_t kMostKept = 256>
class KnownTexts {
 public:
  /// What `make()` makes of `text`: the one kept for an equal text, else
  /// made now and kept. Valid until the next text not seen before.
  template <typename Make>
  const Made& Of(std::string_view text, Make make) {
    for (const auto& kept : kept_) {
      if (kept.first == text) return kept.second;
    }
    if (kept_.size() == kMostKept) kept_.pop_back();
    kept_.emplace_back(text, make());
    return kept_.back().second;
  }

 private:
  std::vector<std::pair<std::string, Made>> kept_;
};

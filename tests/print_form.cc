/*
 * Cuts prints into lines and judges them against expected text: the check of a partial print rests
 * on the line splitter and the stamp shape, and the builder of a whole print uses the same
 * splitter.
 */
#include "tests/print_form.h"

#include <cctype>

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool IsPageStamp(const std::string& line) {
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  if (line.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

bool IsPrefixAtLineBoundary(const std::string& output, const std::string& expected) {
  // An empty output passes, being a cut before the first line; text with no newline at its end
  // fails even when its bytes match.
  if (!output.empty() && output.back() != '\n') return false;
  const std::vector<std::string> got = SplitLines(output);
  const std::vector<std::string> want = SplitLines(expected);
  if (got.size() > want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    const bool same = IsPageStamp(want[i]) ? IsPageStamp(got[i]) : got[i] == want[i];
    if (!same) return false;
  }
  return true;
}

std::string FullPrint(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  std::string print;
  for (size_t i = 0; i < lines.size(); ++i) {
    print += lines[i].substr(0, 30) + "\n";
    if ((i + 1) % 10 == 0 || i + 1 == lines.size()) print += "2026-01-01 00:00:00\n";
  }
  return print;
}

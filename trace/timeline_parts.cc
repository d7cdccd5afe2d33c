// The picture's SVG elements and the widths of its texts.
#include "trace/timeline_parts.h"

#include <algorithm>
#include <cstdio>

#include "platform/encoding.h"
#include "trace/escape.h"

namespace trace {
namespace timeline {
namespace {

// Colours for jobs, by file: distinct, and dark enough for white text.
constexpr const char* kJobColours[] = {"#3b7dd8", "#d8843b", "#3ba55c", "#9b59b6",
                                       "#c0392b", "#16a085", "#7f8c8d", "#b7950b"};

}  // namespace

std::string Number(double value) {
  char text[32];
  // Rounds to a tenth, so 12.34 is written "12.3"; the buffer's size bounds what is written.
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// `style` goes into the tag as it stands, so it must be whole attributes, already quoted. A
// negative width becomes 0, as SVG allows none; the height is not clamped.
std::string Rect(double x, double y, double w, double h, const std::string& style) {
  return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
         Number(std::max(w, 0.0)) + "\" height=\"" + Number(h) + "\" " + style + "/>\n";
}

std::string Text(double x, double y, const std::string& text, const std::string& style) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + XmlText(text) +
         "</text>\n";
}

std::string Path(const std::string& d, const char* style) {
  return "<path d=\"" + d + "\" " + style + "/>";
}
std::string At(double x, double y) { return Number(x) + " " + Number(y); }

double Cells(const std::string& text) {
  return static_cast<double>(platform::DisplayColumns(text));
}

std::string Fitted(const std::string& text, double cells) {
  if (Cells(text) <= cells) return text;
  std::string cut;
  for (size_t i = 0; i < text.size();) {
    const size_t length = platform::Utf8Length(static_cast<unsigned char>(text[i]));
    // Whole UTF-8 characters are added, never part of one, and a cell is kept for the ellipsis:
    // "abcdefg" in 5 cells keeps "abcd" and then the ellipsis.
    if (Cells(cut + text.substr(i, length)) > cells - 1) break;
    cut += text.substr(i, length);
    i += length;
  }
  return cut + "\xE2\x80\xA6";
}

const char* JobColour(const std::string& file, std::map<std::string, int>& colours) {
  auto found = colours.find(file);
  if (found == colours.end()) {
    // The map's size before the insertion is the file's index: 0, 1, 2 and on. Erasing entries
    // would hand out an index twice.
    found = colours.emplace(file, static_cast<int>(colours.size())).first;
  }
  // Past eight files the colours repeat: index 8 takes colour 0 again.
  return kJobColours[found->second % (sizeof kJobColours / sizeof kJobColours[0])];
}

const char* FirstJobColour() { return kJobColours[0]; }

}  // namespace timeline
}  // namespace trace

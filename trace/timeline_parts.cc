// The picture's SVG elements and the widths of its texts.
#include "trace/timeline_parts.h"

#include <algorithm>
#include <cstdio>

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
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A negative width is drawn as 0, since SVG does not allow one. `style` is pasted in as ready-made
// attributes, unescaped.
std::string Rect(double x, double y, double w, double h, const std::string& style) {
  return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
         Number(std::max(w, 0.0)) + "\" height=\"" + Number(h) + "\" " + style + "/>\n";
}

std::string Text(double x, double y, const std::string& text, const std::string& style) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + XmlText(text) +
         "</text>\n";
}

// Unlike Rect and Text, this ends without a newline.
std::string Path(const std::string& d, const char* style) {
  return "<path d=\"" + d + "\" " + style + "/>";
}
std::string At(double x, double y) { return Number(x) + " " + Number(y); }

double Cells(const std::string& text) {
  double cells = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask drops the lead byte's length bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For EA B0 80, 0xEA gives 0xA, then 0x2B0, then 0xAC00, a Hangul syllable that counts
    // as two cells.
    unsigned long code = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
    // The bound on `i + k` keeps a character cut off at the end of the text from being read past
    // it.
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
    cells += wide ? 2 : 1;
    i += static_cast<size_t>(length);
  }
  return cells;
}

std::string Fitted(const std::string& text, double cells) {
  if (Cells(text) <= cells) return text;
  std::string cut;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Whole UTF-8 characters are taken, by the same length rule as in Cells, so a cut never splits
    // one.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // One cell is kept for the ellipsis: "abcdef" in 4 cells becomes "abc" and the ellipsis. Below
    // 1 cell, only the ellipsis is left.
    if (Cells(cut + text.substr(i, length)) > cells - 1) break;
    cut += text.substr(i, length);
    i += length;
  }
  return cut + "\xE2\x80\xA6";
}

const char* JobColour(const std::string& file, std::map<std::string, int>& colours) {
  auto found = colours.find(file);
  if (found == colours.end()) {
    // The size is read before the insertion, so the first file gets 0, the next 1. Callers must
    // share one map for a file to keep its colour.
    found = colours.emplace(file, static_cast<int>(colours.size())).first;
  }
  // Past eight files the colours repeat: the ninth, numbered 8, takes colour 0 again.
  return kJobColours[found->second % (sizeof kJobColours / sizeof kJobColours[0])];
}

const char* FirstJobColour() { return kJobColours[0]; }

}  // namespace timeline
}  // namespace trace

// The parts of the timeline's picture and what they share: its layout,
// its SVG elements, its texts' widths. Only trace/timeline*.cc include this.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "trace/recorder.h"

namespace trace {
namespace timeline {

constexpr double kWidth = 1200;
constexpr double kLegendRow = 26;  // a row of the legend, its margin below included
constexpr double kLeft = 150;      // lane labels
constexpr double kRight = 24;
constexpr double kPlot = kWidth - kLeft - kRight;
constexpr double kTop = 56;
constexpr double kLane = 30;
constexpr double kQueueHeight = 60;
constexpr double kSupplyHeight = 50;  // each of paper and ink
// The widths a character cell takes in the picture's small text.
constexpr double kCell = 6.2;

/// Where the lanes are drawn: the stretch of the run they cover (the whole
/// run, or the printing zoomed), and their top.
struct Layout {
  long long start = 0;  // microseconds
  long long end = 1;
  double top = kTop;
  bool zoomed = false;  // a part of the run: what lies past its edges is cut there
  bool Covers(long long ts) const { return ts >= start && ts <= end; }
  double X(long long ts) const {
    const long long at = std::min(std::max(ts, start), end);
    return kLeft + kPlot * static_cast<double>(at - start) / static_cast<double>(end - start);
  }
};

/// A part of the picture drawn from `top` down: its elements, and where it
/// ends.
struct Part {
  std::string svg;
  double bottom;
};

/// A coordinate as the picture writes it: one decimal.
std::string Number(double value);
std::string Rect(double x, double y, double w, double h, const std::string& style);
/// `text` escaped for XML.
std::string Text(double x, double y, const std::string& text, const std::string& style);
std::string Path(const std::string& d, const char* style);
/// "x y", a point of a path.
std::string At(double x, double y);

/// How wide `text` is drawn, in character cells: a character of East Asian
/// width (Hangul, CJK, full-width forms) takes two.
double Cells(const std::string& text);
/// `text` cut to `cells` character cells, an ellipsis where it was cut.
std::string Fitted(const std::string& text, double cells);

/// The colour of the jobs of `file`, given in turn as files come
/// (`colours` keeps which); the first one given, for a legend.
const char* JobColour(const std::string& file, std::map<std::string, int>& colours);
const char* FirstJobColour();

/// A lane for each of the recording's threads, with its spans and labels.
std::string Lanes(const Recording& recording, const Layout& layout,
                  std::map<std::string, int>& colours);
/// The instants' marks over the lanes; a stop raised or a fault marked
/// down to `lanesBottom` too.
std::string Instants(const Recording& recording, const Layout& layout, double lanesBottom);
/// The arrows from each request to the job that printed it.
std::string Flows(const Recording& recording, const Layout& layout);
/// The key of what the lanes draw, in rows from `top`.
Part Legend(const Recording& recording, double top);

}  // namespace timeline
}  // namespace trace

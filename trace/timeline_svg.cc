#include "trace/timeline_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "service/job_queue.h"
#include "trace/escape.h"
#include "trace/timeline_events.h"
#include "trace/timeline_parts.h"

namespace trace {
namespace {

using timeline::kLane;
using timeline::kLeft;
using timeline::kPlot;
using timeline::kQueueHeight;
using timeline::kSupplyHeight;
using timeline::kTop;
using timeline::kWidth;
using timeline::Layout;
using timeline::Number;
using timeline::Part;
using timeline::Rect;
using timeline::Text;

// The printing is zoomed apart when the run is this many times longer.
constexpr long long kZoomShare = 5;

struct Series {
  std::vector<std::pair<long long, double>> points;
  double low = 0;
  double high = 0;
};

Series CounterSeries(const Recording& recording, Level level) {
  Series series;
  for (const Event& event : recording.events) {
    if (event.phase != 'C' || event.level != level || event.numbers.empty()) continue;
    const double value = event.numbers.front().second;
    if (series.points.empty()) {
      series.low = value;
      series.high = value;
    }
    series.low = std::min(series.low, value);
    series.high = std::max(series.high, value);
    series.points.emplace_back(event.ts, value);
  }
  return series;
}

// A step line of `series` in a band from `top`, `height` high, between `low`
// and `high`.
std::string Steps(const Series& series, const Layout& layout, double top, double height, double low,
                  double high, const char* colour) {
  if (series.points.empty()) return "";
  const auto y = [&](double value) {
    const double span = high - low;
    const double share = span > 0 ? (value - low) / span : 0.5;
    return top + height - share * height;
  };
  // More changes than the plot has columns: each column's lowest and highest
  // level as one band, which a step line would fill solid.
  if (series.points.size() > static_cast<std::size_t>(kPlot)) {
    // Each column's range takes in the step from the level before it.
    std::map<int, SampleRange> columns;
    double previous = series.points.front().second;
    for (std::size_t i = 0; i < series.points.size(); ++i) {
      const auto& [ts, value] = series.points[i];
      SampleRange& range = columns[static_cast<int>(layout.X(ts))];
      range.Add(i, previous);
      range.Add(i, value);
      previous = value;
    }
    // The highest levels left to right, then the lowest back.
    std::string outline;
    for (const auto& [column, range] : columns) {
      outline += Number(column) + "," + Number(y(range.highest)) + " ";
    }
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
      outline += Number(it->first) + "," + Number(y(it->second.lowest)) + " ";
    }
    return "<polygon fill=\"" + std::string(colour) + "\" fill-opacity=\"0.35\" stroke=\"" +
           colour + "\" stroke-width=\"0.8\" points=\"" + outline +
           "\"><title>each column: its lowest and highest level</title></polygon>\n";
  }
  std::string points;
  double previous = series.points.front().second;
  points += Number(layout.X(0)) + "," + Number(y(previous)) + " ";
  for (const auto& [ts, value] : series.points) {
    points += Number(layout.X(ts)) + "," + Number(y(previous)) + " ";
    points += Number(layout.X(ts)) + "," + Number(y(value)) + " ";
    previous = value;
  }
  points += Number(layout.X(layout.end)) + "," + Number(y(previous));
  return "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
         "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
}

// The level of `series` at `ts`: its last sample then.
double LevelAt(const Series& series, long long ts) {
  double level = series.points.empty() ? 0 : series.points.front().second;
  for (const auto& [at, value] : series.points) {
    if (at > ts) break;
    level = value;
  }
  return level;
}

// When the supply first fell short of a job: the first job refused for
// want of it, as the level then shows (a job needs a sheet a page, and its
// ink); -1 when none was.
long long FirstShortOf(const Recording& recording, const Series& series, Level level) {
  if (series.points.empty()) return -1;
  for (const Event& event : recording.events) {
    if (event.phase != 'X' || event.kind != Kind::kJob || event.jobEnd != JobEnd::kShortOfSupply)
      continue;
    const char* need = level == Level::kPaper ? "pages" : "ink";
    for (const auto& [key, value] : event.numbers) {
      if (key == need && LevelAt(series, event.ts) < value) return event.ts;
    }
  }
  return -1;
}

// The moment the supply fell short, marked down its panel and said beside.
std::string ShortMark(const Layout& layout, long long at, double top, double height) {
  const double x = layout.X(at);
  char label[48];
  std::snprintf(label, sizeof label, "short of a job from %.0f s", static_cast<double>(at) / 1e6);
  const double width = timeline::kCell * timeline::Cells(label);
  // Beside the mark, on the side with room.
  const bool right = x + 4 + width <= kLeft + kPlot;
  return "<g class=\"short\"><line x1=\"" + Number(x) + "\" y1=\"" + Number(top) + "\" x2=\"" +
         Number(x) + "\" y2=\"" + Number(top + height) +
         "\" stroke=\"#d62728\" stroke-dasharray=\"3 2\"/>" +
         Text(right ? x + 4 : x - 4, top + 12, label,
              std::string("class=\"small\" style=\"fill:#d62728\"") +
                  (right ? "" : " text-anchor=\"end\"")) +
         "</g>\n";
}

// The queue, and paper and ink, from `top`.
Part Panels(const Recording& recording, const Layout& layout, double top) {
  std::string svg;
  // The queue, 0 to its slots.
  const Series queue = CounterSeries(recording, Level::kQueue);
  const double queueHigh = std::max(static_cast<double>(kQueueSlots), queue.high);
  svg += "<g class=\"queue\">\n";
  svg += Rect(kLeft, top, kPlot, kQueueHeight, "fill=\"#fafafa\" stroke=\"#ccc\"");
  for (int level = 0; level <= kQueueSlots; ++level) {
    const double y = top + kQueueHeight - kQueueHeight * level / queueHigh;
    svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(y) + "\" x2=\"" +
           Number(kLeft + kPlot) + "\" y2=\"" + Number(y) + "\" stroke=\"#eee\"/>\n";
  }
  svg += Text(10, top + 16, "queue (jobs)", "class=\"label\"");
  svg += Text(kLeft - 14, top + 10, JsonNumber(queueHigh), "class=\"small\" text-anchor=\"end\"");
  svg += Text(kLeft - 14, top + kQueueHeight, "0", "class=\"small\" text-anchor=\"end\"");
  svg += Steps(queue, layout, top, kQueueHeight, 0, queueHigh, "#e67e22");
  svg += "</g>\n";

  // Paper and ink, each in a panel of its own between its own lowest and
  // highest level, keyed in its own colour.
  const struct {
    Level level;
    const char* name;
    const char* key;
    const char* colour;
  } supplies[] = {{Level::kPaper, "paper", "paper (sheets)", "#1f77b4"},
                  {Level::kInk, "ink", "ink (units)", "#8c2d04"}};
  double panelTop = top + kQueueHeight + 14;
  for (const auto& supply : supplies) {
    const Series series = CounterSeries(recording, supply.level);
    // An inline style: the stylesheet's rule for text would win over a
    // fill attribute, and every key would come out one colour.
    const std::string colour = std::string("style=\"fill:") + supply.colour + "\"";
    svg += "<g class=\"supply\" data-series=\"" + std::string(supply.name) + "\">\n";
    svg += Rect(kLeft, panelTop, kPlot, kSupplyHeight, "fill=\"#fafafa\" stroke=\"#ccc\"");
    svg += Rect(10, panelTop + 6, 12, 4, colour);
    svg += Text(26, panelTop + 12, supply.key, "class=\"label\" " + colour);
    const std::string range = series.points.empty()
                                  ? std::string("-")
                                  : JsonNumber(series.points.front().second) + " \xE2\x86\x92 " +
                                        JsonNumber(series.points.back().second);
    svg += Text(26, panelTop + 28, range, "class=\"small\" " + colour);
    svg += Steps(series, layout, panelTop + 4, kSupplyHeight - 8, series.low, series.high,
                 supply.colour);
    const long long shortFrom = FirstShortOf(recording, series, supply.level);
    if (shortFrom >= 0) svg += ShortMark(layout, shortFrom, panelTop, kSupplyHeight);
    svg += "</g>\n";
    panelTop += kSupplyHeight + 6;
  }
  return {svg, panelTop};
}

// The time axis, ticked up to `recorded`, the run's own end: a run shorter
// than the least the picture spans is not drawn as longer than it was.
std::string Axis(const Layout& layout, long long recorded, double top, double gridTop) {
  const double from = static_cast<double>(layout.start) / 1e6;
  const double seconds = static_cast<double>(std::min(layout.end, recorded)) / 1e6 - from;
  double step = 0.5;
  for (double candidate : {0.5,    1.0,     2.0,     5.0,     10.0,    20.0,     30.0,
                           60.0,   120.0,   300.0,   600.0,   1200.0,  1800.0,   3600.0,
                           7200.0, 14400.0, 21600.0, 43200.0, 86400.0, 172800.0, 604800.0}) {
    step = candidate;
    if (seconds / candidate <= 12) break;
  }
  std::string svg = "<g class=\"axis\">\n";
  svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(top) + "\" x2=\"" +
         Number(kLeft + kPlot) + "\" y2=\"" + Number(top) + "\" stroke=\"#333\"/>\n";
  const int first = static_cast<int>(std::ceil(from / step - 1e-9));
  const int ticks = static_cast<int>(std::floor((from + seconds) / step + 1e-9));
  for (int tick = first; tick <= ticks; ++tick) {
    const double t = tick * step;
    const double x = layout.X(static_cast<long long>(t * 1e6));
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(gridTop) + "\" x2=\"" + Number(x) +
           "\" y2=\"" + Number(top) + "\" stroke=\"#000\" stroke-opacity=\"0.08\"/>\n";
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(x) +
           "\" y2=\"" + Number(top + 5) + "\" stroke=\"#333\"/>\n";
    char label[32];
    std::snprintf(label, sizeof label, step < 1 ? "%.1f s" : "%.0f s", t);
    svg += Text(x, top + 18, label, "class=\"small\" text-anchor=\"middle\"");
  }
  if (recorded < layout.end) {
    const double x = layout.X(recorded);
    char label[48];
    std::snprintf(label, sizeof label, "%.3f s, the end", static_cast<double>(recorded) / 1e6);
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(x) +
           "\" y2=\"" + Number(top + 5) + "\" stroke=\"#333\"/>\n";
    svg += Text(x + 4, top + 30, label, "class=\"small\"");
  }
  return svg + "</g>\n";
}

// "1 page", "2 pages".
std::string Count(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the run did, as its output files show it: the pages stamped in the
// files that stayed, apart from the pages a stop cut short.
// The stops as a user gave them: each stop command once, the jobs it ended
// said apart (the one printing, cut; those waiting, ended before a line).
std::string SummaryOf(const Recording& recording, const Tally& tally) {
  std::string summary = Count(recording.threadCount, "thread", "threads") + " in " +
                        Count(recording.threads.size(), "lane", "lanes") + ", " +
                        Count(tally.jobs, "job", "jobs") + ", " +
                        Count(tally.wholePages, "whole page", "whole pages") + " printed, " +
                        Count(tally.cutPages, "page", "pages") + " cut by a stop; " +
                        Count(tally.stops, "stop", "stops");
  if (tally.jobsCut + tally.jobsEmptied > 0) {
    summary += " (" + Count(tally.jobsCut, "job", "jobs") + " cut, " +
               Count(tally.jobsEmptied, "waiting job", "waiting jobs") + " ended unprinted)";
  }
  if (tally.nothingToStop > 0)
    summary += ", " + std::to_string(tally.nothingToStop) + " with nothing to stop";
  return summary;
}

std::string Summary(const Recording& recording) {
  if (recording.tally.known) return SummaryOf(recording, recording.tally);
  TallyCounter counter;
  for (const Event& event : recording.events) counter.Count(event);
  return SummaryOf(recording, counter.tally());
}

// The picture's head: the document, its style and arrow, its white ground,
// the title (the run's length, its clock and seed) and the summary.
std::string Head(const Recording& recording, double height) {
  char heading[256];
  // The run's own length, which a short run's axis spans more than.
  std::snprintf(
      heading, sizeof heading, recording.end < 1000000 ? "%s: %.3f s%s%s" : "%s: %.1f s%s%s",
      recording.program.c_str(), static_cast<double>(recording.end) / 1e6,
      recording.virtualTime ? (" of virtual time, seed " + recording.seed +
                               (recording.machine.empty() ? "" : " (" + recording.machine + ")"))
                                  .c_str()
                            : " of real time",
      recording.interruption.empty() ? "" : (", interrupted by " + recording.interruption).c_str());
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
         Number(height) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(height) + "\">\n";
  svg +=
      "<style>text{font-family:'DejaVu Sans',Arial,Helvetica,sans-serif;fill:#222}"
      ".label{font-size:12px}.small{font-size:10px}.title{font-size:15px;font-weight:bold}"
      ".onblock{font-size:10px;fill:#fff}</style>\n";
  svg +=
      "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"6\" "
      "markerHeight=\"6\" orient=\"auto\"><path d=\"M0 0 L10 5 L0 10 Z\" fill=\"#555\"/>"
      "</marker></defs>\n";
  svg += Rect(0, 0, kWidth, height, "fill=\"#fff\"");
  svg += Text(10, 22, heading, "class=\"title\"");
  return svg + Text(10, 42, Summary(recording), "class=\"label\"");
}

// The printing, from its first page to its last, with a margin; empty when
// it is most of the run (or there is none), which then needs no zoom.
std::optional<std::pair<long long, long long>> PrintingToZoom(const Recording& recording,
                                                              long long end) {
  const auto [from, to] = PrintingSpan(recording.events);
  if (from < 0 || (to - from) * kZoomShare > end) return std::nullopt;
  const long long margin = std::max(1000000LL, (to - from) / 25);
  return std::make_pair(std::max(0LL, from - margin), std::min(end, to + margin));
}

// The lanes again over the printing alone, from `top`, and the stretch they
// cover shaded over the whole run's lanes above.
Part Zoomed(const Recording& recording, const Layout& whole, std::pair<long long, long long> span,
            double top, double wholeBottom, std::map<std::string, int>& colours) {
  const double x1 = whole.X(span.first);
  const double x2 = std::max(whole.X(span.second), x1 + 2);
  std::string svg = "<g class=\"zoom\">\n";
  svg += Rect(x1, kTop, x2 - x1, wholeBottom - kTop,
              "fill=\"#7b3294\" fill-opacity=\"0.08\" stroke=\"#7b3294\" stroke-dasharray=\"4 2\"");
  char heading[160];
  std::snprintf(
      heading, sizeof heading,
      "The printing zoomed: %.1f s to %.1f s, the stretch shaded above (%.1f %% of the run)",
      static_cast<double>(span.first) / 1e6, static_cast<double>(span.second) / 1e6,
      100.0 * static_cast<double>(span.second - span.first) / static_cast<double>(whole.end));
  svg += Text(10, top + 14, heading, "class=\"label\" style=\"fill:#7b3294\"");
  Layout zoom;
  zoom.start = span.first;
  zoom.end = span.second;
  zoom.top = top + 24;
  zoom.zoomed = true;
  const double lanesBottom = zoom.top + kLane * static_cast<double>(recording.threads.size());
  svg += timeline::Lanes(recording, zoom, colours) + timeline::Flows(recording, zoom) +
         timeline::Instants(recording, zoom, lanesBottom) +
         Axis(zoom, recording.end, lanesBottom + 2, zoom.top);
  return {svg + "</g>\n", lanesBottom + 34};
}

}  // namespace

std::string TimelineSvg(const Recording& recording) {
  Layout layout;
  layout.end = std::max<long long>(recording.end, 1000000);
  std::map<std::string, int> colours;

  // From the top: the lanes, the queue, paper and ink, the axis, the
  // printing zoomed when it is a small part of the run, the legend.
  const double lanesBottom = kTop + kLane * static_cast<double>(recording.threads.size());
  const Part panels = Panels(recording, layout, lanesBottom + 16);
  const double axisTop = panels.bottom + 2;
  std::string svg = timeline::Lanes(recording, layout, colours) +
                    timeline::Flows(recording, layout) +
                    timeline::Instants(recording, layout, lanesBottom) + panels.svg +
                    Axis(layout, recording.end, axisTop, kTop);
  double bottom = axisTop + 32;
  if (const auto printing = PrintingToZoom(recording, layout.end)) {
    const Part zoomed = Zoomed(recording, layout, *printing, bottom, lanesBottom, colours);
    svg += zoomed.svg;
    bottom = zoomed.bottom;
  }
  const Part legend = timeline::Legend(recording, bottom);
  return Head(recording, legend.bottom) + svg + legend.svg + "</svg>\n";
}

}  // namespace trace

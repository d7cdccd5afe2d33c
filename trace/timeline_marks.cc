// The marks over the lanes, the arrows between them, and the legend of how
// each thing is drawn; each thinned to what can be told apart.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "trace/escape.h"
#include "trace/timeline_looks.h"
#include "trace/timeline_parts.h"

namespace trace {
namespace timeline {

// More marks of one kind on a lane than this are too dense to tell apart.
constexpr int kMostMarks = 120;

std::string Instants(const Recording& recording, const Layout& layout, double lanesBottom) {
  // Marks of a kind too dense on a lane are drawn as one band over where
  // they fall, with their count; a stop or a fault is always its own mark.
  std::map<std::pair<int, Drawn>, std::pair<long long, long long>> spread;  // first and last
  std::map<std::pair<int, Drawn>, int> counts;
  for (const Event& event : recording.events) {
    Drawn drawn = Drawn::kAdmin;
    if (event.phase != 'i' || !layout.Covers(event.ts) || !DrawnAs(event.kind, drawn)) continue;
    if (drawn == Drawn::kStopRaised || drawn == Drawn::kFault || drawn == Drawn::kInterrupt) {
      continue;
    }
    const auto key = std::make_pair(event.thread, drawn);
    auto [it, first] = spread.emplace(key, std::make_pair(event.ts, event.ts));
    if (!first) it->second.second = event.ts;
    ++counts[key];
  }
  std::string svg = "<g class=\"instants\">\n";
  // The dense kinds of one lane are told in one label, after the last of
  // their bands' first marks: two labels there would be drawn on each other.
  std::map<int, std::pair<double, std::string>> told;  // by lane: where, and what
  for (const auto& [key, count] : counts) {
    if (count <= kMostMarks) continue;
    const auto [lane, drawn] = key;
    const double x1 = layout.X(spread[key].first);
    const double x2 = std::max(layout.X(spread[key].second), x1 + kLeast);
    const double y = layout.top + kLane * lane;
    const Look& look = LookOf(drawn);
    // The marks kept are thinned: the run's own count is the tally's, and
    // a part of the run has no count of its own.
    std::size_t all = static_cast<std::size_t>(count);
    if (recording.tally.known && !layout.zoomed) {
      all = 0;
      for (const auto& [where, n] : recording.tally.instants) {
        Drawn as = Drawn::kAdmin;
        if (where.first == lane && DrawnAs(where.second, as) && as == drawn) all += n;
      }
    }
    const std::string what = layout.zoomed && recording.tally.known
                                 ? std::string(look.legend) + ", dense"
                                 : std::to_string(all) + " " + look.legend;
    svg += "<g class=\"dense\"><title>" + what + "</title>" +
           Rect(x1, y + 10, x2 - x1, 10, "fill=\"#333\" fill-opacity=\"0.18\"") +
           look.mark(x1, y, look.style) + "</g>\n";
    auto [it, first] = told.emplace(lane, std::make_pair(x1, what));
    if (!first) {
      it->second.first = std::max(it->second.first, x1);
      it->second.second += ", " + what;
    }
  }
  for (const auto& [lane, label] : told) {
    svg += Text(label.first + 8, layout.top + kLane * lane + 19, label.second, "class=\"small\"");
  }
  for (const Event& event : recording.events) {
    if (event.phase != 'i' || !layout.Covers(event.ts)) continue;
    const double x = layout.X(event.ts);
    const double y = layout.top + kLane * event.thread;
    Drawn drawn = Drawn::kAdmin;
    if (!DrawnAs(event.kind, drawn)) continue;
    if (counts[{event.thread, drawn}] > kMostMarks) continue;
    std::string title = event.name;
    for (const auto& [key, value] : event.text) {
      title += " ";
      title += key;
      title += "=";
      title += value;
    }
    svg += "<g><title>" + XmlText(title) + "</title>";
    if (drawn == Drawn::kStopRaised || drawn == Drawn::kFault || drawn == Drawn::kInterrupt) {
      const char* colour = drawn == Drawn::kFault       ? "#ff7f0e"
                           : drawn == Drawn::kInterrupt ? "#000"
                                                        : "#d62728";
      svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(layout.top) + "\" x2=\"" + Number(x) +
             "\" y2=\"" + Number(lanesBottom) + "\" stroke=\"" + colour +
             "\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>";
    }
    const Look& look = LookOf(drawn);
    svg += look.mark(x, y, look.style);
    svg += "</g>\n";
  }
  return svg + "</g>\n";
}

namespace {

// More arrows than this are too many to tell apart: they are bundled.
constexpr std::size_t kMostArrows = 150;
// The columns bundled arrows are gathered in, by where they leave.
constexpr int kArrowColumns = 60;

struct Arrow {
  double x1, y1, x2, y2;
};

// Each request's arrow, from its call to the job that printed it.
std::vector<Arrow> Arrows(const Recording& recording, const Layout& layout) {
  std::map<int, const Event*> starts;
  std::vector<Arrow> arrows;
  for (const Event& event : recording.events) {
    if (event.phase == 's') starts[event.flow] = &event;
    if (event.phase != 'f' || starts.count(event.flow) == 0) continue;
    const Event& from = *starts[event.flow];
    if (!layout.Covers(from.ts) && !layout.Covers(event.ts)) continue;
    // Between the lanes' edges, clear of the labels and marks at their
    // middles: from the call's lane's foot to the top of its job's lane.
    const bool down = event.thread > from.thread;
    const double top = layout.top;
    arrows.push_back({layout.X(from.ts), top + kLane * from.thread + (down ? kLane - 3 : 3),
                      layout.X(event.ts), top + kLane * event.thread + (down ? 3 : kLane - 3)});
  }
  return arrows;
}

// The requests whose arrow is drawn: those whose job began after them.
std::size_t ArrowCount(const Recording& recording) {
  std::set<int> requests;
  std::size_t arrows = 0;
  for (const Event& event : recording.events) {
    if (event.phase == 's') requests.insert(event.flow);
    if (event.phase == 'f' && requests.count(event.flow) != 0) ++arrows;
  }
  return arrows;
}

std::string ArrowPath(const Arrow& arrow, const std::string& more) {
  return "<path d=\"M" + Number(arrow.x1) + " " + Number(arrow.y1) + " C" + Number(arrow.x1 + 20) +
         " " + Number(arrow.y1) + " " + Number(arrow.x2 - 20) + " " + Number(arrow.y2) + " " +
         Number(arrow.x2) + " " + Number(arrow.y2) + "\" marker-end=\"url(#arrow)\"" + more +
         "/>\n";
}

}  // namespace

// The flows from each request to the job that printed it; too many to tell
// apart, one arrow for the requests that leave a column of the plot for one
// lane, as thick as they are many, its count in its title.
std::string Flows(const Recording& recording, const Layout& layout) {
  const std::vector<Arrow> arrows = Arrows(recording, layout);
  std::string svg = "<g class=\"flows\" fill=\"none\" stroke=\"#555\" stroke-opacity=\"0.6\">\n";
  if (arrows.size() <= kMostArrows) {
    for (const Arrow& arrow : arrows) svg += ArrowPath(arrow, "");
    return svg + "</g>\n";
  }
  struct Bundle {
    Arrow sum{0, 0, 0, 0};
    int count = 0;
  };
  std::map<std::tuple<int, double, double>, Bundle> bundles;  // column, from lane, to lane
  for (const Arrow& arrow : arrows) {
    const int column = static_cast<int>((arrow.x1 - kLeft) / kPlot * kArrowColumns);
    Bundle& bundle = bundles[{column, arrow.y1, arrow.y2}];
    bundle.sum = {bundle.sum.x1 + arrow.x1, arrow.y1, bundle.sum.x2 + arrow.x2, arrow.y2};
    ++bundle.count;
  }
  for (const auto& [where, bundle] : bundles) {
    const double n = bundle.count;
    const Arrow mean{bundle.sum.x1 / n, bundle.sum.y1, bundle.sum.x2 / n, bundle.sum.y2};
    const double width = std::min(2.5, 1 + std::log2(n) / 4);
    svg += "<g><title>" + std::to_string(bundle.count) + " requests to their jobs</title>" +
           ArrowPath(mean, " stroke-width=\"" + Number(width) + "\"") + "</g>\n";
  }
  return svg + "</g>\n";
}

namespace {

// What the lanes, the marks and the arrows of `recording` draw: the legend
// keys these and no more.
std::set<Drawn> WhatIsDrawn(const Recording& recording) {
  std::set<Drawn> drawn;
  const std::vector<Span> spans = Spans(recording);
  for (const Span& span : spans) {
    switch (span.kind) {
      case Kind::kPrint:
        drawn.insert(IsStop(span) ? Drawn::kStop : Drawn::kPrintCall);
        break;
      case Kind::kWorker:
        if (PrintedAJob(span, spans)) drawn.insert(Drawn::kWorkerRun);
        break;
      case Kind::kJob:
        if (Printed(span)) drawn.insert(Drawn::kJob);
        break;
      case Kind::kPage:
        drawn.insert(Drawn::kPage);
        break;
      case Kind::kPause:
        drawn.insert(PauseLook(span, spans));
        break;
      default:
        break;
    }
  }
  for (const Event& event : recording.events) {
    Drawn mark = Drawn::kAdmin;
    if (event.phase == 'i' && DrawnAs(event.kind, mark)) drawn.insert(mark);
  }
  if (ArrowCount(recording) > 0) drawn.insert(Drawn::kRequest);
  return drawn;
}

}  // namespace

// The legend keys only what the picture draws; a picture of nothing says
// so. An entry that would pass the right edge starts a row of its own.
Part Legend(const Recording& recording, double top) {
  const std::set<Drawn> drawn = WhatIsDrawn(recording);
  std::string svg = "<g class=\"legend\">\n";
  if (drawn.empty()) {
    svg += Text(10, top + 11,
                "Nothing to draw: no Print call, job, stop or administrator command in this run.",
                "class=\"small\"");
    return {svg + "</g>\n", top + kLegendRow};
  }
  double x = 10;
  int rows = 1;
  const bool bundled = ArrowCount(recording) > kMostArrows;
  for (const Look& look : Looks()) {
    if (drawn.count(look.drawn) == 0) continue;
    const std::string legend = look.drawn == Drawn::kRequest && bundled
                                   ? "requests to their jobs, bundled (the thicker, the more)"
                                   : look.legend;
    const double width = 26 + kCell * Cells(legend);
    if (x + width > kWidth - 10) {
      x = 10;
      top += kLegendRow;
      ++rows;
    }
    std::string mark;
    if (look.mark != nullptr) {
      mark = look.mark(9, -4, look.style);
    } else {
      const std::string fill = look.drawn == Drawn::kJob || look.drawn == Drawn::kPage
                                   ? std::string("fill=\"") + FirstJobColour() + "\" "
                                   : std::string();
      // A page's pause is keyed over the page it lightens; a job with the
      // line of its start.
      if (look.drawn == Drawn::kPagePause) {
        mark = Rect(0, 1, 18, 12, std::string("fill=\"") + FirstJobColour() + "\"");
      }
      mark += Rect(0, 1, 18, 12, fill + look.style);
      if (look.drawn == Drawn::kJob) mark += Rect(-0.6, 0, 1.2, 14, "fill=\"#222\"");
    }
    svg += "<g transform=\"translate(" + Number(x) + " " + Number(top) + ")\">" + mark +
           Text(26, 11, legend, "class=\"small\"") + "</g>\n";
    x += width + 12;
  }
  return {svg + "</g>\n", top + kLegendRow};
}

}  // namespace timeline
}  // namespace trace

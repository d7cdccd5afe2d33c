// The lanes of the picture, the marks over them, the arrows between them,
// and the legend of how each is drawn.
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "trace/escape.h"
#include "trace/timeline_parts.h"

namespace trace {
namespace timeline {
namespace {

// How long after a page's end the pause after it may begin: at once in
// virtual time, a few microseconds later in real time.
constexpr long long kPageToPauseUs = 50000;

struct Span {
  int lane = 0;
  std::string name;
  Kind kind = Kind::kPrint;
  long long start = 0;
  long long end = 0;
  std::map<std::string, std::string> text;
  std::map<std::string, double> numbers;
};

std::string TextOf(const Span& span, const std::string& key) {
  const auto found = span.text.find(key);
  return found == span.text.end() ? std::string() : found->second;
}

double NumberOf(const Span& span, const std::string& key) {
  const auto found = span.numbers.find(key);
  return found == span.numbers.end() ? 0 : found->second;
}

// The spans of the recording, each from its start to its end on its lane.
std::vector<Span> Spans(const Recording& recording) {
  std::vector<Span> spans;
  for (const Event& event : recording.events) {
    if (event.phase != 'X') continue;
    Span span;
    span.lane = event.thread;
    span.name = event.name;
    span.kind = event.kind;
    span.start = event.ts;
    span.end = event.ts + event.dur;
    for (const auto& [key, value] : event.text) span.text[key] = value;
    for (const auto& [key, value] : event.numbers) span.numbers[key] = value;
    spans.push_back(span);
  }
  // Starts first, and of two that start together the longer (the outer).
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  return spans;
}

// Where labels may go on one lane: each label and mark claims its stretch,
// and a label that would overlap one already there is left out.
class LabelRoom {
 public:
  void Claim(double from, double to) { taken_.emplace_back(from, to); }
  // The first x from `from` where `width` fits before `limit`, past every
  // claim; negative when there is none.
  double Place(double from, double width, double limit) {
    double x = from;
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [start, end] : taken_) {
        if (x < end + 2 && x + width > start - 2) {
          x = end + 2;
          moved = true;
        }
      }
    }
    if (x + width > limit) return -1;
    Claim(x, x + width);
    return x;
  }
  // The room from the first x past `from` that no claim takes, up to the
  // next claim or `limit`: its start, and its width (0 when none).
  std::pair<double, double> Room(double from, double limit) const {
    double x = from;
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [start, end] : taken_) {
        if (x >= start - 2 && x < end + 2) {
          x = end + 2;
          moved = true;
        }
      }
    }
    double until = limit;
    for (const auto& [start, end] : taken_) {
      if (start - 2 > x) until = std::min(until, start - 2);
    }
    return {x, std::max(0.0, until - x)};
  }

 private:
  std::vector<std::pair<double, double>> taken_;
};

// A mark's stretch on its lane, for the labels to keep clear of.
constexpr double kMarkHalf = 6;
// Work of no length still shows as a mark this wide.
constexpr double kLeast = 4;
// The fewest cells of a cut label worth drawing.
constexpr double kLeastCells = 6;
// The cells a lane's name may take beside the plot.
constexpr double kLabelCells = 18;

// Whether `span` is one of the Print calls that stopped the printer.
bool IsStop(const Span& span) {
  const std::string answer = TextOf(span, "answer");
  return answer == "stop" || answer == "nothing to stop";
}

// How each thing is drawn, in the lanes and in the legend alike: a span as
// a block `inset` inside its lane, an instant as its mark at (x, lane top).
enum class Drawn {
  kPrintCall,
  kStop,
  kWorkerRun,
  kJob,
  kPage,
  kPause,
  kStopRaised,
  kStopHonoured,
  kRefused,
  kAdmin,
  kRecharge,
  kRequest,
  kFault,
  kQueued,
};
struct Look {
  Drawn drawn;
  const char* legend;
  double inset;       // spans
  const char* style;  // fill and stroke; a job's and a page's fill is its file's colour
  std::string (*mark)(double x, double y, const char* style);  // instants; null for spans
};
constexpr Look kLooks[] = {
    {Drawn::kPrintCall, "Print call", 6, "fill=\"#e4e4e4\" stroke=\"#8c8c8c\"", nullptr},
    {Drawn::kStop, "stop", 6, "fill=\"#f6d5d5\" stroke=\"#d62728\"", nullptr},
    {Drawn::kWorkerRun, "worker's run", 2, "fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 2\"",
     nullptr},
    {Drawn::kJob, "job", 4, "fill-opacity=\"0.3\" stroke-width=\"0.5\"", nullptr},
    {Drawn::kPage, "page", 4, "stroke=\"#fff\" stroke-width=\"0.5\"", nullptr},
    {Drawn::kPause, "pause", 4, "fill=\"#c8c8c8\" fill-opacity=\"0.8\"", nullptr},
    {Drawn::kStopRaised, "stop raised", 0, "fill=\"#d62728\"",
     [](double x, double y, const char* style) {
       return Path("M" + At(x - 6, y + 1) + " L" + At(x + 6, y + 1) + " L" + At(x, y + 11) + " Z",
                   style);
     }},
    {Drawn::kStopHonoured, "stop honoured", 0, "fill=\"#d62728\" stroke=\"#fff\"",
     [](double x, double y, const char* style) { return Rect(x - 4, y + 11, 8, 8, style); }},
    {Drawn::kRefused, "refused", 0, "stroke=\"#333\" stroke-width=\"2\" fill=\"none\"",
     [](double x, double y, const char* style) {
       return Path("M" + At(x - 4, y + 11) + " L" + At(x + 4, y + 19) + " M" + At(x + 4, y + 11) +
                       " L" + At(x - 4, y + 19),
                   style);
     }},
    {Drawn::kAdmin, "admin", 0, "fill=\"#8e44ad\"",
     [](double x, double y, const char* style) {
       return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y + 15) + "\" r=\"4\" " + style +
              "/>";
     }},
    {Drawn::kRecharge, "recharge step", 0, "fill=\"#27ae60\"",
     [](double x, double y, const char* style) {
       return Rect(x - 1, y + 6, 2, kLane - 12, style);
     }},
    {Drawn::kQueued, "queued for the worker", 0,
     "fill=\"#fff\" stroke=\"#555\" stroke-width=\"1.5\"",
     [](double x, double y, const char* style) {
       return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y + 15) + "\" r=\"4\" " + style +
              "/>";
     }},
    {Drawn::kRequest, "request to its job", 0, "stroke=\"#555\" marker-end=\"url(#arrow)\"",
     [](double x, double y, const char* style) {
       return Path("M" + At(x - 9, y + 15) + " L" + At(x + 9, y + 15), style);
     }},
    {Drawn::kFault, "injected fault", 0, "fill=\"#ff7f0e\" stroke=\"#333\" stroke-width=\"0.5\"",
     [](double x, double y, const char* style) {
       return Path("M" + At(x, y + 5) + " L" + At(x + 6, y + 15) + " L" + At(x, y + 25) + " L" +
                       At(x - 6, y + 15) + " Z",
                   style);
     }},
};

const Look& LookOf(Drawn drawn) {
  for (const Look& look : kLooks) {
    if (look.drawn == drawn) return look;
  }
  return kLooks[0];
}

// How an instant of `kind` is drawn; false for one that is not.
bool DrawnAs(Kind kind, Drawn& drawn) {
  switch (kind) {
    case Kind::kStopRaised:
      drawn = Drawn::kStopRaised;
      return true;
    case Kind::kStopHonoured:
      drawn = Drawn::kStopHonoured;
      return true;
    case Kind::kRefusal:
      drawn = Drawn::kRefused;
      return true;
    case Kind::kAdmin:
      drawn = Drawn::kAdmin;
      return true;
    case Kind::kRecharge:
      drawn = Drawn::kRecharge;
      return true;
    case Kind::kFault:
      drawn = Drawn::kFault;
      return true;
    case Kind::kQueued:
      drawn = Drawn::kQueued;
      return true;
    default:
      return false;
  }
}

// A span's block: `look`'s inset in the lane from `y`, `fill` added.
std::string Block(const Look& look, double x, double y, double w, const std::string& more = "") {
  return Rect(x, y + look.inset, w, kLane - 2 * look.inset, more + look.style);
}

// One lane as it is drawn: its shapes in order (the worker's run, Print
// calls and their pauses, jobs, pages, then the pauses of pages over them,
// lighter), then its labels over them, each kept clear of the lane's marks
// and of the other labels.
class LaneDrawing {
 public:
  LaneDrawing(const Recording& recording, const std::vector<Span>& spans, const Layout& layout,
              std::map<std::string, int>& colours, int lane)
      : spans_(spans),
        layout_(layout),
        colours_(colours),
        lane_(lane),
        y_(kTop + kLane * static_cast<double>(lane)) {
    for (const Event& event : recording.events) {
      if (event.phase == 'i' && event.thread == lane) {
        const double x = layout.X(event.ts);
        room_.Claim(x - kMarkHalf, x + kMarkHalf);
      }
    }
  }

  std::string Draw(const std::string& thread) {
    std::string svg = "<g class=\"lane\" data-thread=\"" + XmlText(thread) + "\">\n";
    svg += Rect(0, y_, kWidth, kLane, lane_ % 2 == 0 ? "fill=\"#f4f4f4\"" : "fill=\"#e6e6e6\"");
    svg += LaneName(thread);
    for (const Kind kind : {Kind::kWorker, Kind::kPrint, Kind::kJob, Kind::kPage, Kind::kPause}) {
      for (const Span& span : spans_) {
        if (span.lane == lane_ && span.kind == kind) svg += Shape(span);
      }
    }
    return svg + labels_ + "</g>\n";
  }

 private:
  // The lane's name beside the plot: on one line where it fits, else on two
  // in the small text ("print threads" over "1, 3, 4 … (1962)"), never cut
  // short of what it tells but where even two lines cannot hold it.
  std::string LaneName(const std::string& thread) const {
    if (Cells(thread) <= kLabelCells) return Text(10, y_ + 19, thread, "class=\"label\"");
    constexpr double kSmallCells = 22;  // the small text's cells in the same room
    size_t split = std::string::npos;
    for (size_t at = thread.find(' '); at != std::string::npos; at = thread.find(' ', at + 1)) {
      if (Cells(thread.substr(0, at)) > kSmallCells) break;
      split = at;
    }
    if (split == std::string::npos)
      return Text(10, y_ + 19, Fitted(thread, kLabelCells), "class=\"label\"");
    return Text(10, y_ + 13, thread.substr(0, split), "class=\"small\"") +
           Text(10, y_ + 25, Fitted(thread.substr(split + 1), kSmallCells), "class=\"small\"");
  }

  // Places `text` from `from`, before `limit`; false when it does not fit.
  bool Label(double from, double limit, const std::string& text, const char* style) {
    const double x = room_.Place(from, kCell * Cells(text), limit);
    if (x >= 0) labels_ += Text(x, y_ + 19, text, style);
    return x >= 0;
  }

  std::string Shape(const Span& span) {
    const double x = layout_.X(span.start);
    const double w = std::max(layout_.X(span.end) - x, 1.5);
    switch (span.kind) {
      case Kind::kWorker:
        return Block(LookOf(Drawn::kWorkerRun), x, y_, w);
      case Kind::kPrint:
        return PrintCall(span, x, w);
      case Kind::kJob: {
        const std::string colour = JobColour(TextOf(span, "file"), colours_);
        return Block(LookOf(Drawn::kJob), x, y_, std::max(w, kLeast),
                     "fill=\"" + colour + "\" stroke=\"" + colour + "\" ");
      }
      case Kind::kPage:
        return Page(span, x);
      case Kind::kPause:
        return Pause(span, x, w);
      default:
        return "";
    }
  }

  std::string PrintCall(const Span& span, double x, double w) {
    if (IsStop(span)) {
      Label(x + 3, x + std::max(w, kLeast), "stop", "class=\"small\"");
      return Block(LookOf(Drawn::kStop), x, y_, std::max(w, kLeast));
    }
    // Cut to the room there is rather than left out, as long as a few
    // characters of it fit.
    const std::string text = TextOf(span, "user") + " " + TextOf(span, "file");
    if (!Label(x + 3, x + w, text, "class=\"small\"")) {
      const auto [from, room] = room_.Room(x + 3, x + w);
      if (room >= kCell * kLeastCells)
        Label(from, x + w, Fitted(text, room / kCell), "class=\"small\"");
    }
    return Block(LookOf(Drawn::kPrintCall), x, y_, w);
  }

  // A page is printed, then paused after: its block runs on to the end of
  // the pause that follows it (in real time a little after the page's end),
  // and is never less than a few pixels.
  std::string Page(const Span& span, double x) {
    double end = layout_.X(span.end);
    for (const Span& pause : spans_) {
      if (pause.lane == span.lane && pause.kind == Kind::kPause && pause.start >= span.end &&
          pause.start - span.end <= kPageToPauseUs) {
        end = layout_.X(pause.end);
        break;
      }
    }
    const double width = std::max(end - x, kLeast);
    const std::string page = "p" + JsonNumber(NumberOf(span, "page"));
    // On the block when it fits there, else just after it (the last page of
    // a job has no pause to run on into).
    if (!Label(x + 3, x + width, TextOf(span, "file") + " " + page, "class=\"onblock\"") &&
        !Label(x + 2, x + width, page, "class=\"onblock\"")) {
      Label(x + width + 2, kWidth - kRight, page, "class=\"small\"");
    }
    return Block(LookOf(Drawn::kPage), x, y_, width,
                 "class=\"page\" data-page=\"" + page + "\" data-end=\"" +
                     XmlText(TextOf(span, "end")) + "\" fill=\"" +
                     JobColour(TextOf(span, "file"), colours_) + "\" ");
  }

  // Inside a job a pause lightens the page it follows; alone it is the
  // Print call's wait.
  std::string Pause(const Span& span, double x, double w) {
    const bool inJob = std::any_of(spans_.begin(), spans_.end(), [&](const Span& job) {
      return job.lane == span.lane && job.kind == Kind::kJob && job.start <= span.start &&
             span.end <= job.end;
    });
    return inJob ? Rect(x, y_ + 4, w, kLane - 8, "fill=\"#fff\" fill-opacity=\"0.55\"")
                 : Block(LookOf(Drawn::kPause), x, y_, w);
  }

  const std::vector<Span>& spans_;
  const Layout& layout_;
  std::map<std::string, int>& colours_;
  const int lane_;
  const double y_;
  LabelRoom room_;
  std::string labels_;
};

}  // namespace

std::string Lanes(const Recording& recording, const Layout& layout,
                  std::map<std::string, int>& colours) {
  const std::vector<Span> spans = Spans(recording);
  std::string svg;
  for (size_t lane = 0; lane < recording.threads.size(); ++lane) {
    LaneDrawing drawing(recording, spans, layout, colours, static_cast<int>(lane));
    svg += drawing.Draw(recording.threads[lane]);
  }
  return svg;
}

// More marks of one kind on a lane than this are too dense to tell apart.
constexpr int kMostMarks = 120;

std::string Instants(const Recording& recording, const Layout& layout, double lanesBottom) {
  // Marks of a kind too dense on a lane are drawn as one band over where
  // they fall, with their count; a stop or a fault is always its own mark.
  std::map<std::pair<int, Drawn>, std::pair<long long, long long>> spread;  // first and last
  std::map<std::pair<int, Drawn>, int> counts;
  for (const Event& event : recording.events) {
    Drawn drawn = Drawn::kAdmin;
    if (event.phase != 'i' || !DrawnAs(event.kind, drawn)) continue;
    if (drawn == Drawn::kStopRaised || drawn == Drawn::kFault) continue;
    const auto key = std::make_pair(event.thread, drawn);
    auto [it, first] = spread.emplace(key, std::make_pair(event.ts, event.ts));
    if (!first) it->second.second = event.ts;
    ++counts[key];
  }
  std::string svg = "<g class=\"instants\">\n";
  for (const auto& [key, count] : counts) {
    if (count <= kMostMarks) continue;
    const auto [lane, drawn] = key;
    const double x1 = layout.X(spread[key].first);
    const double x2 = std::max(layout.X(spread[key].second), x1 + kLeast);
    const double y = kTop + kLane * lane;
    const Look& look = LookOf(drawn);
    // The marks kept are thinned: the run's own count is the tally's.
    std::size_t all = static_cast<std::size_t>(count);
    if (recording.tally.known) {
      all = 0;
      for (const auto& [where, n] : recording.tally.instants) {
        Drawn as = Drawn::kAdmin;
        if (where.first == lane && DrawnAs(where.second, as) && as == drawn) all += n;
      }
    }
    const std::string told = std::to_string(all) + " " + look.legend;
    svg += "<g class=\"dense\"><title>" + told + "</title>" +
           Rect(x1, y + 10, x2 - x1, 10, "fill=\"#333\" fill-opacity=\"0.18\"") +
           look.mark(x1, y, look.style) + Text(x1 + 8, y + 19, told, "class=\"small\"") + "</g>\n";
  }
  for (const Event& event : recording.events) {
    if (event.phase != 'i') continue;
    const double x = layout.X(event.ts);
    const double y = kTop + kLane * event.thread;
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
    if (drawn == Drawn::kStopRaised || drawn == Drawn::kFault) {
      svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(x) +
             "\" y2=\"" + Number(lanesBottom) + "\" stroke=\"" +
             (drawn == Drawn::kFault ? "#ff7f0e" : "#d62728") +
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
    arrows.push_back({layout.X(from.ts), kTop + kLane * from.thread + kLane / 2, layout.X(event.ts),
                      kTop + kLane * event.thread + kLane / 2});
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
        drawn.insert(Drawn::kWorkerRun);
        break;
      case Kind::kJob:
        drawn.insert(Drawn::kJob);
        break;
      case Kind::kPage:
        drawn.insert(Drawn::kPage);
        break;
      case Kind::kPause:
        // Inside a job a pause only lightens its page: a pause of its own
        // is a Print call's wait.
        if (std::none_of(spans.begin(), spans.end(), [&](const Span& job) {
              return job.lane == span.lane && job.kind == Kind::kJob && job.start <= span.start &&
                     span.end <= job.end;
            })) {
          drawn.insert(Drawn::kPause);
        }
        break;
      default:
        break;
    }
  }
  std::set<int> requests;
  for (const Event& event : recording.events) {
    Drawn mark = Drawn::kAdmin;
    if (event.phase == 'i' && DrawnAs(event.kind, mark)) drawn.insert(mark);
    if (event.phase == 's') requests.insert(event.flow);
    if (event.phase == 'f' && requests.count(event.flow) != 0) drawn.insert(Drawn::kRequest);
  }
  return drawn;
}

}  // namespace

bool DrawsNothing(const Recording& recording) { return WhatIsDrawn(recording).empty(); }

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
  const bool bundled =
      drawn.count(Drawn::kRequest) != 0 && Arrows(recording, Layout{}).size() > kMostArrows;
  for (const Look& look : kLooks) {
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
      mark = Rect(0, 1, 18, 12, fill + look.style);
    }
    svg += "<g transform=\"translate(" + Number(x) + " " + Number(top) + ")\">" + mark +
           Text(26, 11, legend, "class=\"small\"") + "</g>\n";
    x += width + 12;
  }
  return {svg + "</g>\n", top + kLegendRow};
}

}  // namespace timeline
}  // namespace trace

#include "trace/timeline_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "trace/escape.h"

namespace trace {
namespace {

constexpr double kWidth = 1200;
constexpr double kLegendRow = 26;  // a row of the legend, its margin below included
constexpr double kLeft = 150;      // lane labels
constexpr double kRight = 24;
constexpr double kPlot = kWidth - kLeft - kRight;
constexpr double kTop = 56;
constexpr double kLane = 30;
constexpr double kQueueHeight = 60;
constexpr double kSupplyHeight = 50;  // each of paper and ink
// How long after a page's end the pause after it may begin: at once in
// virtual time, a few microseconds later in real time.
constexpr long long kPageToPauseUs = 50000;

// Colours for jobs, by file: distinct, and dark enough for white text.
constexpr const char* kJobColours[] = {"#3b7dd8", "#d8843b", "#3ba55c", "#9b59b6",
                                       "#c0392b", "#16a085", "#7f8c8d", "#b7950b"};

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

struct Layout {
  long long end = 1;  // microseconds the picture covers
  double X(long long ts) const { return kLeft + kPlot * static_cast<double>(ts) / end; }
};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Rect(double x, double y, double w, double h, const std::string& style) {
  return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
         Number(std::max(w, 0.0)) + "\" height=\"" + Number(h) + "\" " + style + "/>\n";
}

std::string Text(double x, double y, const std::string& text, const std::string& style) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + XmlText(text) +
         "</text>\n";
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

// How wide `text` is drawn, in character cells: a character of East Asian
// width (Hangul, CJK, full-width forms) takes two.
double Cells(const std::string& text) {
  double cells = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    unsigned long code = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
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

 private:
  std::vector<std::pair<double, double>> taken_;
};

// A mark's stretch on its lane, for the labels to keep clear of.
constexpr double kMarkHalf = 6;
// The widths a character cell takes in the picture's small text.
constexpr double kCell = 6.2;
// Work of no length still shows as a mark this wide.
constexpr double kLeast = 4;
// The cells a lane's name may take beside the plot.
constexpr double kLabelCells = 18;

const char* JobColour(const std::string& file, std::map<std::string, int>& colours) {
  auto found = colours.find(file);
  if (found == colours.end()) {
    found = colours.emplace(file, static_cast<int>(colours.size())).first;
  }
  return kJobColours[found->second % (sizeof kJobColours / sizeof kJobColours[0])];
}

// `text` cut to `cells` character cells, an ellipsis where it was cut.
std::string Fitted(const std::string& text, double cells) {
  if (Cells(text) <= cells) return text;
  std::string cut;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (Cells(cut + text.substr(i, length)) > cells - 1) break;
    cut += text.substr(i, length);
    i += length;
  }
  return cut + "\xE2\x80\xA6";
}

// Whether `span` is one of the Print calls that stopped the printer.
bool IsStop(const Span& span) {
  const std::string answer = TextOf(span, "answer");
  return answer == "stop" || answer == "nothing to stop";
}

std::string Path(const std::string& d, const char* style) {
  return "<path d=\"" + d + "\" " + style + "/>";
}
std::string At(double x, double y) { return Number(x) + " " + Number(y); }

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
};
struct Look {
  Drawn drawn;
  const char* legend;
  double inset;       // spans
  const char* style;  // fill and stroke; a job's and a page's fill is its file's colour
  std::string (*mark)(double x, double y, const char* style);  // instants; null for spans
};
constexpr Look kLooks[] = {
    {Drawn::kPrintCall, "Print call", 6, "fill=\"#cfe0f5\" stroke=\"#7fa6d6\"", nullptr},
    {Drawn::kStop, "stop", 6, "fill=\"#f6d5d5\" stroke=\"#d62728\"", nullptr},
    {Drawn::kWorkerRun, "worker's run", 2, "fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 2\"",
     nullptr},
    {Drawn::kJob, "job", 4, "fill-opacity=\"0.3\" stroke-width=\"0.5\"", nullptr},
    {Drawn::kPage, "page", 4, "stroke=\"#fff\" stroke-width=\"0.5\"", nullptr},
    {Drawn::kPause, "pause", 4, "fill=\"#bcd3ef\" fill-opacity=\"0.8\"", nullptr},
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
    svg += Text(10, y_ + 19, Fitted(thread, kLabelCells), "class=\"label\"");
    for (const Kind kind : {Kind::kWorker, Kind::kPrint, Kind::kJob, Kind::kPage, Kind::kPause}) {
      for (const Span& span : spans_) {
        if (span.lane == lane_ && span.kind == kind) svg += Shape(span);
      }
    }
    return svg + labels_ + "</g>\n";
  }

 private:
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
    Label(x + 3, x + w, TextOf(span, "user") + " " + TextOf(span, "file"), "class=\"small\"");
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

std::string Lanes(const Recording& recording, const std::vector<Span>& spans, const Layout& layout,
                  std::map<std::string, int>& colours) {
  std::string svg;
  for (size_t lane = 0; lane < recording.threads.size(); ++lane) {
    LaneDrawing drawing(recording, spans, layout, colours, static_cast<int>(lane));
    svg += drawing.Draw(recording.threads[lane]);
  }
  return svg;
}

std::string Instants(const Recording& recording, const Layout& layout, double lanesBottom) {
  std::string svg = "<g class=\"instants\">\n";
  for (const Event& event : recording.events) {
    if (event.phase != 'i') continue;
    const double x = layout.X(event.ts);
    const double y = kTop + kLane * event.thread;
    Drawn drawn = Drawn::kAdmin;
    if (!DrawnAs(event.kind, drawn)) continue;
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

// The flows from each request to the job that printed it.
std::string Flows(const Recording& recording, const Layout& layout) {
  std::map<int, const Event*> starts;
  std::string svg = "<g class=\"flows\" fill=\"none\" stroke=\"#555\" stroke-opacity=\"0.6\">\n";
  for (const Event& event : recording.events) {
    if (event.phase == 's') starts[event.flow] = &event;
    if (event.phase != 'f' || starts.count(event.flow) == 0) continue;
    const Event& from = *starts[event.flow];
    const double x1 = layout.X(from.ts);
    const double y1 = kTop + kLane * from.thread + kLane / 2;
    const double x2 = layout.X(event.ts);
    const double y2 = kTop + kLane * event.thread + kLane / 2;
    svg += "<path d=\"M" + Number(x1) + " " + Number(y1) + " C" + Number(x1 + 20) + " " +
           Number(y1) + " " + Number(x2 - 20) + " " + Number(y2) + " " + Number(x2) + " " +
           Number(y2) + "\" marker-end=\"url(#arrow)\"/>\n";
  }
  return svg + "</g>\n";
}

struct Series {
  std::vector<std::pair<long long, double>> points;
  double low = 0;
  double high = 0;
};

Series CounterSeries(const Recording& recording, const std::string& name) {
  Series series;
  for (const Event& event : recording.events) {
    if (event.phase != 'C' || event.name != name || event.numbers.empty()) continue;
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

std::string Panels(const Recording& recording, const Layout& layout, double top) {
  std::string svg;
  // The queue, 0 to 5 jobs.
  const Series queue = CounterSeries(recording, "queue");
  const double queueHigh = std::max(5.0, queue.high);
  svg += "<g class=\"queue\">\n";
  svg += Rect(kLeft, top, kPlot, kQueueHeight, "fill=\"#fafafa\" stroke=\"#ccc\"");
  for (int level = 0; level <= 5; ++level) {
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
    const char* name;
    const char* key;
    const char* colour;
  } supplies[] = {{"paper", "paper (sheets)", "#1f77b4"}, {"ink", "ink (units)", "#8c2d04"}};
  double panelTop = top + kQueueHeight + 14;
  for (const auto& supply : supplies) {
    const Series series = CounterSeries(recording, supply.name);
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
    svg += "</g>\n";
    panelTop += kSupplyHeight + 6;
  }
  return svg;
}

std::string Axis(const Layout& layout, double top, double gridTop) {
  const double seconds = static_cast<double>(layout.end) / 1e6;
  double step = 0.5;
  for (double candidate : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0}) {
    step = candidate;
    if (seconds / candidate <= 12) break;
  }
  std::string svg = "<g class=\"axis\">\n";
  svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(top) + "\" x2=\"" +
         Number(kLeft + kPlot) + "\" y2=\"" + Number(top) + "\" stroke=\"#333\"/>\n";
  const int ticks = static_cast<int>(std::floor(seconds / step + 1e-9));
  for (int tick = 0; tick <= ticks; ++tick) {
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
  return svg + "</g>\n";
}

// Injected faults, which only tests make, are in the legend only when the
// run met one. An entry that would pass the right edge starts a row of its
// own; `rows` tells how many there are.
std::string Legend(const Recording& recording, double top, int& rows) {
  const bool faults = std::any_of(recording.events.begin(), recording.events.end(),
                                  [](const Event& event) { return event.kind == Kind::kFault; });
  std::string svg = "<g class=\"legend\">\n";
  double x = 10;
  rows = 1;
  for (const Look& look : kLooks) {
    if (look.drawn == Drawn::kFault && !faults) continue;
    const double width = 26 + kCell * Cells(look.legend);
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
                                   ? std::string("fill=\"") + kJobColours[0] + "\" "
                                   : std::string();
      mark = Rect(0, 1, 18, 12, fill + look.style);
    }
    svg += "<g transform=\"translate(" + Number(x) + " " + Number(top) + ")\">" + mark +
           Text(26, 11, look.legend, "class=\"small\"") + "</g>\n";
    x += width + 12;
  }
  return svg + "</g>\n";
}

// "1 page", "2 pages".
std::string Count(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the run did, as its output files show it: the pages stamped in the
// files that stayed, apart from the pages a stop cut short.
std::string SummaryOf(const Recording& recording, const Tally& tally) {
  return Count(recording.threadCount, "thread", "threads") + " in " +
         Count(recording.threads.size(), "lane", "lanes") + ", " +
         Count(tally.jobs, "job", "jobs") + ", " +
         Count(tally.wholePages, "whole page", "whole pages") + " printed, " +
         Count(tally.cutPages, "page", "pages") + " cut by a stop, " +
         Count(tally.stops, "stop honoured", "stops honoured");
}

std::string Summary(const Recording& recording) {
  if (recording.tally.known) return SummaryOf(recording, recording.tally);
  TallyCounter counter;
  for (const Event& event : recording.events) counter.Count(event);
  return SummaryOf(recording, counter.tally());
}

}  // namespace

namespace {

// The pixel columns thinning keeps apart: a few to each of the picture's.
constexpr long long kColumns = 1024;
constexpr size_t kFewEvents = 4096;

// The value of the text argument `key` of `event`; empty when it has none.
std::string ArgumentOf(const Event& event, const char* key) {
  for (const auto& [name, value] : event.text) {
    if (name == key) return value;
  }
  return "";
}

}  // namespace

void TallyCounter::Count(const Event& event) {
  if (event.kind == Kind::kStopHonoured) ++tally_.stops;
  if (event.phase != 'X') return;
  if (event.kind == Kind::kPage) {
    const std::string end = ArgumentOf(event, "end");
    if (end == "cut by a stop") ++tally_.cutPages;
    if (end == "stamped") ++stampedPages_[event.thread];
  } else if (event.kind == Kind::kJob) {
    ++tally_.jobs;
    const size_t stamped = stampedPages_[event.thread];
    stampedPages_.erase(event.thread);
    if (ArgumentOf(event, "end") != "failed: output not written") tally_.wholePages += stamped;
  }
}

void TimelineEvents::Take(const Event& event) {
  counter_.Count(event);
  events_.push_back(event);
  if (events_.size() <= std::max(limit_, kFewEvents)) return;
  Thin();
  limit_ = 2 * events_.size();
}

void TimelineEvents::Thin() {
  long long end = 1;
  for (const Event& event : events_) end = std::max(end, event.ts + event.dur);
  const long long column = std::max(1LL, end / kColumns);
  // Per counter and column: its first, lowest, highest and last sample.
  std::map<std::pair<std::string, long long>, std::vector<size_t>> samples;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (events_[i].phase != 'C') continue;
    std::vector<size_t>& kept = samples[{events_[i].name, events_[i].ts / column}];
    const double value = events_[i].numbers.front().second;
    if (kept.empty()) {
      kept = {i, i, i, i};
      continue;
    }
    if (value < events_[kept[1]].numbers.front().second) kept[1] = i;
    if (value > events_[kept[2]].numbers.front().second) kept[2] = i;
    kept[3] = i;
  }
  std::vector<bool> keep(events_.size(), false);
  for (const auto& [key, kept] : samples) {
    for (size_t i : kept) keep[i] = true;
  }
  // Other marks and short spans: the first of a kind in a lane's column.
  std::set<std::tuple<int, char, std::string, long long>> seen;
  std::set<int> flows;  // the requests whose arrow is kept
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event& event = events_[i];
    if (event.phase == 'C') continue;
    if (event.phase == 'X' && event.dur >= column) {
      keep[i] = true;
    } else if (event.phase == 'f') {
      keep[i] = flows.count(event.flow) != 0;
    } else {
      // A span too short for a column stands for its kind there; a mark
      // keeps its name (a refusal, a stop, an admin command).
      const std::string name =
          event.phase == 'X' ? std::to_string(static_cast<int>(event.kind)) : event.name;
      keep[i] = seen.insert({event.thread, event.phase, name, event.ts / column}).second;
      if (keep[i] && event.phase == 's') flows.insert(event.flow);
    }
  }
  std::vector<Event> thinned;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (keep[i]) thinned.push_back(std::move(events_[i]));
  }
  events_.swap(thinned);
}

namespace {

// The picture's head: the document, its style and arrow, its white ground,
// the title (the run's length, its clock and seed) and the summary.
std::string Head(const Recording& recording, const Layout& layout, double height) {
  char heading[256];
  std::snprintf(heading, sizeof heading, "%s: %.1f s%s", recording.program.c_str(),
                static_cast<double>(layout.end) / 1e6,
                recording.virtualTime ? (" of virtual time, seed " + recording.seed).c_str()
                                      : " of real time");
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

}  // namespace

std::string TimelineSvg(const Recording& recording) {
  Layout layout;
  layout.end = std::max<long long>(recording.end, 1000000);
  const std::vector<Span> spans = Spans(recording);
  std::map<std::string, int> colours;

  // From the top: the lanes, the queue, paper and ink, the axis, the legend.
  const double lanesBottom = kTop + kLane * static_cast<double>(recording.threads.size());
  const double panelsTop = lanesBottom + 16;
  const double axisTop = panelsTop + kQueueHeight + 14 + 2 * (kSupplyHeight + 6) + 2;
  const double legendTop = axisTop + 32;
  int legendRows = 1;
  const std::string legend = Legend(recording, legendTop, legendRows);
  const double height = legendTop + kLegendRow * legendRows;

  return Head(recording, layout, height) + Lanes(recording, spans, layout, colours) +
         Flows(recording, layout) + Instants(recording, layout, lanesBottom) +
         Panels(recording, layout, panelsTop) + Axis(layout, axisTop, kTop) + legend + "</svg>\n";
}

}  // namespace trace

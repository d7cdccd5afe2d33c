#include "trace/timeline_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "trace/text.h"

namespace trace {
namespace {

constexpr double kWidth = 1200;
constexpr double kLeft = 150;  // lane labels
constexpr double kRight = 24;
constexpr double kPlot = kWidth - kLeft - kRight;
constexpr double kTop = 56;
constexpr double kLane = 30;
constexpr double kQueueHeight = 60;
constexpr double kSupplyHeight = 80;

// Colours for jobs, by file: distinct, and dark enough for white text.
constexpr const char* kJobColours[] = {"#3b7dd8", "#d8843b", "#3ba55c", "#9b59b6",
                                       "#c0392b", "#16a085", "#7f8c8d", "#b7950b"};

struct Span {
  int lane = 0;
  std::string name;
  std::string category;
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

// The spans of the recording, each from its begin to its end on its lane.
std::vector<Span> Spans(const Recording& recording) {
  std::vector<Span> spans;
  std::map<int, std::vector<Span>> open;
  for (const Event& event : recording.events) {
    if (event.phase == 'B') {
      Span span;
      span.lane = event.thread;
      span.name = event.name;
      span.category = event.category;
      span.start = event.ts;
      for (const auto& [key, value] : event.text) span.text[key] = value;
      for (const auto& [key, value] : event.numbers) span.numbers[key] = value;
      open[event.thread].push_back(span);
    } else if (event.phase == 'E') {
      std::vector<Span>& stack = open[event.thread];
      if (stack.empty()) continue;
      Span span = stack.back();
      stack.pop_back();
      span.end = event.ts;
      for (const auto& [key, value] : event.text) span.text[key] = value;
      for (const auto& [key, value] : event.numbers) span.numbers[key] = value;
      spans.push_back(span);
    }
  }
  return spans;
}

const char* JobColour(const std::string& file, std::map<std::string, int>& colours) {
  auto found = colours.find(file);
  if (found == colours.end()) {
    found = colours.emplace(file, static_cast<int>(colours.size())).first;
  }
  return kJobColours[found->second % (sizeof kJobColours / sizeof kJobColours[0])];
}

std::string Lanes(const Recording& recording, const std::vector<Span>& spans, const Layout& layout,
                  std::map<std::string, int>& colours) {
  std::string svg;
  std::string labels;  // drawn over every shape of their lane
  for (size_t lane = 0; lane < recording.threads.size(); ++lane) {
    const double y = kTop + kLane * static_cast<double>(lane);
    svg += "<g class=\"lane\" data-thread=\"" + XmlText(recording.threads[lane]) + "\">\n";
    svg += Rect(0, y, kWidth, kLane, lane % 2 == 0 ? "fill=\"#f4f4f4\"" : "fill=\"#e6e6e6\"");
    svg += Text(10, y + 19, recording.threads[lane], "class=\"label\"");
    // Drawn in order: the worker's run, Print calls and their pauses, jobs,
    // pages, then the pauses of pages over them, lighter; labels last.
    labels.clear();
    for (const char* category : {"worker", "print", "job", "page", "pause"}) {
      for (const Span& span : spans) {
        if (span.lane != static_cast<int>(lane) || span.category != category) continue;
        const double x = layout.X(span.start);
        const double w = std::max(layout.X(span.end) - x, 1.5);
        const std::string what = span.category;
        if (what == "worker") {
          svg += Rect(x, y + 2, w, kLane - 4,
                      "fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 2\"");
        } else if (what == "print") {
          svg += Rect(x, y + 6, w, kLane - 12, "fill=\"#cfe0f5\" stroke=\"#7fa6d6\"");
          const std::string label = TextOf(span, "user") + " " + TextOf(span, "file");
          if (w > 7.0 * static_cast<double>(label.size())) {
            labels += Text(x + 4, y + 19, label, "class=\"small\"");
          }
        } else if (what == "job") {
          svg += Rect(x, y + 4, w, kLane - 8,
                      "fill=\"" + std::string(JobColour(TextOf(span, "file"), colours)) +
                          "\" fill-opacity=\"0.3\"");
        } else if (what == "page") {
          // A page is printed at once and then paused after: its block
          // runs to the end of that pause.
          double end = layout.X(span.end);
          for (const Span& pause : spans) {
            if (pause.lane == span.lane && pause.category == "pause" && pause.start == span.end) {
              end = layout.X(pause.end);
            }
          }
          const double width = std::max(end - x, 2.0);
          svg += Rect(x, y + 4, width, kLane - 8,
                      "fill=\"" + std::string(JobColour(TextOf(span, "file"), colours)) +
                          "\" stroke=\"#fff\" stroke-width=\"0.5\"");
          const std::string page = "p" + JsonNumber(NumberOf(span, "page"));
          const std::string label = TextOf(span, "file") + " " + page;
          if (width > 6.5 * static_cast<double>(label.size()) + 6) {
            labels += Text(x + 3, y + 19, label, "class=\"onblock\"");
          } else if (width > 6.5 * static_cast<double>(page.size()) + 4) {
            labels += Text(x + 2, y + 19, page, "class=\"onblock\"");
          }
        } else if (what == "pause") {
          const bool inJob = std::any_of(spans.begin(), spans.end(), [&](const Span& job) {
            return job.lane == span.lane && job.category == "job" && job.start <= span.start &&
                   span.end <= job.end;
          });
          svg += Rect(x, y + 4, w, kLane - 8,
                      inJob ? "fill=\"#fff\" fill-opacity=\"0.55\""
                            : "fill=\"#e9f1fb\" fill-opacity=\"0.8\"");
        }
      }
    }
    svg += labels + "</g>\n";
  }
  return svg;
}

std::string Instants(const Recording& recording, const Layout& layout, double lanesBottom) {
  std::string svg = "<g class=\"instants\">\n";
  for (const Event& event : recording.events) {
    if (event.phase != 'i') continue;
    const double x = layout.X(event.ts);
    const double y = kTop + kLane * event.thread;
    const std::string& what = event.category;
    std::string title = event.name;
    for (const auto& [key, value] : event.text) {
      title += " ";
      title += key;
      title += "=";
      title += value;
    }
    svg += "<g><title>" + XmlText(title) + "</title>";
    if (event.name == "stop raised") {
      svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(x) +
             "\" y2=\"" + Number(lanesBottom) +
             "\" stroke=\"#d62728\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>";
      svg += "<path d=\"M" + Number(x - 6) + " " + Number(y + 1) + " L" + Number(x + 6) + " " +
             Number(y + 1) + " L" + Number(x) + " " + Number(y + 11) + " Z\" fill=\"#d62728\"/>";
    } else if (event.name == "stop honoured") {
      svg += Rect(x - 4, y + 11, 8, 8, "fill=\"#d62728\" stroke=\"#fff\"");
    } else if (what == "refusal") {
      svg += "<path d=\"M" + Number(x - 4) + " " + Number(y + 11) + " L" + Number(x + 4) + " " +
             Number(y + 19) + " M" + Number(x + 4) + " " + Number(y + 11) + " L" + Number(x - 4) +
             " " + Number(y + 19) + "\" stroke=\"#333\" stroke-width=\"2\" fill=\"none\"/>";
    } else if (what == "admin") {
      svg += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y + 15) +
             "\" r=\"4\" fill=\"#8e44ad\"/>";
    } else if (what == "recharge") {
      svg += Rect(x - 1, y + 6, 2, kLane - 12, "fill=\"#27ae60\"");
    }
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

  // Paper and ink, each between its own lowest and highest level.
  const double supplyTop = top + kQueueHeight + 14;
  const Series paper = CounterSeries(recording, "paper");
  const Series ink = CounterSeries(recording, "ink");
  svg += "<g class=\"supply\">\n";
  svg += Rect(kLeft, supplyTop, kPlot, kSupplyHeight, "fill=\"#fafafa\" stroke=\"#ccc\"");
  auto range = [](const Series& series) {
    if (series.points.empty()) return std::string("-");
    return JsonNumber(series.points.front().second) + " \xE2\x86\x92 " +
           JsonNumber(series.points.back().second);
  };
  svg += Text(10, supplyTop + 16, "paper (sheets)", "class=\"label\" fill=\"#1f77b4\"");
  svg += Text(10, supplyTop + 31, range(paper), "class=\"small\" fill=\"#1f77b4\"");
  svg += Text(10, supplyTop + 52, "ink (units)", "class=\"label\" fill=\"#222\"");
  svg += Text(10, supplyTop + 67, range(ink), "class=\"small\" fill=\"#222\"");
  svg += Steps(paper, layout, supplyTop + 4, kSupplyHeight - 8, paper.low, paper.high, "#1f77b4");
  svg += Steps(ink, layout, supplyTop + 4, kSupplyHeight - 8, ink.low, ink.high, "#222");
  svg += "</g>\n";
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

std::string Legend(double top) {
  struct Entry {
    const char* label;
    std::string mark;
  };
  const Entry entries[] = {
      {"Print call", Rect(0, 2, 18, 10, "fill=\"#cfe0f5\" stroke=\"#7fa6d6\"")},
      {"worker's run",
       Rect(0, 1, 18, 12, "fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 2\"")},
      {"job", Rect(0, 1, 18, 12, "fill=\"#3b7dd8\" fill-opacity=\"0.3\"")},
      {"page", Rect(0, 1, 18, 12, "fill=\"#3b7dd8\"")},
      {"pause", Rect(0, 1, 18, 12, "fill=\"#9dbdeb\"")},
      {"stop raised / honoured",
       "<path d=\"M0 1 L10 1 L5 10 Z\" fill=\"#d62728\"/>" + Rect(12, 4, 8, 8, "fill=\"#d62728\"")},
      {"refused", "<path d=\"M2 2 L10 10 M10 2 L2 10\" stroke=\"#333\" stroke-width=\"2\"/>"},
      {"admin / recharge step", "<circle cx=\"5\" cy=\"7\" r=\"4\" fill=\"#8e44ad\"/>" +
                                    Rect(13, 1, 2, 12, "fill=\"#27ae60\"")},
      {"request to its job", "<path d=\"M0 7 L18 7\" stroke=\"#555\" marker-end=\"url(#arrow)\"/>"},
  };
  std::string svg = "<g class=\"legend\">\n";
  double x = 10;
  for (const Entry& entry : entries) {
    svg += "<g transform=\"translate(" + Number(x) + " " + Number(top) + ")\">" + entry.mark +
           Text(26, 11, entry.label, "class=\"small\"") + "</g>\n";
    x += 26 + 6.2 * static_cast<double>(std::string(entry.label).size()) + 16;
  }
  return svg + "</g>\n";
}

}  // namespace

std::string TimelineSvg(const Recording& recording) {
  Layout layout;
  layout.end = std::max<long long>(recording.end, 1000000);
  const std::vector<Span> spans = Spans(recording);
  std::map<std::string, int> colours;

  const double lanesBottom = kTop + kLane * static_cast<double>(recording.threads.size());
  const double panelsTop = lanesBottom + 16;
  const double axisTop = panelsTop + kQueueHeight + 14 + kSupplyHeight + 8;
  const double legendTop = axisTop + 32;
  const double height = legendTop + 26;

  int pages = 0;
  int jobs = 0;
  int stops = 0;
  for (const Span& span : spans) {
    pages += span.category == "page";
    jobs += span.category == "job";
  }
  for (const Event& event : recording.events) stops += event.name == "stop honoured";
  char heading[256];
  std::snprintf(heading, sizeof heading, "%s: %.1f s%s", recording.program.c_str(),
                static_cast<double>(layout.end) / 1e6,
                recording.virtualTime ? (" of virtual time, seed " + recording.seed).c_str()
                                      : " of real time");
  char summary[256];
  std::snprintf(summary, sizeof summary,
                "%zu threads, %d jobs, %d pages printed, %d stops honoured",
                recording.threads.size(), jobs, pages, stops);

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
  svg += Text(10, 42, summary, "class=\"label\"");
  svg += Lanes(recording, spans, layout, colours);
  svg += Flows(recording, layout);
  svg += Instants(recording, layout, lanesBottom);
  svg += Panels(recording, layout, panelsTop);
  svg += Axis(layout, axisTop, kTop);
  svg += Legend(legendTop);
  svg += "</svg>\n";
  return svg;
}

}  // namespace trace

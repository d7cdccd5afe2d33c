// The lanes of the picture: each thread's spans as blocks, and their labels
// kept clear of one another and of the marks.
#include <algorithm>
#include <vector>

#include "trace/escape.h"
#include "trace/timeline_looks.h"
#include "trace/timeline_parts.h"

namespace trace {
namespace timeline {
namespace {

// How long after a page's end the pause after it may begin: at once in
// virtual time, a few microseconds later in real time.
constexpr long long kPageToPauseUs = 50000;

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
// The fewest cells of a cut label worth drawing.
constexpr double kLeastCells = 6;
// The narrowest job that is drawn with its start line.
constexpr double kLeastForStart = 8;
// The cells a lane's name may take beside the plot.
constexpr double kLabelCells = 18;

// A job's start: a dark line across the lane.
std::string JobStart(double x, double y) {
  return Rect(x - 0.6, y + 1, 1.2, kLane - 2, "fill=\"#222\"");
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
        y_(layout.top + kLane * static_cast<double>(lane)) {
    for (const Event& event : recording.events) {
      if (event.phase == 'i' && event.thread == lane) {
        const double x = layout.X(event.ts);
        room_.Claim(x - kMarkHalf, x + kMarkHalf);
      }
    }
    for (const Span& span : spans) {
      if (span.lane == lane && span.kind == Kind::kPage) {
        const double x = layout.X(span.start);
        blocks_.emplace_back(x, x + PageWidth(span, x));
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
    return svg + starts_ + labels_ + "</g>\n";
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

  // Whether a label from `from`, `width` wide, lies on no page's block.
  bool OffBlocks(double from, double width) const {
    return std::none_of(blocks_.begin(), blocks_.end(), [&](const auto& block) {
      return from < block.second + 1 && from + width > block.first - 1;
    });
  }

  // A page is printed, then paused after: its block runs on to the end of
  // the pause that follows it (in real time a little after the page's end),
  // and is never less than a few pixels.
  double PageWidth(const Span& span, double x) const {
    double end = layout_.X(span.end);
    for (const Span& pause : spans_) {
      if (pause.lane == span.lane && pause.kind == Kind::kPause && pause.start >= span.end &&
          pause.start - span.end <= kPageToPauseUs) {
        end = layout_.X(pause.end);
        break;
      }
    }
    return std::max(end - x, kLeast);
  }

  std::string Shape(const Span& span) {
    if (span.end < layout_.start || span.start > layout_.end) return "";
    const double x = layout_.X(span.start);
    const double w = std::max(layout_.X(span.end) - x, 1.5);
    switch (span.kind) {
      case Kind::kWorker:
        // A run that printed nothing is told by its job's mark.
        return PrintedAJob(span, spans_) ? Block(LookOf(Drawn::kWorkerRun), x, y_, w) : "";
      case Kind::kPrint:
        return PrintCall(span, x, w);
      case Kind::kJob: {
        if (!Printed(span)) return "";
        const std::string colour = JobColour(TextOf(span, "file"), colours_);
        // Where one job ends and the next begins on a lane, its start line
        // (drawn over the pages) tells them apart; jobs too narrow for it
        // would be all lines.
        if (w >= kLeastForStart) starts_ += JobStart(x, y_);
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

  std::string Page(const Span& span, double x) {
    const double width = PageWidth(span, x);
    const std::string page = "p" + JsonNumber(NumberOf(span, "page"));
    // On the block when it fits there, else just after it (the last page of
    // a job has no pause to run on into) where no other block is.
    if (!Label(x + 3, x + width, TextOf(span, "file") + " " + page, "class=\"onblock\"") &&
        !Label(x + 2, x + width, page, "class=\"onblock\"") &&
        OffBlocks(x + width + 2, kCell * Cells(page))) {
      Label(x + width + 2, kWidth - kRight, page, "class=\"small\"");
    }
    return Block(LookOf(Drawn::kPage), x, y_, width,
                 "class=\"page\" data-page=\"" + page + "\" data-end=\"" +
                     XmlText(TextOf(span, "end")) + "\" fill=\"" +
                     JobColour(TextOf(span, "file"), colours_) + "\" ");
  }

  std::string Pause(const Span& span, double x, double w) {
    return Block(LookOf(PauseLook(span, spans_)), x, y_, w);
  }

  const std::vector<Span>& spans_;
  const Layout& layout_;
  std::map<std::string, int>& colours_;
  const int lane_;
  const double y_;
  LabelRoom room_;
  std::vector<std::pair<double, double>> blocks_;  // the pages' blocks
  std::string starts_;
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

}  // namespace timeline
}  // namespace trace

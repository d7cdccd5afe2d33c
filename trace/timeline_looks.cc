/*
 * Turns a recording's events into the spans the picture is drawn from, and holds the one table of
 * looks that gives each drawn thing its legend text, inset, style and mark. Spans flattens and
 * orders the events; the predicates after it work on those spans to decide whether a job, a
 * worker's run or a pause shows, and how. Instants take another path: DrawnAs maps an event's kind
 * to a look, and LookOf fetches its row, whose mark function builds the SVG. The table is
 * constant, so the references LookOf returns stay valid for the whole program.
 */
#include "trace/timeline_looks.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "trace/timeline_parts.h"

namespace trace {
namespace timeline {

std::string TextOf(const Span& span, const std::string& key) {
  const auto found = span.text.find(key);
  return found == span.text.end() ? std::string() : found->second;
}

// A missing key reads as 0, the same as a stored 0; Printed relies on this for a stopped job that
// carries no paper count.
double NumberOf(const Span& span, const std::string& key) {
  const auto found = span.numbers.find(key);
  return found == span.numbers.end() ? 0 : found->second;
}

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
    span.answer = event.answer;
    span.jobEnd = event.jobEnd;
    // When an event carries a key twice, the later value wins, here and for the numbers below.
    for (const auto& [key, value] : event.text) span.text[key] = value;
    for (const auto& [key, value] : event.numbers) span.numbers[key] = value;
    spans.push_back(span);
  }
  // Starts first, and of two that start together the longer (the outer).
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    // PrintedAJob's binary search needs this order by start. For example 100-900 comes before
    // 100-300, and both before 200-250; spans equal in start and end keep the recording's order.
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  return spans;
}

// A span without an answer compares unequal to both values, so it is no stop.
bool IsStop(const Span& span) {
  return span.answer == RequestAnswer::kStop || span.answer == RequestAnswer::kNothingToStop;
}

// The pause must lie wholly within a job on its own lane, shared ends included: with a job at
// 100-500, a pause at 450-500 is inside, one at 450-501 is not.
Drawn PauseLook(const Span& pause, const std::vector<Span>& spans) {
  const bool inJob = std::any_of(spans.begin(), spans.end(), [&](const Span& job) {
    return job.lane == pause.lane && job.kind == Kind::kJob && job.start <= pause.start &&
           pause.end <= job.end;
  });
  return inJob ? Drawn::kPagePause : Drawn::kPause;
}

bool PrintedAJob(const Span& worker, const std::vector<Span>& spans) {
  // Finds the first span that starts no earlier than the run, so a job starting on the same tick
  // is still seen, even when it sorts ahead of the run itself.
  auto it = std::lower_bound(spans.begin(), spans.end(), worker.start,
                             [](const Span& span, long long start) { return span.start < start; });
  // Sorted starts let the scan end at the first span that begins after the run; only a job's start
  // is tested against the run, not its end.
  for (; it != spans.end() && it->start <= worker.end; ++it) {
    if (it->lane == worker.lane && it->kind == Kind::kJob && Printed(*it)) return true;
  }
  return false;
}

// Spans other than jobs, and jobs with no recorded end, count as printed.
bool Printed(const Span& span) {
  if (span.kind != Kind::kJob || !span.jobEnd.has_value()) return true;
  switch (*span.jobEnd) {
    case JobEnd::kNoFile:
    case JobEnd::kShortOfSupply:
    case JobEnd::kCannotCreate:
      return false;
    case JobEnd::kStopped:
      return NumberOf(span, "paper used") > 0;
    // This takes in a job whose output could not be written: it is still drawn, though
    // TallyCounter leaves its pages out of the whole ones.
    default:
      return true;
  }
}

namespace {

// Row order is the legend's order, and the first row is also what LookOf falls back to. The job
// and page styles carry no fill because the lanes put the file's colour in front of them; a fill
// here would give the element that attribute twice.
constexpr Look kLooks[] = {
    {Drawn::kPrintCall, "Print call", 6, "fill=\"#e4e4e4\" stroke=\"#8c8c8c\"", nullptr},
    {Drawn::kStop, "stop", 6, "fill=\"#f6d5d5\" stroke=\"#d62728\"", nullptr},
    {Drawn::kWorkerRun, "worker's run", 2, "fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 2\"",
     nullptr},
    {Drawn::kJob, "job", 4, "fill-opacity=\"0.3\" stroke-width=\"0.5\"", nullptr},
    {Drawn::kPage, "page", 4, "stroke=\"#fff\" stroke-width=\"0.5\"", nullptr},
    {Drawn::kPause, "pause", 4, "fill=\"#c8c8c8\" fill-opacity=\"0.8\"", nullptr},
    // Drawn over the page before it, which shows through.
    {Drawn::kPagePause, "pause after a page", 4, "fill=\"#fff\" fill-opacity=\"0.55\"", nullptr},
    {Drawn::kStopRaised, "stop raised", 0, "fill=\"#d62728\"",
     [](double x, double y, const char* style) {
       // A triangle pointing down, its tip at y + 11, where the stop squares begin, so a stop
       // raised and honoured at the same x shows both marks.
       return Path("M" + At(x - 6, y + 1) + " L" + At(x + 6, y + 1) + " L" + At(x, y + 11) + " Z",
                   style);
     }},
    {Drawn::kStopHonoured, "stop honoured", 0, "fill=\"#d62728\" stroke=\"#fff\"",
     [](double x, double y, const char* style) { return Rect(x - 4, y + 11, 8, 8, style); }},
    {Drawn::kNothingToStop, "stop with nothing to stop", 0,
     "fill=\"#fff\" stroke=\"#d62728\" stroke-width=\"1.5\"",
     [](double x, double y, const char* style) { return Rect(x - 4, y + 11, 8, 8, style); }},
    {Drawn::kRefused, "refused", 0, "stroke=\"#333\" stroke-width=\"2\" fill=\"none\"",
     [](double x, double y, const char* style) {
       return Path("M" + At(x - 4, y + 11) + " L" + At(x + 4, y + 19) + " M" + At(x + 4, y + 11) +
                       " L" + At(x - 4, y + 19),
                   style);
     }},
    {Drawn::kAdmin, "admin", 0, "fill=\"#8e44ad\"",
     [](double x, double y, const char* style) {
       // Centred 15 below the lane's top, level with the middle of the stop squares (11 + 4).
       return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y + 15) + "\" r=\"4\" " + style +
              "/>";
     }},
    {Drawn::kRecharge, "recharge step", 0, "fill=\"#27ae60\"",
     [](double x, double y, const char* style) {
       // Starts 6 down and is 12 shorter than the lane, which leaves 6 free at either end.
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
    {Drawn::kInterrupt, "interrupted", 0, "fill=\"#000\" stroke=\"#000\" stroke-width=\"1\"",
     [](double x, double y, const char* style) {
       return Path("M" + At(x - 5, y + 10) + " H" + Number(x + 5) + " V" + Number(y + 20) + " H" +
                       Number(x - 5) + " Z",
                   style);
     }},
};

}  // namespace

const Look& LookOf(Drawn drawn) {
  for (const Look& look : kLooks) {
    if (look.drawn == drawn) return look;
  }
  return kLooks[0];
}

const std::vector<Look>& Looks() {
  // Copied from the table once, on the first call; later calls return the same vector.
  static const std::vector<Look> looks(std::begin(kLooks), std::end(kLooks));
  return looks;
}

// On false, `drawn` is left as it was, so the result must be checked before it is used.
bool DrawnAs(Kind kind, Drawn& drawn) {
  // The instants a picture marks; the other kinds are spans, counters or
  // arrows, or not drawn (a stop cleared).
  static constexpr std::pair<Kind, Drawn> kMarked[] = {
      {Kind::kStopRaised, Drawn::kStopRaised},
      {Kind::kStopHonoured, Drawn::kStopHonoured},
      {Kind::kRefusal, Drawn::kRefused},
      {Kind::kAdmin, Drawn::kAdmin},
      {Kind::kRecharge, Drawn::kRecharge},
      {Kind::kFault, Drawn::kFault},
      {Kind::kQueued, Drawn::kQueued},
      {Kind::kInterrupt, Drawn::kInterrupt},
      {Kind::kNothingToStop, Drawn::kNothingToStop},
  };
  for (const auto& [marked, as] : kMarked) {
    if (marked != kind) continue;
    drawn = as;
    return true;
  }
  return false;
}

}  // namespace timeline
}  // namespace trace

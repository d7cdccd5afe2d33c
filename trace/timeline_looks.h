// How each thing of the picture is drawn, and the spans it is drawn from:
// what the lanes, the marks over them and the legend share. Only
// trace/timeline*.cc include this.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trace/recorder.h"

namespace trace {
namespace timeline {

struct Span {
  int lane = 0;
  std::string name;
  Kind kind = Kind::kPrint;
  long long start = 0;
  long long end = 0;
  std::map<std::string, std::string> text;
  std::map<std::string, double> numbers;
  std::optional<RequestAnswer> answer;  // a Print call's
  std::optional<JobEnd> jobEnd;         // a job's
};

std::string TextOf(const Span& span, const std::string& key);
double NumberOf(const Span& span, const std::string& key);
/// The spans of the recording, each from its start to its end on its lane.
std::vector<Span> Spans(const Recording& recording);
/// Whether `span` is one of the Print calls that stopped the printer.
bool IsStop(const Span& span);
/// Whether `span` is a job that printed: one refused, or ended by a stop
/// before its first line, is told by its mark alone.
bool Printed(const Span& span);
/// Whether the worker's run `worker`, one of `spans` (as Spans orders
/// them), printed a job.
bool PrintedAJob(const Span& worker, const std::vector<Span>& spans);

// Work of no length still shows as a mark this wide.
constexpr double kLeast = 4;

// How each thing is drawn, in the lanes and in the legend alike: a span as
// a block `inset` inside its lane, an instant as its mark at (x, lane top).
enum class Drawn {
  kPrintCall,
  kStop,
  kWorkerRun,
  kJob,
  kPage,
  kPause,
  kPagePause,
  kStopRaised,
  kStopHonoured,
  kNothingToStop,
  kRefused,
  kAdmin,
  kRecharge,
  kRequest,
  kFault,
  kQueued,
  kInterrupt,
};
struct Look {
  Drawn drawn;
  const char* legend;
  double inset;       // spans
  const char* style;  // fill and stroke; a job's and a page's fill is its file's colour
  std::string (*mark)(double x, double y, const char* style);  // instants; null for spans
};

const Look& LookOf(Drawn drawn);
/// Every look, in the legend's order.
const std::vector<Look>& Looks();
/// How an instant of `kind` is drawn; false for one that is not.
bool DrawnAs(Kind kind, Drawn& drawn);
/// How the pause `pause`, one of `spans`, is drawn: inside a job it
/// lightens the page it follows; alone it is a Print call's wait.
Drawn PauseLook(const Span& pause, const std::vector<Span>& spans);

}  // namespace timeline
}  // namespace trace

// The trace and the timeline of a run: the trace is well-formed JSON that
// agrees with the run (its threads, spans, pages, queue, stops, flows), and
// both writers keep every text they put in well-formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/standard_output.h"
#include "runner/run_tests.h"
#include "service/events.h"
#include "service/print_request.h"
#include "sim/virtual_time.h"
#include "tests/service_fixture.h"
#include "tests/support/json.h"
#include "tests/support/print_form.h"
#include "tests/support/recorded_run.h"
#include "tests/support/whole_run_check.h"
#include "trace/escape.h"
#include "trace/recorder.h"
#include "trace/timeline_events.h"
#include "trace/timeline_svg.h"
#include "trace/trace_json.h"

namespace fs = std::filesystem;

namespace {

// A whole run in virtual time, recorded; its transcript, files and trace.
struct TracedRun {
  std::string transcript;
  trace::Recording recording;
  JsonValue trace;
  std::vector<std::string> outputs;  // the output files' text, by name
};

TracedRun RunTraced(std::uint64_t seed) {
  TracedRun run;
  const ScratchFolder scratch(ScratchFolder::Enter::kYes);
  const fs::path& folder = scratch.path();
  WriteWholeRunInputs(folder.string());
  ResetServiceState();
  platform::StartOutputCapture();
  sim::VirtualTimeOptions options;
  options.seed = seed;
  options.start = FakeEnv::kStart;
  options.threadName = "runner";
  {
    RecordedRun recorded(options, "printsim");
    RunTests();
    DrainPrintThreads();
    run.recording = recorded.Recording();
  }
  run.transcript = platform::StopOutputCapture();
  for (const std::string& name : OutputFilesIn(folder.string())) {
    run.outputs.push_back(ReadText((folder / name).string()));
  }
  std::string error;
  EXPECT_TRUE(ParseJson(trace::TraceJson(run.recording), run.trace, error)) << error;
  return run;
}

struct TracedSpan {
  double start, end;
  std::string name;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The first six seeds' runs, traced. Each test traces its own and lets them
// go: kept for the process, their parsed traces would weigh on a 32-bit
// process that starts thousands of threads in a later test.
std::vector<TracedRun> TracedRuns() {
  std::vector<TracedRun> traced;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) traced.push_back(RunTraced(seed));
  return traced;
}

TEST(TraceTest, EveryEventIsOneAStrictReaderTakes) {
  const std::vector<TracedRun> runs = TracedRuns();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(i + 1));
    const TracedRun& run = runs[i];
    const std::vector<JsonValue>& events = run.trace["traceEvents"].items;
    ASSERT_GT(events.size(), 50u);
    EXPECT_EQ(run.trace["otherData"]["clock"].text, "virtual");
    std::set<double> flowsStarted;
    for (const JsonValue& event : events) {
      const std::string phase = event["ph"].text;
      EXPECT_EQ(event["pid"].number, 1);
      EXPECT_GE(event["tid"].number, 1) << "readers drop thread 0";
      // Strict readers want both on every event.
      EXPECT_EQ(event["cat"].kind, JsonValue::Kind::kString) << phase;
      EXPECT_EQ(event["args"].kind, JsonValue::Kind::kObject) << phase;
      EXPECT_NE(phase, "B") << "spans are complete events";
      EXPECT_NE(phase, "E") << "spans are complete events";
      if (phase == "M") {
        EXPECT_EQ(event["cat"].text, "__metadata");
        continue;
      }
      EXPECT_GE(event["ts"].number, 0);
      // What happens at one instant is spread a microsecond apart.
      EXPECT_LE(event["ts"].number, 20.0e6 + 1000) << "after the run's 20 s";
      if (phase == "X") {
        EXPECT_GE(event["dur"].number, 1) << event["name"].text << " lasts 0";
      }
      if (phase == "C" && event["name"].text == "queue") {
        EXPECT_GE(event["args"]["jobs"].number, 0);
        EXPECT_LE(event["args"]["jobs"].number, 5);
      }
      if (phase == "s") flowsStarted.insert(event["id"].number);
      if (phase == "f") {
        EXPECT_EQ(flowsStarted.count(event["id"].number), 1u) << "a flow from nowhere";
      }
    }
  }
}

// On each thread, spans nest: one starts inside another and ends inside it
// too, or after it ended; no two start or end at one timestamp, so that no
// reader has to guess the order.
TEST(TraceTest, SpansNestOnEachThreadAndNeverShareAnInstant) {
  const std::vector<TracedRun> runs = TracedRuns();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(i + 1));
    std::map<int, std::vector<TracedSpan>> spans;  // per thread
    for (const JsonValue& event : runs[i].trace["traceEvents"].items) {
      if (event["ph"].text != "X") continue;
      const double ts = event["ts"].number;
      spans[static_cast<int>(event["tid"].number)].push_back(
          {ts, ts + event["dur"].number, event["name"].text});
    }
    for (auto& [tid, list] : spans) {
      std::sort(list.begin(), list.end(), [](const TracedSpan& a, const TracedSpan& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
      });
      std::vector<TracedSpan> stack;
      std::set<double> starts;
      std::set<double> ends;
      for (const TracedSpan& span : list) {
        EXPECT_TRUE(starts.insert(span.start).second) << "two spans start together on " << tid;
        EXPECT_TRUE(ends.insert(span.end).second) << "two spans end together on " << tid;
        while (!stack.empty() && stack.back().end <= span.start) stack.pop_back();
        if (!stack.empty()) {
          EXPECT_LE(span.end, stack.back().end)
              << span.name << " crosses " << stack.back().name << " on thread " << tid;
        }
        stack.push_back(span);
      }
    }
  }
}

// Its threads, jobs, pages, stops and requests are the ones the transcript
// and the output files show.
TEST(TraceTest, ItsThreadsPagesStopsAndRequestsAreTheRuns) {
  const std::vector<TracedRun> runs = TracedRuns();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(i + 1));
    const TracedRun& run = runs[i];
    std::map<int, std::string> threads;
    std::set<double> flowsStarted;
    int pages = 0;
    int stampedPages = 0;
    int stopsRaised = 0;
    int stopsHonoured = 0;
    int jobsStopped = 0;
    for (const JsonValue& event : run.trace["traceEvents"].items) {
      const std::string phase = event["ph"].text;
      const std::string name = event["name"].text;
      if (phase == "M" && name == "thread_name") {
        threads[static_cast<int>(event["tid"].number)] = event["args"]["name"].text;
      }
      if (phase == "X" && name == "job") {
        EXPECT_EQ(event["args"]["user"].text, "userA");
        EXPECT_EQ(event["args"]["file"].text, "abc.txt");
        if (event["args"]["end"].text == "stopped") ++jobsStopped;
      }
      if (phase == "X" && name == "page") {
        ++pages;
        if (event["args"]["end"].text == "stamped") ++stampedPages;
      }
      if (phase == "I" && name == "stop raised") ++stopsRaised;
      if (phase == "I" && name == "stop honoured") ++stopsHonoured;
      if (phase == "s") flowsStarted.insert(event["id"].number);
    }
    ASSERT_GE(threads.size(), 3u);
    EXPECT_EQ(threads[1], "runner");
    // The last track is the run's own, with the run's span alone.
    EXPECT_EQ(threads.rbegin()->second, "run");
    for (const auto& [tid, name] : threads) {
      if (tid > 1 && tid < threads.rbegin()->first) {
        EXPECT_EQ(name.rfind("print thread", 0), 0u) << name;
      }
    }
    // Every stamp in the files is a page that ended stamped.
    int stamps = 0;
    for (const std::string& output : run.outputs) stamps += ReadPrint(output).stamps;
    EXPECT_EQ(stampedPages, stamps);
    // A page span for each page that holds a printed line.
    int printedPages = 0;
    for (const std::string& output : run.outputs) {
      const size_t lines = SplitLines(ReadPrint(output).lines).size();
      printedPages += static_cast<int>((lines + 9) / 10);
    }
    EXPECT_EQ(pages, printedPages);
    // The runner raises the stop on each line that shows STOP_SIGNAL = 1; a
    // job that ended stopped honoured one.
    EXPECT_GE(stopsRaised, static_cast<int>(Count(run.transcript, "STOP_SIGNAL = 1")));
    EXPECT_EQ(stopsHonoured, jobsStopped);
    EXPECT_EQ(flowsStarted.size(), 3u) << "the run's three accepted requests";
  }
}

// A legend entry that would pass the picture's right edge starts a row of
// its own: a run's legend with an injected fault's mark takes two.
// The legend's entries, in order.
std::vector<std::string> LegendEntries(const std::string& svg) {
  std::vector<std::string> entries;
  const std::string legend = svg.substr(svg.find("<g class=\"legend\">"));
  const std::string before = "class=\"small\">";
  for (size_t at = legend.find("<g transform="); at != std::string::npos;
       at = legend.find("<g transform=", at + 1)) {
    const size_t text = legend.find(before, at) + before.size();
    entries.push_back(legend.substr(text, legend.find("</text>", text) - text));
  }
  return entries;
}

// An event made by hand: `phase` of `kind` named `name` at `ts` on `lane`.
trace::Event Made(char phase, trace::Kind kind, const std::string& name, long long ts,
                  int lane = 0) {
  trace::Event event;
  event.phase = phase;
  event.kind = kind;
  event.category = trace::CategoryOf(kind);
  event.name = name;
  event.ts = ts;
  event.thread = lane;
  return event;
}

TEST(TimelineTest, ALegendEntryThatWouldPassTheEdgeStartsARow) {
  trace::Recording recording = RunTraced(1).recording;
  recording.events.push_back(Made(
      'i', trace::Kind::kFault, "injected fault: output write #1 (No space left on device)", 1000));
  // With an administrator's command, a recharge step and a stop too: more
  // than a row holds.
  recording.events.push_back(Made('i', trace::Kind::kAdmin, "admin", 1000));
  recording.events.push_back(Made('i', trace::Kind::kRecharge, "recharge step", 1000));
  trace::Event stop = Made('X', trace::Kind::kPrint, "Print", 2000);
  stop.dur = 1000;
  stop.text = {{"answer", "stop"}};
  stop.answer = RequestAnswer::kStop;
  recording.events.push_back(stop);
  const std::string svg = trace::TimelineSvg(recording);
  ASSERT_EQ(LegendEntries(svg).size(), 14u) << "every kind drawn";
  const std::string legend = svg.substr(svg.find("<g class=\"legend\">"));
  size_t rows = 0;
  for (size_t at = legend.find("translate(10.0 "); at != std::string::npos;
       at = legend.find("translate(10.0 ", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 2u);
}

TEST(TimelineTest, TheLegendKeysWhatThePictureDrawsAndNothingElse) {
  const std::string run = trace::TimelineSvg(RunTraced(1).recording);
  EXPECT_EQ(LegendEntries(run),
            (std::vector<std::string>{"Print call", "worker&apos;s run", "job", "page", "pause",
                                      "pause after a page", "stop raised", "stop honoured",
                                      "refused", "request to its job"}));
  // A refused call is labelled, cut to the room beside its mark.
  EXPECT_NE(run.find(">qorvan asdf.\xE2\x80\xA6<"), std::string::npos);
  trace::Recorder admin({"printsim-console", true, "1", ""}, platform::ElapsedMicros, "console");
  admin.AdminCommandRun("Admin Show UserList");
  EXPECT_EQ(LegendEntries(trace::TimelineSvg(admin.Snapshot())), std::vector<std::string>{"admin"});
  // A run with nothing in it says so, over an axis no longer than it was.
  // On a clock of its own that stands at 2 ms: the test process's own time
  // (one process for every test under Wine) is no run's length.
  trace::Recorder empty(
      {"printsim-console", true, "1", ""}, [] { return 2000LL; }, "console");
  const std::string nothing = trace::TimelineSvg(empty.Snapshot());
  EXPECT_TRUE(LegendEntries(nothing).empty());
  EXPECT_NE(nothing.find("Nothing to draw: no Print call, job, stop or administrator command in "
                         "this run."),
            std::string::npos);
  EXPECT_EQ(nothing.find(">0.5 s<"), std::string::npos) << "no tick past the run's end";
  EXPECT_NE(nothing.find(">0.002 s, the end<"), std::string::npos);
  EXPECT_NE(nothing.find("printsim-console: 0.002 s of virtual time"), std::string::npos);
}

// A long session: more arrows, refusals and queue changes than can be told
// apart, a lane shared by thousands of threads, hours of time. Each stays
// readable: the arrows bundled and keyed so, the refusals a band with their
// count, the queue a band of its range, the lane's name whole on two lines,
// the axis a dozen ticks.
TEST(TimelineTest, ALongSessionIsDrawnAsDensitiesWithTheirCounts) {
  trace::Recording recording;
  recording.program = "printsim-console";
  recording.threads = {"console", "print threads 1, 39, 40, 41 (1963)"};
  recording.end = 40000LL * 1000000;
  for (int i = 1; i <= 300; ++i) {
    const long long ts = static_cast<long long>(i) * 100 * 1000000;
    trace::Event from = Made('s', trace::Kind::kRequest, "request", ts);
    from.flow = i;
    trace::Event to = Made('f', trace::Kind::kRequest, "request", ts + 2000000, 1);
    to.flow = i;
    const trace::Event refused = Made('i', trace::Kind::kRefusal, "queue full", ts + 3000000, 1);
    recording.events.insert(recording.events.end(), {from, to, refused});
  }
  // The queue up and down thousands of times: more than the plot's columns.
  for (int i = 0; i < 4000; ++i) {
    trace::Event queue =
        Made('C', trace::Kind::kCounter, "queue", static_cast<long long>(i) * 10 * 1000000);
    queue.numbers = {{"jobs", i % 2}};
    queue.level = trace::Level::kQueue;
    recording.events.push_back(queue);
  }
  const std::string svg = trace::TimelineSvg(recording);
  EXPECT_NE(svg.find(">print threads 1, 39,</text>"), std::string::npos);
  EXPECT_NE(svg.find(">40, 41 (1963)</text>"), std::string::npos);
  const size_t flowsAt = svg.find("<g class=\"flows\"");
  const std::string flows = svg.substr(flowsAt, svg.find("<g class=\"instants\"") - flowsAt);
  size_t arrows = 0;
  for (size_t at = flows.find("<path"); at != std::string::npos; at = flows.find("<path", at + 1)) {
    ++arrows;
  }
  EXPECT_GT(arrows, 0u);
  EXPECT_LE(arrows, 60u) << "bundled by the column they leave";
  // Every request is in one of them.
  int bundled = 0;
  for (size_t at = flows.find("<title>"); at != std::string::npos;
       at = flows.find("<title>", at + 1)) {
    bundled += std::atoi(flows.c_str() + at + 7);
  }
  EXPECT_EQ(bundled, 300);
  EXPECT_NE(svg.find(">requests to their jobs, bundled (the thicker, the more)<"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>300 refused</title>"), std::string::npos);
  // The queue as a band of each column's lowest and highest level.
  EXPECT_NE(svg.find("<title>each column: its lowest and highest level</title>"),
            std::string::npos);
  const std::string axis = svg.substr(svg.find("<g class=\"axis\">"));
  size_t ticks = 0;
  for (size_t at = axis.find(" s</text>"); at < axis.find("</g>");
       at = axis.find(" s</text>", at + 1)) {
    ++ticks;
  }
  EXPECT_LE(ticks, 13u);
}

// DevTools draws a trace's levels only as entries of its own tracks: each
// stretch at one value is one entry, however many samples an instant holds,
// and the last runs to the run's end.
TEST(TraceTest, EachLevelIsWrittenAsTheStretchesOfItsValues) {
  trace::Recording recording;
  recording.program = "printsim";
  recording.threads = {"runner", "print thread 1"};
  recording.end = 12;
  const auto paper = [&recording](long long ts, double sheets, int lane) {
    trace::Event sample = Made('C', trace::Kind::kCounter, "paper", ts, lane);
    sample.numbers = {{"sheets", sheets}};
    sample.level = trace::Level::kPaper;
    recording.events.push_back(sample);
  };
  paper(0, 20, 0);
  paper(5, 19, 1);
  paper(5, 20, 1);
  paper(5, 18, 1);
  paper(9, 18, 1);
  std::string entries;
  const std::string json = trace::TraceJson(recording);
  for (size_t at = json.find("\"TimeStamp\""); at != std::string::npos;
       at = json.find("\"TimeStamp\"", at + 1)) {
    const size_t from = json.rfind('{', json.rfind("\"ph\"", at));
    entries += json.substr(from, json.find('\n', at) - from) + "\n";
  }
  EXPECT_EQ(entries,
            "{\"ph\":\"I\",\"pid\":1,\"tid\":1,\"ts\":5,\"name\":\"TimeStamp\","
            "\"cat\":\"devtools.timeline\",\"s\":\"t\",\"args\":{\"data\":{\"name\":\"20 sheets\","
            "\"start\":0,\"end\":5,\"track\":\"paper\",\"trackGroup\":\"levels\","
            "\"color\":\"primary\"}}},\n"
            "{\"ph\":\"I\",\"pid\":1,\"tid\":2,\"ts\":12,\"name\":\"TimeStamp\","
            "\"cat\":\"devtools.timeline\",\"s\":\"t\",\"args\":{\"data\":{\"name\":\"18 sheets\","
            "\"start\":5,\"end\":12,\"track\":\"paper\",\"trackGroup\":\"levels\","
            "\"color\":\"primary\"}}},\n");
  JsonValue trace;
  std::string error;
  EXPECT_TRUE(ParseJson(json, trace, error)) << error;
}

// A print thread whose job starts before Print hears that the thread
// started: the arrow's start still comes first in the trace, where a reader
// that pairs them in the file's order looks for it.
TEST(TraceTest, AnArrowStartsBeforeItEndsWhicheverThreadIsFirst) {
  trace::Recorder recorder({"printsim", false, "", ""}, platform::ElapsedMicros, "runner");
  recorder.PrintCalled("userA", "abc.txt");
  recorder.JobStarted("userA", "abc.txt", 1);  // the new thread ran first
  recorder.PrintAnswered(RequestAnswer::kAccepted, 1);
  const trace::Recording recording = recorder.Snapshot();
  std::string phases;
  for (const trace::Event& event : recording.events) {
    if (event.kind == trace::Kind::kRequest) phases += event.phase;
  }
  EXPECT_EQ(phases, "sf");
}

// What a user can name a file: quotes, angle brackets, ampersands, a line
// end, a control character, bytes of no character.
TEST(TraceTest, TheWritersKeepEveryTextWellFormed) {
  const std::string hostile = "a\"b\\c<d>&e\nf\x01g\xff\xfeh'i\xed\xa0\x80.txt";
  trace::Recorder recorder({"printsim", false, "", ""}, platform::ElapsedMicros, "runner \"<&>\"");
  recorder.PrintCalled("user<&>", hostile);
  recorder.PrintAnswered(RequestAnswer::kNoSuchUser, 0);
  recorder.QueueFull("user\"", hostile);
  recorder.JobStarted("user&", hostile, 0);
  recorder.PageStarted(1);
  recorder.StopHonoured();
  recorder.AdminCommandRun("Admin Reg <x>&\"");
  const trace::Recording recording = recorder.Snapshot();

  JsonValue trace;
  std::string error;
  ASSERT_TRUE(ParseJson(trace::TraceJson(recording), trace, error)) << error;
  const std::string svg = trace::TimelineSvg(recording);
  // Every ampersand starts an entity.
  for (size_t at = svg.find('&'); at != std::string::npos; at = svg.find('&', at + 1)) {
    const std::string entity = svg.substr(at, svg.find(';', at) - at + 1);
    EXPECT_TRUE(entity == "&amp;" || entity == "&lt;" || entity == "&gt;" || entity == "&quot;" ||
                entity == "&apos;" || entity == "&#10;")
        << entity;
  }
  EXPECT_EQ(svg.find("<d>"), std::string::npos);
  EXPECT_EQ(svg.find("<&>"), std::string::npos);
  EXPECT_EQ(svg.find('\x01'), std::string::npos);
  EXPECT_EQ(svg.find('\xff'), std::string::npos);
  EXPECT_NE(svg.find("runner &quot;&lt;&amp;&gt;&quot;"), std::string::npos);
#if !defined(_WIN32)
  // U+FFFE and U+FFFF are UTF-8 but no XML character; JSON takes them. (A
  // code page 949 text converts to neither.)
  EXPECT_EQ(trace::XmlText("u\xEF\xBF\xBEv\xEF\xBF\xBF"), "u\xEF\xBF\xBDv\xEF\xBF\xBD");
  EXPECT_EQ(trace::XmlText("\xEF\xBF\xBC\xEF\xBF\xBD"), "\xEF\xBF\xBC\xEF\xBF\xBD")
      << "U+FFFC, U+FFFD";
  EXPECT_EQ(trace::JsonString("\xEF\xBF\xBF"), "\"\xEF\xBF\xBF\"");
  // The bytes of no character, each replaced (on Windows the code page's
  // conversion decides what they become).
  const std::string replaced = "\xEF\xBF\xBD";
  const std::string expected = "a\"b\\c<d>&e\nf\x01g" + replaced + replaced + "h'i" + replaced +
                               replaced + replaced + ".txt";
  bool found = false;
  for (const JsonValue& event : trace["traceEvents"].items) {
    if (event["name"].text == "Print" && event["ph"].text == "X") {
      EXPECT_EQ(event["args"]["file"].text, expected);
      EXPECT_EQ(event["args"]["user"].text, "user<&>");
      found = true;
    }
    if (event["name"].text == "thread_name" && event["tid"].number == 1) {
      EXPECT_EQ(event["args"]["name"].text, "runner \"<&>\"");
    }
  }
  EXPECT_TRUE(found);
  EXPECT_NE(svg.find("a&quot;b\\c&lt;d&gt;&amp;e&#10;f" + replaced + "g" + replaced),
            std::string::npos);
#endif
}

#if !defined(_WIN32)
TEST(TraceTest, TextsBecomeValidUtf8AndStayReadable) {
  EXPECT_EQ(trace::ValidUtf8("한국어 abc"), "한국어 abc");
  EXPECT_EQ(trace::ValidUtf8("\xc0\xaf"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // an overlong slash
  EXPECT_EQ(trace::JsonString("a\"\\\n\t\x1f"), "\"a\\\"\\\\\\n\\t\\u001f\"");
  EXPECT_EQ(trace::XmlText("<a href='x'>&</a>"), "&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;");
  EXPECT_EQ(trace::JsonNumber(3), "3");
  EXPECT_EQ(trace::JsonNumber(0.5), "0.5");
}
#endif

}  // namespace

namespace {

trace::Event Span(trace::Kind kind, const std::string& name, long long ts, long long dur,
                  const std::string& end) {
  trace::Event event;
  event.phase = 'X';
  event.kind = kind;
  event.name = name;
  event.ts = ts;
  event.dur = dur;
  event.thread = 1;
  event.text = {{"end", end}};
  // The values the recorder gives beside the words.
  if (end == "stamped") event.pageEnd = trace::PageEnd::kStamped;
  if (end == "cut by a stop") event.pageEnd = trace::PageEnd::kCutByStop;
  if (end == "printed") event.jobEnd = JobEnd::kPrinted;
  if (end == "stopped") event.jobEnd = JobEnd::kStopped;
  if (end == "failed: output not written") event.jobEnd = JobEnd::kCannotWrite;
  return event;
}

// However long the run, the picture keeps a bounded number of events, and
// its title still counts every job and page: 100,000 jobs of two pages, one
// in ten cut by a stop and one in a hundred whose file was not written.
TEST(TimelineEventsTest, KeepsFewEventsOfALongRunAndCountsEveryJobAndPage) {
  trace::TimelineEvents picture;
  size_t most = 0;
  constexpr int kJobs = 100000;
  for (int job = 0; job < kJobs; ++job) {
    const long long start = job * 3000000LL;
    const bool stopped = job % 10 == 0;
    const bool lost = job % 100 == 1;
    picture.Take(Span(trace::Kind::kPage, "p1", start, 1000, "stamped"));
    picture.Take(Span(trace::Kind::kPage, "p2", start + 1001000, 1000,
                      stopped ? "cut by a stop" : "stamped"));
    if (stopped) {
      trace::Event raised;
      raised.kind = trace::Kind::kStopRaised;
      raised.name = "stop raised";
      raised.ts = start + 1001500;
      picture.Take(raised);
      trace::Event honoured;
      honoured.kind = trace::Kind::kStopHonoured;
      honoured.name = "stop honoured";
      honoured.ts = start + 1002000;
      honoured.thread = 1;
      picture.Take(honoured);
      // Set again before it is cleared: still the one stop.
      trace::Event again = raised;
      again.ts = start + 1002001;
      picture.Take(again);
      trace::Event cleared;
      cleared.kind = trace::Kind::kStopCleared;
      cleared.name = "stop cleared";
      cleared.ts = start + 1002002;
      picture.Take(cleared);
    }
    picture.Take(Span(trace::Kind::kJob, "abc.txt", start, 1003000,
                      lost      ? "failed: output not written"
                      : stopped ? "stopped"
                                : "printed"));
    most = std::max(most, picture.Events().size());
  }
  EXPECT_LT(most, 40000u) << "kept events grow with the run";
  const trace::Tally& counts = picture.Counts();
  EXPECT_EQ(counts.jobs, 100000u);
  EXPECT_EQ(counts.cutPages, 10000u);
  EXPECT_EQ(counts.stops, 10000u);
  EXPECT_EQ(counts.jobsCut, 10000u);
  // Lost files take their pages with them: 1,000 jobs, 2 stamped pages each.
  EXPECT_EQ(counts.wholePages, 200000u - 10000u - 2000u);
  trace::Recording recording;
  recording.events = picture.Events();
  recording.tally = counts;
  recording.threads = {"console", "print threads"};
  recording.threadCount = 2;
  recording.program = "printsim-console";
  recording.end = kJobs * 3000000LL;
  EXPECT_NE(trace::TimelineSvg(recording).find(
                "100000 jobs, 188000 whole pages printed, 10000 pages cut by a stop; 10000 "
                "stops (10000 jobs cut, 0 waiting jobs ended unprinted)"),
            std::string::npos);
}

}  // namespace

namespace {

// A session whose printing is its first 10 s: one job of four pages, then
// 200 requests in 1,000 s that each wait in the queue and are refused for
// the two sheets left, and a stop with nothing to stop among them.
trace::Recording ABusySessionOutOfPaper() {
  trace::Recording recording;
  recording.program = "printsim-console";
  recording.threads = {"console", "print threads 1, 3 (201)", "print threads 2 (200)"};
  recording.end = 1010LL * 1000000;
  const auto add = [&recording](trace::Event event) { recording.events.push_back(event); };
  const auto paper = [&](long long ts, double sheets) {
    trace::Event sample = Made('C', trace::Kind::kCounter, "paper", ts);
    sample.numbers = {{"sheets", sheets}};
    sample.level = trace::Level::kPaper;
    add(sample);
  };
  paper(0, 6);
  for (int page = 1; page <= 4; ++page) {
    const long long ts = (page - 1) * 2500000LL;
    trace::Event printed = Span(trace::Kind::kPage, "page", ts, 2000000, "stamped");
    printed.numbers = {{"page", page}};
    printed.text.emplace_back("file", "abc.txt");
    add(printed);
    paper(ts, 6 - page);
  }
  trace::Event job = Span(trace::Kind::kJob, "job", 0, 10000000, "printed");
  job.text.emplace_back("file", "abc.txt");
  job.numbers = {{"pages", 4}, {"ink", 100}, {"paper used", 4}, {"ink used", 100}};
  add(job);
  for (int i = 0; i < 200; ++i) {
    const long long ts = (10 + 5 * i) * 1000000LL;
    add(Made('i', trace::Kind::kQueued, "queued", ts, 2));
    trace::Event refused =
        Span(trace::Kind::kJob, "job", ts + 1000, 10, "refused: not enough supply");
    refused.jobEnd = JobEnd::kShortOfSupply;
    refused.text.emplace_back("file", "abc.txt");
    refused.numbers = {{"pages", 4}, {"ink", 100}, {"paper used", 0}, {"ink used", 0}};
    add(refused);
    add(Made('i', trace::Kind::kRefusal, "refused: not enough supply", ts + 1001, 2));
  }
  add(Made('i', trace::Kind::kNothingToStop, "nothing to stop", 500LL * 1000000));
  return recording;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

// A busy session as its user needs to read it: the printing, a small part
// of the run, zoomed below the whole; the jobs refused drawn as their marks
// alone, not as jobs printing; when the paper fell short; two dense kinds of
// marks on one lane told in one label; a stop with nothing to stop its own
// mark, not a refusal.
TEST(TimelineTest, ABusySessionShowsItsPrintingApartAndNoRefusedJobAsPrinting) {
  const std::string svg = trace::TimelineSvg(ABusySessionOutOfPaper());
  EXPECT_NE(svg.find(">The printing zoomed: 0.0 s to 10.5 s, the stretch shaded above (1.0 % of "
                     "the run)<"),
            std::string::npos);
  // The printed job, once in the whole, once zoomed and once keyed; none of
  // the 200.
  EXPECT_EQ(Occurrences(svg, "fill-opacity=\"0.3\" stroke-width=\"0.5\""), 3u);
  EXPECT_EQ(Occurrences(svg, ">short of a job from 10 s<"), 1u) << "the paper's, not the ink's";
  EXPECT_EQ(Occurrences(svg, ">200 refused, 200 queued for the worker<"), 1u);
  const std::vector<std::string> legend = LegendEntries(svg);
  EXPECT_NE(std::find(legend.begin(), legend.end(), "stop with nothing to stop"), legend.end());
  EXPECT_EQ(std::find(legend.begin(), legend.end(), "worker&apos;s run"), legend.end())
      << "no worker's run printed";
}

// Every print thread is a span on its lane from its start to its end, which
// holds its other spans: a lane whose thread only queued its job, or was
// refused for a full queue, still holds a span, which readers that draw
// spans alone need.
TEST(TraceTest, EveryPrintThreadIsASpanHoldingItsOwn) {
  const trace::Recording recording = RunTraced(1).recording;
  std::map<int, std::vector<const trace::Event*>> threads;  // by lane
  for (const trace::Event& event : recording.events) {
    if (event.kind == trace::Kind::kThread) threads[event.thread].push_back(&event);
  }
  EXPECT_EQ(threads.size(), recording.threads.size() - 1) << "every print thread lane";
  size_t spans = 0;
  for (const auto& [lane, own] : threads) spans += own.size();
  EXPECT_EQ(static_cast<int>(spans), recording.threadCount - 1) << "one for each print thread";
  for (const trace::Event& event : recording.events) {
    if (event.thread == 0 || event.kind == trace::Kind::kThread || event.phase == 'C') continue;
    const auto& own = threads[event.thread];
    EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                            [&](const trace::Event* thread) {
                              return thread->ts <= event.ts &&
                                     event.ts + event.dur <= thread->ts + thread->dur;
                            }))
        << event.name << " at " << event.ts << " lies in no print thread of lane " << event.thread;
  }
}

#include "trace/trace_json.h"

#include <string>

#include "trace/escape.h"

namespace trace {
namespace {

constexpr int kProcess = 1;

// Readers drop or mistake a thread numbered 0: tracks count from 1.
int TrackOf(int lane) { return lane + 1; }

// One JSON object, written a field at a time.
class JsonObject {
 public:
  JsonObject& Text(const char* key, const std::string& value) {
    return Field(key, JsonString(value));
  }
  JsonObject& Integer(const char* key, long long value) {
    return Field(key, std::to_string(value));
  }
  JsonObject& Number(const char* key, double value) { return Field(key, JsonNumber(value)); }
  // A value written already: an object, a number.
  JsonObject& Field(const std::string& key, const std::string& json) {
    json_ += (json_.size() > 1 ? "," : "") + JsonString(key) + ":" + json;
    return *this;
  }
  std::string Written() const { return json_ + "}"; }

 private:
  std::string json_ = "{";
};

std::string Arguments(const Event& event) {
  JsonObject args;
  for (const auto& [key, value] : event.text) args.Field(key, JsonString(value));
  for (const auto& [key, value] : event.numbers) args.Field(key, JsonNumber(value));
  return args.Written();
}

std::string Metadata(const char* name, int track, const std::string& args) {
  return JsonObject()
      .Text("ph", "M")
      .Integer("pid", kProcess)
      .Integer("tid", track)
      .Integer("ts", 0)
      .Text("name", name)
      .Text("cat", "__metadata")
      .Field("args", args)
      .Written();
}

// Where DevTools' panel draws a level, as its extension tracks' palette
// names colours.
const char* ColourOf(Level level) {
  switch (level) {
    case Level::kQueue:
      return "secondary";
    case Level::kPaper:
      return "primary";
    case Level::kInk:
      return "tertiary";
    case Level::kNone:
      break;
  }
  return "primary";
}

std::string Written(const Event& event) {
  JsonObject json;
  // An instant as Chromium itself writes it, "I": DevTools' engine keeps no
  // other, and a lane that holds only one would be dropped with it.
  json.Text("ph", std::string(1, event.phase == 'i' ? 'I' : event.phase))
      .Integer("pid", kProcess)
      .Integer("tid", TrackOf(event.thread))
      .Integer("ts", event.ts);
  if (event.phase == 'X') json.Integer("dur", event.dur);
  json.Text("name", event.name).Text("cat", event.category);
  // An injected fault is the whole process's moment, not one thread's.
  if (event.phase == 'i') {
    const bool overAll = event.kind == Kind::kFault || event.kind == Kind::kInterrupt;
    json.Text("s", overAll ? "g" : "t");
  }
  if (event.phase == 's' || event.phase == 'f') json.Integer("id", event.flow);
  if (event.phase == 'f') json.Text("bp", "e");
  return json.Field("args", Arguments(event)).Written();
}

}  // namespace

std::string TraceJsonWriter::Start() const { return "{\"traceEvents\":[\n"; }

std::string TraceJsonWriter::EventJson(const Event& event) {
  if (event.phase != 'C' || event.numbers.empty()) return Written(event);
  const auto& [unit, value] = event.numbers[0];
  Stretch& stretch = stretches_[static_cast<size_t>(event.level)];
  std::string json;
  if (!stretch.open) {
    stretch = Stretch{true, event.ts, value, event.thread, unit};
  } else if (stretch.value != value) {
    // The samples of one instant move the value without a stretch of their
    // own.
    if (event.ts > stretch.from) json = Ended(stretch, event.level, event.ts) + ",\n";
    stretch.value = value;
    stretch.lane = event.thread;
  }
  return json + Written(event);
}

// The console.timeStamp entry of the stretch up to `at`, on the level's
// track; a stretch goes on from `at`.
std::string TraceJsonWriter::Ended(Stretch& stretch, Level level, long long at) {
  std::string json =
      JsonObject()
          .Text("ph", "I")
          .Integer("pid", kProcess)
          .Integer("tid", TrackOf(stretch.lane))
          .Integer("ts", at)
          .Text("name", "TimeStamp")
          .Text("cat", "devtools.timeline")
          .Text("s", "t")
          .Field("args", JsonObject()
                             .Field("data", JsonObject()
                                                .Text("name", JsonNumber(stretch.value) + " " +
                                                                  stretch.unit)
                                                .Integer("start", stretch.from)
                                                .Integer("end", at)
                                                .Text("track", LevelName(level))
                                                .Text("trackGroup", "levels")
                                                .Text("color", ColourOf(level))
                                                .Written())
                             .Written())
          .Written();
  stretch.from = at;
  return json;
}

std::string TraceJsonWriter::End(const Recording& recording) {
  std::string json;
  for (size_t level = 0; level < stretches_.size(); ++level) {
    Stretch& stretch = stretches_[level];
    if (stretch.open && stretch.from < recording.end) {
      json += Ended(stretch, static_cast<Level>(level), recording.end) + ",\n";
    }
    stretch.open = false;
  }
  // The run itself, a span from the start to the end on a track of its
  // own after the threads' (on a thread's, it would start with the thread's
  // first span): a trace of a run that did nothing still has one, which
  // speedscope asks for.
  const int runTrack = TrackOf(static_cast<int>(recording.threads.size()));
  json +=
      JsonObject()
          .Text("ph", "X")
          .Integer("pid", kProcess)
          .Integer("tid", runTrack)
          .Integer("ts", 0)
          .Integer("dur", recording.end)
          .Text("name", recording.program)
          .Text("cat", "run")
          .Field("args",
                 JsonObject().Text("clock", recording.virtualTime ? "virtual" : "real").Written())
          .Written() +
      ",\n";
  json +=
      Metadata("process_name", TrackOf(0), JsonObject().Text("name", recording.program).Written());
  for (size_t lane = 0; lane < recording.threads.size(); ++lane) {
    const int track = TrackOf(static_cast<int>(lane));
    json += ",\n" + Metadata("thread_name", track,
                             JsonObject().Text("name", recording.threads[lane]).Written());
    json += ",\n" + Metadata("thread_sort_index", track,
                             JsonObject().Integer("sort_index", track).Written());
  }
  json += ",\n" + Metadata("thread_name", runTrack, JsonObject().Text("name", "run").Written());
  json += ",\n" + Metadata("thread_sort_index", runTrack,
                           JsonObject().Integer("sort_index", runTrack).Written());
  JsonObject other;
  other.Text("program", recording.program)
      .Text("clock", recording.virtualTime ? "virtual" : "real");
  if (!recording.seed.empty()) other.Text("seed", recording.seed);
  if (!recording.machine.empty()) other.Text("machine", recording.machine);
  if (!recording.interruption.empty()) other.Text("interruptedBy", recording.interruption);
  if (recording.dropped) other.Text("incomplete", "events were left out for want of memory");
  return json + "\n],\n\"displayTimeUnit\":\"ms\",\n\"otherData\":" + other.Written() + "}\n";
}

std::string TraceJson(const Recording& recording) {
  TraceJsonWriter writer;
  std::string json = writer.Start();
  for (const Event& event : recording.events) json += writer.EventJson(event) + ",\n";
  return json + writer.End(recording);
}

}  // namespace trace

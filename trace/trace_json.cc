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

}  // namespace

std::string TraceJsonStart() { return "{\"traceEvents\":[\n"; }

std::string TraceJsonEvent(const Event& event) {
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

std::string TraceJsonEnd(const Recording& recording) {
  // The run itself, a span from the start to the end on a track of its
  // own after the threads' (on a thread's, it would start with the thread's
  // first span): a trace of a run that did nothing still has one, which
  // speedscope asks for.
  const int runTrack = TrackOf(static_cast<int>(recording.threads.size()));
  std::string json =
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
  std::string json = TraceJsonStart();
  for (const Event& event : recording.events) json += TraceJsonEvent(event) + ",\n";
  return json + TraceJsonEnd(recording);
}

}  // namespace trace

#include "trace/trace_json.h"

#include "trace/escape.h"

namespace trace {
namespace {

constexpr int kProcess = 1;

// Readers drop or mistake a thread numbered 0: tracks count from 1.
int TrackOf(int lane) { return lane + 1; }

std::string Arguments(const Event& event) {
  std::string args;
  for (const auto& [key, value] : event.text) {
    args += (args.empty() ? "" : ",") + JsonString(key) + ":" + JsonString(value);
  }
  for (const auto& [key, value] : event.numbers) {
    args += (args.empty() ? "" : ",") + JsonString(key) + ":" + JsonNumber(value);
  }
  return "{" + args + "}";
}

std::string Metadata(const char* name, int track, const std::string& args) {
  return "{\"ph\":\"M\",\"pid\":" + std::to_string(kProcess) + ",\"tid\":" + std::to_string(track) +
         ",\"ts\":0,\"name\":\"" + name + "\",\"cat\":\"__metadata\",\"args\":" + args + "}";
}

}  // namespace

std::string TraceJsonStart() { return "{\"traceEvents\":[\n"; }

std::string TraceJsonEvent(const Event& event) {
  std::string json =
      "{\"ph\":\"" + std::string(1, event.phase) + "\",\"pid\":" + std::to_string(kProcess) +
      ",\"tid\":" + std::to_string(TrackOf(event.thread)) + ",\"ts\":" + std::to_string(event.ts);
  if (event.phase == 'X') json += ",\"dur\":" + std::to_string(event.dur);
  json += ",\"name\":" + JsonString(event.name) + ",\"cat\":" + JsonString(event.category);
  // An injected fault is the whole process's moment, not one thread's.
  if (event.phase == 'i') json += event.kind == Kind::kFault ? ",\"s\":\"g\"" : ",\"s\":\"t\"";
  if (event.phase == 's' || event.phase == 'f') json += ",\"id\":" + std::to_string(event.flow);
  if (event.phase == 'f') json += ",\"bp\":\"e\"";
  return json + ",\"args\":" + Arguments(event) + "}";
}

std::string TraceJsonEnd(const Recording& recording) {
  std::string json =
      Metadata("process_name", TrackOf(0), "{\"name\":" + JsonString(recording.program) + "}");
  for (size_t lane = 0; lane < recording.threads.size(); ++lane) {
    const int track = TrackOf(static_cast<int>(lane));
    json += ",\n" + Metadata("thread_name", track,
                             "{\"name\":" + JsonString(recording.threads[lane]) + "}");
    json += ",\n" +
            Metadata("thread_sort_index", track, "{\"sort_index\":" + std::to_string(track) + "}");
  }
  json += "\n],\n\"displayTimeUnit\":\"ms\",\n\"otherData\":{\"program\":" +
          JsonString(recording.program) + ",\"clock\":\"" +
          (recording.virtualTime ? "virtual" : "real") + "\"";
  if (!recording.seed.empty()) json += ",\"seed\":" + JsonString(recording.seed);
  return json + "}}\n";
}

std::string TraceJson(const Recording& recording) {
  std::string json = TraceJsonStart();
  for (const Event& event : recording.events) json += TraceJsonEvent(event) + ",\n";
  return json + TraceJsonEnd(recording);
}

}  // namespace trace

#include "trace/trace_json.h"

#include "trace/text.h"

namespace trace {
namespace {

constexpr int kProcess = 1;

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

std::string Metadata(const char* name, int thread, const std::string& args) {
  return "{\"ph\":\"M\",\"pid\":" + std::to_string(kProcess) +
         ",\"tid\":" + std::to_string(thread) + ",\"name\":\"" + name + "\",\"args\":" + args + "}";
}

}  // namespace

std::string TraceJson(const Recording& recording) {
  std::string json = "{\"traceEvents\":[\n";
  json += Metadata("process_name", 0, "{\"name\":" + JsonString(recording.program) + "}");
  for (size_t lane = 0; lane < recording.threads.size(); ++lane) {
    const int thread = static_cast<int>(lane);
    json += ",\n" + Metadata("thread_name", thread,
                             "{\"name\":" + JsonString(recording.threads[lane]) + "}");
    json += ",\n" + Metadata("thread_sort_index", thread,
                             "{\"sort_index\":" + std::to_string(thread) + "}");
  }
  for (const Event& event : recording.events) {
    json += ",\n{\"ph\":\"" + std::string(1, event.phase) +
            "\",\"pid\":" + std::to_string(kProcess) + ",\"tid\":" + std::to_string(event.thread) +
            ",\"ts\":" + std::to_string(event.ts) + ",\"name\":" + JsonString(event.name);
    if (!event.category.empty()) json += ",\"cat\":" + JsonString(event.category);
    if (event.phase == 'i') json += ",\"s\":\"t\"";
    if (event.phase == 's' || event.phase == 'f') json += ",\"id\":" + std::to_string(event.flow);
    if (event.phase == 'f') json += ",\"bp\":\"e\"";
    if (!event.text.empty() || !event.numbers.empty()) json += ",\"args\":" + Arguments(event);
    json += "}";
  }
  json += "\n],\n\"displayTimeUnit\":\"ms\",\n\"otherData\":{\"program\":" +
          JsonString(recording.program) + ",\"clock\":\"" +
          (recording.virtualTime ? "virtual" : "real") + "\"";
  if (!recording.seed.empty()) json += ",\"seed\":" + JsonString(recording.seed);
  json += "}}\n";
  return json;
}

}  // namespace trace

#include "service/job_queue.h"

#include <cassert>

#include "platform/console.h"
#include "service/state.h"

using platform::PlainOutput;

const char kQueueFullEcho[] = "대기열 초과!";

void EnqueueJob(const std::string& user, const std::string& file) {
  ServiceState& s = Service();
  if (s.queueCount >= kQueueSlots) {
    PlainOutput("%s", kQueueFullEcho);
  } else {
    const int n = s.queueCount;
    s.queueUser[n] = user;
    PlainOutput("%s\n", s.queueUser[n].c_str());
    s.queueFile[n] = file;
    PlainOutput("%s\n", s.queueFile[n].c_str());
    s.queueCount = n + 1;
    PlainOutput("%d\n", s.queueCount);
  }
  for (int i = 0; i < s.queueCount; ++i) {
    PlainOutput("%s %s\n", s.queueUser[i].c_str(), s.queueFile[i].c_str());
  }
}

void DequeueJob() {
  ServiceState& s = Service();
  assert(s.queueCount >= 1);
  for (int i = 1; i < s.queueCount; ++i) {
    s.queueUser[i - 1] = std::move(s.queueUser[i]);
    s.queueFile[i - 1] = std::move(s.queueFile[i]);
  }
  --s.queueCount;
}

void AdvanceQueue() {
  ServiceState& s = Service();
  DequeueJob();
  if (s.queueCount > 0) {
    s.currentUser = s.queueUser[0];
    s.currentFile = s.queueFile[0];
  }
}

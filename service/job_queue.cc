#include "service/job_queue.h"

#include <cassert>

#include "platform/console.h"

using platform::PlainOutput;

namespace {

// Printed in place of the echo; the listing follows on the same line.
constexpr char kNoFreeSlotEcho[] = "대기열 초과!";

}  // namespace

void EnqueueJob(const std::string& user, const std::string& file) {
  if (Service().queueCount >= kQueueSlots) {
    PlainOutput("%s", kNoFreeSlotEcho);
  } else {
    const int n = Service().queueCount;
    Service().queueUser[n] = user;
    PlainOutput("%s\n", Service().queueUser[n].c_str());
    Service().queueFile[n] = file;
    PlainOutput("%s\n", Service().queueFile[n].c_str());
    Service().queueCount = n + 1;
    PlainOutput("%d\n", Service().queueCount);
  }
  for (int i = 0; i < Service().queueCount; ++i) {
    PlainOutput("%s %s\n", Service().queueUser[i].c_str(), Service().queueFile[i].c_str());
  }
}

void DequeueJob() {
  assert(Service().queueCount >= 1);
  for (int i = 1; i < Service().queueCount; ++i) {
    Service().queueUser[i - 1] = std::move(Service().queueUser[i]);
    Service().queueFile[i - 1] = std::move(Service().queueFile[i]);
  }
  --Service().queueCount;
}

void AdvanceQueue() {
  DequeueJob();
  if (Service().queueCount > 0) {
    Service().currentUser = Service().queueUser[0];
    Service().currentFile = Service().queueFile[0];
  }
}

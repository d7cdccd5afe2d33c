#include "service/job_queue.h"

#include <cassert>

#include "platform/standard_output.h"

using platform::PlainOutput;

namespace {

// Printed in place of the echo; the listing follows on the same line.
constexpr char kNoFreeSlotEcho[] = "대기열 초과!";

// Removes the head job. Requires: at least one job queued.
void DequeueJob(JobQueue& queue) {
  assert(queue.queueCount >= 1);
  for (int i = 1; i < queue.queueCount; ++i) {
    queue.queueUser[i - 1] = std::move(queue.queueUser[i]);
    queue.queueFile[i - 1] = std::move(queue.queueFile[i]);
    queue.queueRequest[i - 1] = queue.queueRequest[i];
  }
  --queue.queueCount;
}

}  // namespace

void EnqueueJob(JobQueue& queue, const std::string& user, const std::string& file, int request) {
  if (queue.queueCount >= kQueueSlots) {
    PlainOutput("%s", kNoFreeSlotEcho);
  } else {
    const int n = queue.queueCount;
    queue.queueUser[n] = user;
    PlainOutput("%s\n", queue.queueUser[n].c_str());
    queue.queueFile[n] = file;
    queue.queueRequest[n] = request;
    PlainOutput("%s\n", queue.queueFile[n].c_str());
    queue.queueCount = n + 1;
    PlainOutput("%d\n", queue.queueCount);
  }
  for (int i = 0; i < queue.queueCount; ++i) {
    PlainOutput("%s %s\n", queue.queueUser[i].c_str(), queue.queueFile[i].c_str());
  }
}

void AdvanceQueue(JobQueue& queue, std::string& currentUser, std::string& currentFile) {
  DequeueJob(queue);
  if (queue.queueCount > 0) {
    currentUser = queue.queueUser[0];
    currentFile = queue.queueFile[0];
  }
}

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
  for (int i = 1; i < queue.queueCount; ++i) queue.jobs[i - 1] = std::move(queue.jobs[i]);
  --queue.queueCount;
}

}  // namespace

void EnqueueJob(JobQueue& queue, const std::string& user, const std::string& file, int request) {
  if (queue.queueCount >= kQueueSlots) {
    PlainOutput("%s", kNoFreeSlotEcho);
  } else {
    const int n = queue.queueCount;
    queue.jobs[n] = QueuedJob{user, file, request};
    PlainOutput("%s\n", queue.jobs[n].user.c_str());
    PlainOutput("%s\n", queue.jobs[n].file.c_str());
    queue.queueCount = n + 1;
    PlainOutput("%d\n", queue.queueCount);
  }
  for (int i = 0; i < queue.queueCount; ++i) {
    PlainOutput("%s %s\n", queue.jobs[i].user.c_str(), queue.jobs[i].file.c_str());
  }
}

void AdvanceQueue(JobQueue& queue, std::string& currentUser, std::string& currentFile) {
  DequeueJob(queue);
  if (queue.queueCount > 0) {
    currentUser = queue.jobs[0].user;
    currentFile = queue.jobs[0].file;
  }
}

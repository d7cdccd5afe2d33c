#include "service/job_queue.h"

#include <cassert>
#include <string>
#include <utility>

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
    // Copied before the queue changes: a copy that fails for want of
    // memory leaves the queue as it was.
    QueuedJob job{user, file, request};
    const int n = queue.queueCount;
    queue.jobs[n] = std::move(job);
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
  // The new head's names are copied first: after that nothing can fail,
  // so the queue and the current request move on together or not at all.
  std::string user;
  std::string file;
  if (queue.queueCount > 1) {
    user = queue.jobs[1].user;
    file = queue.jobs[1].file;
  }
  DequeueJob(queue);
  if (queue.queueCount > 0) {
    currentUser.swap(user);
    currentFile.swap(file);
  }
}

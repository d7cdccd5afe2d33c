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
  // The echo and the listing are one write: made whole before the queue
  // changes, so that memory that cannot be had leaves the queue as it was.
  std::string text;
  const auto list = [&text](const QueuedJob& job) {
    text += job.user;
    text += ' ';
    text += job.file;
    text += '\n';
  };
  const bool queued = queue.queueCount < kQueueSlots;
  QueuedJob job;
  if (queued) {
    job = QueuedJob{user, file, request};
    text = user + '\n' + file + '\n' + std::to_string(queue.queueCount + 1) + '\n';
  } else {
    text = kNoFreeSlotEcho;
  }
  for (int i = 0; i < queue.queueCount; ++i) list(queue.jobs[i]);
  if (queued) {
    list(job);
    queue.jobs[queue.queueCount] = std::move(job);
    ++queue.queueCount;
  }
  PlainOutput("%s", text.c_str());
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

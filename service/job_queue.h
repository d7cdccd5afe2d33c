// The five-slot job queue, head first, and its console echo. The service
// state holds the one queue of the printer, guarded by its lock; the
// operations here print while the caller holds that lock, so that an echo
// always shows the queue as it was changed.
#pragma once

#include <array>
#include <string>

constexpr int kQueueSlots = 5;  // job queue slots

/// A queued job: who asked, for which file, and the print request it came
/// from (0 for none). The worker takes it as it is.
struct QueuedJob {
  std::string user;
  std::string file;
  int request = 0;
};

struct JobQueue {
  std::array<QueuedJob, kQueueSlots> jobs;  // head first
  int queueCount = 0;
};

/// Appends a job when a slot is free, echoing it, then lists the queue.
/// `request` numbers the print request it came from, for a watcher. Memory
/// that cannot be had throws std::bad_alloc before the queue changes.
void EnqueueJob(JobQueue& queue, const std::string& user, const std::string& file, int request = 0);

/// Removes the head job and, when jobs remain, makes the new head the current
/// request (`currentUser`, `currentFile`). An emptied queue leaves the current
/// request as it was. Requires: at least one job queued. Memory that cannot
/// be had throws std::bad_alloc before anything changes.
void AdvanceQueue(JobQueue& queue, std::string& currentUser, std::string& currentFile);

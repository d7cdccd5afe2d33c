// The five-slot job queue, head first, and its console echo. Every function
// here requires the service lock held; they print while holding it so that
// an echo always shows the queue as it was changed.
#pragma once

#include <string>

#include "service/state.h"

/// Appends a job when a slot is free, echoing it, then lists the queue.
void EnqueueJob(const std::string& user, const std::string& file) REQUIRES(Service().lock);

/// Removes the head job. Requires: at least one job queued.
void DequeueJob() REQUIRES(Service().lock);

/// Removes the head job and, when jobs remain, makes the new head the current
/// request. An emptied queue leaves the current request as it was.
void AdvanceQueue() REQUIRES(Service().lock);

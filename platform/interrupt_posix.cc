// The POSIX half: the stop signals are blocked in every thread and taken by
// one thread with sigwait, which runs the action in a plain thread's
// context (not a signal handler's), then ends the process with the signal.
#include <pthread.h>
#include <signal.h>

#include "platform/interrupt.h"
#include "platform/virtual_time_hooks.h"

namespace platform {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

void ListenForInterrupt() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  StartSystemThread([] {
    const sigset_t wanted = StopSignals();
    int signal = 0;
    if (sigwait(&wanted, &signal) != 0) return;
    RunInterruptAction();
    // Ends the process as the signal would have: its default action, now
    // taken as soon as it is let through.
    ::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr);
    raise(signal);
  });
}

}  // namespace platform

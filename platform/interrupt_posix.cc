// The POSIX half: the stop signals are blocked in every thread and taken by
// one thread with sigwait, which runs the action in a plain thread's
// context (not a signal handler's), then ends the process with the signal.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>

#include "platform/interrupt.h"
#include "platform/virtual_time_hooks.h"

namespace platform {
namespace {

// The stop signals that this process was not started to ignore: one that a
// shell or nohup set to be ignored is left alone, as the program leaves it
// without a listener.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(stop, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, stop);
  }
  return signals;
}

// Read once: the program changes no disposition before it.
const sigset_t& Held() {
  static const sigset_t signals = StopSignals();
  return signals;
}

}  // namespace

void HoldInterrupts() { pthread_sigmask(SIG_BLOCK, &Held(), nullptr); }

void ReleaseInterrupts() { pthread_sigmask(SIG_UNBLOCK, &Held(), nullptr); }

bool ListenForInterrupt() {
  HoldInterrupts();
  const bool started = StartSystemThread([] {
    int request = 0;
    if (sigwait(&Held(), &request) != 0) return;
    NoteInterruptRequest(request);
    RunInterruptAction();
    EndByRequest(request);
  });
  // Without the listener a blocked signal would do nothing at all.
  if (!started) ReleaseInterrupts();
  return started;
}

void EndByRequest(int request) {
  // The signal's default action, taken as soon as it is let through.
  ::signal(request, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, request);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(request);
  std::_Exit(128 + request);  // a default that does not end the process
}

}  // namespace platform

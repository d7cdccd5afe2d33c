// The POSIX half: the stop signals are blocked in every thread and taken by
// one thread with sigwait, which runs the action in a plain thread's
// context (not a signal handler's), then ends the process with the signal.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/interrupt.h"
#include "platform/interrupt_native.h"
#include "platform/standard_output.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Every signal that a user or the system sends to end a process (kill,
// Ctrl-C, Ctrl-\, a lost terminal, a timer, a CPU limit), as opposed to the
// ones a fault of the program raises (SIGSEGV, SIGABRT, ...), and those
// whose default does not end it.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#if defined(SIGPWR)
  signals.push_back(SIGPWR);
#endif
#if defined(SIGSTKFLT)
  signals.push_back(SIGSTKFLT);
#endif
#if defined(SIGRTMIN)
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
#endif
  return signals;
}

// The ending signals that this process was started to take by their
// default: one that a shell or nohup set to be ignored is left alone, as
// the program leaves it without a listener, and so is one that a tool
// around the program (a profiler, a sanitizer) handles itself.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int stop : EndingSignals()) {
    struct sigaction now {};
    if (sigaction(stop, nullptr, &now) != 0) continue;
    const bool byDefault = (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
    if (byDefault) sigaddset(&signals, stop);
  }
  return signals;
}

// Read once: the program changes no disposition before it.
const sigset_t& Held() {
  static const sigset_t signals = StopSignals();
  return signals;
}

}  // namespace

const char* NameOfRequest(int request) {
  static constexpr std::pair<int, const char*> kNames[] = {
      {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
      {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
      {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"}, {SIGIO, "SIGIO"},
  };
  for (const auto& [number, name] : kNames) {
    if (number == request) return name;
  }
  // The rest are the real-time signals and those of some systems only.
  return "a signal";
}

void HoldInterrupts() { pthread_sigmask(SIG_BLOCK, &Held(), nullptr); }

void ReleaseInterrupts() { pthread_sigmask(SIG_UNBLOCK, &Held(), nullptr); }

bool InterruptPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&Held(), signal) == 1 && sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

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
  RestoreTerminalSettings();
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

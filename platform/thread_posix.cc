// The Linux half of the threads: the standard library's.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/thread.h"
#include "platform/thread_native.h"

namespace platform {

bool StartSystemThread(std::function<void()> body) {
  try {
    // Detached before the temporary is destroyed, since destroying a joinable std::thread
    // terminates the program.
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error& failure) {
    // Hands the system's reason to the caller through errno, for example EAGAIN at a thread limit.
    errno = failure.code().value();
    return false;
  }
}

void SleepSystemThread(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void YieldSystemThread() { std::this_thread::yield(); }

void StartSystemJoinable(JoinableThread::Native& native, std::function<void()> body) {
  try {
    native.thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    std::abort();
  }
}

void JoinSystemJoinable(JoinableThread::Native& native) {
  // A joined thread is no longer joinable, so the destructor's Join after an explicit one does
  // nothing.
  if (native.thread.joinable()) native.thread.join();
}

}  // namespace platform

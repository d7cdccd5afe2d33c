// The Linux half of the threads: the standard library's.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/thread.h"
#include "platform/virtual_time_hooks.h"

namespace platform {

bool StartSystemThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error& failure) {
    errno = failure.code().value();
    return false;
  }
}

void SleepSystemThread(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void YieldSystemThread() { std::this_thread::yield(); }

struct JoinableThread::Native {
  std::thread thread;
  virtual_time::Thread* simulated = nullptr;
};

JoinableThread::JoinableThread(std::function<void()> body) : native_(new Native) {
  if (virtual_time::Running()) {
    native_->simulated = virtual_time::StartJoinable(std::move(body));
    return;
  }
  try {
    native_->thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    std::abort();
  }
}

JoinableThread::~JoinableThread() { Join(); }

JoinableThread::JoinableThread(JoinableThread&& other) noexcept = default;

void JoinableThread::Join() {
  if (native_ == nullptr) return;
  if (native_->simulated != nullptr) {
    virtual_time::Join(native_->simulated);
    native_->simulated = nullptr;
  }
  if (native_->thread.joinable()) native_->thread.join();
}

}  // namespace platform

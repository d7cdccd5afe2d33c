// The Linux half of the threads: the standard library's.
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/thread.h"

namespace platform {

bool StartThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void SleepThread(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void YieldThread() { std::this_thread::yield(); }

struct JoinableThread::Native {
  std::thread thread;
};

JoinableThread::JoinableThread(std::function<void()> body) : native_(new Native) {
  try {
    native_->thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    std::abort();
  }
}

JoinableThread::~JoinableThread() { Join(); }

JoinableThread::JoinableThread(JoinableThread&& other) noexcept = default;

void JoinableThread::Join() {
  if (native_ != nullptr && native_->thread.joinable()) native_->thread.join();
}

}  // namespace platform

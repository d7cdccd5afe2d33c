#include "service/state.h"

ServiceState& Service() {
  // Never destroyed: detached print threads may still use it while the
  // process's static objects are torn down.
  static ServiceState* state = new ServiceState;
  return *state;
}

void ResetServiceState() {
  ServiceState& s = Service();
  s.UserList.fill(nullptr);
  s.userCount = kStartUserCount;
  std::lock_guard<std::mutex> guard(s.lock);
  s.supply = Supply{kStartPaper, kStartInk};
  s.queueUser.fill(std::string());
  s.queueFile.fill(std::string());
  s.queueCount = 0;
  s.currentUser.clear();
  s.currentFile.clear();
  s.printing = 0;
  s.STOP_SIGNAL = 0;
  s.workerRunning = false;
  s.printThreads = 0;
}

void SetStopSignal(unsigned char value) {
  ServiceState& s = Service();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.STOP_SIGNAL = value;
  }
  s.changed.notify_all();
}

unsigned char StopSignal() {
  ServiceState& s = Service();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.STOP_SIGNAL;
}

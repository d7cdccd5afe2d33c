// The recorder's lanes: which thread records on which, a lane given to the
// next thread once done, and the stamps that keep one lane's events apart.
#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "trace/escape.h"
#include "trace/recorder.h"

namespace trace {

int Recorder::LaneOfThisThread() {
  // Keyed by the thread the program sees: in virtual time the simulated one,
  // whose fibers share a system thread.
  const std::uint64_t key = platform::CurrentThreadKey();
  const auto known = laneOf_.find(key);
  if (known != laneOf_.end()) return known->second;
  // A thread seen for the first time takes the first lane no thread holds.
  size_t lane = 1;
  while (lane < lanes_.size() && lanes_[lane].busy) ++lane;
  if (lane == lanes_.size()) lanes_.emplace_back();
  Lane& taken = lanes_[lane];
  taken.busy = true;
  taken.user.clear();
  taken.file.clear();
  taken.job.clear();
  taken.request = 0;
  taken.members.push_back(++printThreads_);
  laneOf_[key] = static_cast<int>(lane);
  return static_cast<int>(lane);
}

void Recorder::ReleaseIfDone(int lane) {
  if (lane == 0) return;
  std::vector<Open>& open = lanes_[lane].open;
  // The print thread's own span ends last, once nothing is open in it.
  if (open.size() == 1 && open.front().begin.kind == Kind::kThread) {
    End(Kind::kThread, Make('E', Kind::kThread));
  }
  if (!open.empty()) return;
  lanes_[lane].busy = false;
  // This thread is done; should it record again, it is a thread anew.
  laneOf_.erase(platform::CurrentThreadKey());
}

long long Recorder::Stamp(int lane, long long ts) {
  long long& last = lanes_[lane].last;
  last = std::max(ts, last + 1);
  return last;
}

std::vector<std::string> Recorder::LaneNames() const {
  std::vector<std::string> names{mainName_};
  for (size_t lane = 1; lane < lanes_.size(); ++lane) {
    const std::vector<int>& members = lanes_[lane].members;
    if (members.size() == 1) {
      names.push_back("print thread " + std::to_string(members[0]));
      continue;
    }
    // Threads that never lived at once share it, named by their numbers:
    // a run of consecutive ones as a range, then the first few and a count.
    std::string name = "print threads ";
    const bool consecutive =
        members.back() - members.front() + 1 == static_cast<int>(members.size());
    if (consecutive) {
      name += std::to_string(members.front()) + "\xE2\x80\x93" + std::to_string(members.back());
    } else {
      for (size_t i = 0; i < members.size() && i < 3; ++i) {
        name += (i == 0 ? "" : ", ") + std::to_string(members[i]);
      }
      if (members.size() > 3) name += " \xE2\x80\xA6 (" + std::to_string(members.size()) + ")";
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace trace

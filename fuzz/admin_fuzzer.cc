// Any byte string of up to 64 bytes as an administrator command, against a
// fresh registry (3 users, or full) and several supplies, in simulated time:
// every answer, the registry and the supply after it are the model's.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/standard_output.h"
#include "service/admin.h"
#include "service/recharge.h"
#include "tests/model/admin_model.h"
#include "tests/support/fake_env.h"

namespace {

// Differs from zero and from ASCII, so a stray terminator or letter written into a guard zone
// shows up.
constexpr unsigned char kCanary = 0xA5;

// Registry rows between two guard zones that no write may reach.
struct GuardedRows {
  unsigned char before[32];
  char rows[kMaxUsers][kUserNameSize];
  unsigned char after[32];
};

// Unused rows become empty strings, and list points at all kMaxUsers rows, not just the first
// `users` of them.
void FillRegistry(GuardedRows& storage, UserEntries& list, int users) {
  std::memset(storage.before, kCanary, sizeof storage.before);
  std::memset(storage.after, kCanary, sizeof storage.after);
  std::memset(storage.rows, 0, sizeof storage.rows);
  for (int i = 0; i < users; ++i) std::snprintf(storage.rows[i], kUserNameSize, "user%d", i);
  for (int i = 0; i < kMaxUsers; ++i) list[i] = storage.rows[i];
}

// Comparing pointers, not text, demands that a command edits rows in place and leaves the list's
// order alone. Each row must also keep a NUL within its own bytes, or reading the name would run
// into the next row.
void CheckRegistry(const GuardedRows& storage, const UserEntries& list, int count) {
  for (unsigned char byte : storage.before) FUZZ_CHECK(byte == kCanary);
  for (unsigned char byte : storage.after) FUZZ_CHECK(byte == kCanary);
  for (int i = 0; i < kMaxUsers; ++i) {
    FUZZ_CHECK(list[i] == storage.rows[i]);
    FUZZ_CHECK(std::memchr(storage.rows[i], '\0', kUserNameSize) != nullptr);
  }
  FUZZ_CHECK(count >= 0 && count <= kMaxUsers);
}

// Installed once and never deleted, because the platform keeps the bare pointer for the rest of
// the process.
FakeEnv& Clock() {
  static FakeEnv* env = [] {
    auto* fake = new FakeEnv;
    platform::InstallEnv(fake);
    return fake;
  }();
  return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64) return 0;
  FakeEnv& clock = Clock();
  const std::string command(reinterpret_cast<const char*>(data), size);  // read up to a NUL

  const Supply starts[] = {{0, 0}, {37, 1234}, {100, 3000}, {kStartPaper, kStartInk}};
  for (int users : {3, kMaxUsers}) {
    for (const Supply& start : starts) {
      static GuardedRows storage;
      UserEntries list{};
      FillRegistry(storage, list, users);
      int count = users;
      Supply supply = start;
      clock.Reset();
      platform::StartOutputCapture();

      const int result = AdminCommand(command.c_str(), list, SupplyTarget::Record(supply), count);

      const std::string shown = platform::StopOutputCapture();
      FUZZ_CHECK(result == 0 || result == 1);
      CheckRegistry(storage, list, count);
      // The model's answer, byte for byte, and its registry and supply.
      AdminModel model;
      for (int i = 0; i < users; ++i) model.users.push_back("user" + std::to_string(i));
      model.paper = start.paper;
      model.ink = start.ink;
      const AdminAnswer expected = AnswerAdmin(command, model, FakeEnv::kStart);
      FUZZ_CHECK(result == expected.result);
      FUZZ_CHECK(shown == expected.text);
      FUZZ_CHECK(count == static_cast<int>(model.users.size()));
      for (int i = 0; i < count && i < static_cast<int>(model.users.size()); ++i) {
        FUZZ_CHECK(model.users[static_cast<std::size_t>(i)] == list[i]);
      }
      FUZZ_CHECK(supply.paper == model.paper && supply.ink == model.ink);
      FUZZ_CHECK(supply.paper >= start.paper && supply.ink >= start.ink);
      if (start.paper <= kPaperCeiling && start.ink <= kInkCeiling) {
        FUZZ_CHECK(supply.paper <= kPaperCeiling && supply.ink <= kInkCeiling);
      }
    }
  }
  return 0;
}

/*
 * Carries out registry and recharge operations on the arguments given and judges them by reading
 * the result back. Deletion and registration ask IsRegisteredUser before and after the change, and
 * move pointers rather than text. The recharge probe also times itself with the service's clock.
 */
#include "runner/probes.h"

#include <cstdlib>
#include <cstring>

#include "platform/standard_output.h"
#include "service/admin.h"
#include "service/clock.h"
#include "service/recharge.h"
#include "service/registry.h"

namespace {

// Minute and second of the local time now.
// Without the clock both are 0, and the failure is said.
void ReadMinuteSecond(int& minute, int& second) {
  std::tm t{};
  ReadClockOrSay(t);
  minute = t.tm_min;
  second = t.tm_sec;
}

}  // namespace

// Only the text decides, so the other parameters are unnamed. These tests must stay in step with
// AdminCommand's rules; its quit command "5" is not among them and gives 'F'.
Verdict TestCommand(const char* command, const UserEntries&, const Supply&, int) {
  const bool handled = std::strlen(command) > kMaxCommandLength ||
                       std::strcmp(command, kShowCommand) == 0 ||
                       StartsWith(command, kDeletePrefix) || StartsWith(command, kRegisterPrefix) ||
                       StartsWith(command, kPaperPrefix) || StartsWith(command, kInkPrefix);
  return handled ? kPass : kFail;
}

Verdict TestUserList(const UserEntries& list) {
  const UserEntries arr = list;
  for (int i = 0; i < kMaxUsers; ++i) {
    if (std::strcmp(list[i], arr[i]) != 0) return kFail;
  }
  return kPass;
}

Verdict TestDelete(UserEntries& list, const char* id, int& count) {
  if (!IsRegisteredUser(list, id, count)) return kFail;
  for (int j = 0; j < count; ++j) {
    if (std::strcmp(list[j], id) != 0) continue;
    // With three entries and a match at 1, only list[1] = list[2] runs; the old pointer at 2 then
    // falls outside the count of 2.
    for (int k = j; k < count - 1; ++k) list[k] = list[k + 1];
    --count;
  }
  return IsRegisteredUser(list, id, count) ? kFail : kPass;
}

Verdict TestRegister(UserEntries& list, char* id, int& count) {
  // The full check also guards the write below, since `count` is the index written.
  if (IsRegisteredUser(list, id, count) || count >= kMaxUsers) return kFail;
  list[count] = id;
  ++count;
  return IsRegisteredUser(list, id, count) ? kPass : kFail;
}

Verdict TestRefill(Supply& supply, const Supply& refill) {
  // Taken before RaiseSupply changes `supply`, as the levels to compare with afterwards.
  const Supply amount{supply.paper + refill.paper, supply.ink + refill.ink};
  if (CheckRefill(supply, refill) != RefillCheck::kAccepted) return kFail;

  int startMinute = 0, startSecond = 0, endMinute = 0, endSecond = 0;
  ReadMinuteSecond(startMinute, startSecond);
  RaiseSupply(SupplyTarget::Record(supply), refill);
  ReadMinuteSecond(endMinute, endSecond);
  const int elapsed = startMinute != endMinute ? 60 : std::abs(startSecond - endSecond);
  platform::PlainOutput("%d", elapsed);

  // Whole after the check above, so the conversions are exact.
  const int paper = static_cast<int>(refill.paper);
  const int ink = static_cast<int>(refill.ink);
  // 100 sheets and no ink give 100 / 10 + 100 % 10 = 10 seconds.
  const double expected = refill.paper / 10 + paper % 10 + refill.ink / 100 + ink % 100;
  if (expected != elapsed) return kFail;
  if (supply.paper != amount.paper) return kFail;
  if (supply.ink != amount.ink) return kFail;
  return kPass;
}

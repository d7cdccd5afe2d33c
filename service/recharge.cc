#include "service/recharge.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/console.h"
#include "platform/env.h"

using platform::PlainOutput;

const char kWrongAmountMessage[] = "충전양이 잘못되었습니다\n";
const char kExceededHeader[] = "*******충전 가능양을 초과했습니다*******\n";
const char kExceededPaperLine[] = "종이 충전 가능 양 : %f\n";
const char kExceededInkLine[] = "잉크 충전 가능 양 : %f\n";
const char kExceededFooter[] = "****************************************\n";
const char kWrongInputMessage[] = "잘못 입력하셨습니다\n";
const char kRefillStartLine[] = "충전 시작 시간\n";
const char kRefillEndLine[] = "충전 종료 시간\n";
const char kRefillDateLine[] = "%d년 %d월 %d일 %d시 %d분 %d초\n";
const char kRefillLevelsLines[] = "현재 종이 양 : %f\n현재 잉크 양 : %f\n";

namespace {

constexpr int kPaperStep = 10;  // sheets per full step
constexpr int kInkStep = 100;   // ink units per full step
constexpr int kStepMs = 1000;   // length of a full step

// Adds `count` in steps of `step`, a full step lasting kStepMs and the rest
// its share of one.
void RaiseLevel(double Supply::*level, Supply& supply, int count, int step) {
  ServiceState& s = Service();
  auto add = [&](int amount) {
    std::lock_guard<std::mutex> guard(s.lock);
    supply.*level += amount;
  };
  for (int i = 0; i < count / step; ++i) {
    add(step);
    platform::CurrentEnv().SleepMs(kStepMs);
  }
  const int rest = count % step;
  if (rest != 0) {
    add(rest);
    platform::CurrentEnv().SleepMs(rest * kStepMs / step);
  }
}

void PrintDateLine() {
  platform::Env& env = platform::CurrentEnv();
  const std::tm t = env.LocalTime(env.Now());
  PlainOutput(kRefillDateLine, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
              t.tm_sec);
}

}  // namespace

bool IsWholeAmount(double amount) {
  // Range first: converting a NaN, an infinity or an out-of-range double to
  // an integer is undefined.
  constexpr double kLimit = 2147483648.0;  // 2^31
  if (!(amount > -kLimit - 1 && amount < kLimit)) return false;
  return amount - static_cast<std::int32_t>(amount) == 0;
}

RefillCheck CheckRefill(const Supply& supply, const Supply& refill) {
  const double p = refill.paper;
  const double k = refill.ink;
  if (p < 0 || k < 0 || !IsWholeAmount(p) || !IsWholeAmount(k)) return RefillCheck::kWrongAmount;
  if (supply.paper + p > kPaperCeiling || supply.ink + k > kInkCeiling)
    return RefillCheck::kExceeded;
  if (!(supply.paper + p <= kPaperCeiling && supply.ink + k <= kInkCeiling)) {
    return RefillCheck::kWrongInput;
  }
  return RefillCheck::kAccepted;
}

void RaiseSupply(Supply& supply, const Supply& refill) {
  RaiseLevel(&Supply::paper, supply, static_cast<int>(refill.paper), kPaperStep);
  RaiseLevel(&Supply::ink, supply, static_cast<int>(refill.ink), kInkStep);
}

void Refill(Supply& supply, Supply& refill) {
  Supply before;
  {
    std::lock_guard<std::mutex> guard(Service().lock);
    before = supply;
  }
  switch (CheckRefill(before, refill)) {
    case RefillCheck::kWrongAmount:
      PlainOutput("%s", kWrongAmountMessage);
      break;
    case RefillCheck::kExceeded:
      PlainOutput("%s", kExceededHeader);
      PlainOutput(kExceededPaperLine, kPaperCeiling - before.paper);
      PlainOutput(kExceededInkLine, kInkCeiling - before.ink);
      PlainOutput("%s", kExceededFooter);
      break;
    case RefillCheck::kWrongInput:
      PlainOutput("%s", kWrongInputMessage);
      break;
    case RefillCheck::kAccepted: {
      PlainOutput("%s", kRefillStartLine);
      PrintDateLine();
      RaiseSupply(supply, refill);
      PlainOutput("%s", kRefillEndLine);
      PrintDateLine();
      Supply after;
      {
        std::lock_guard<std::mutex> guard(Service().lock);
        after = supply;
      }
      PlainOutput(kRefillLevelsLines, after.paper, after.ink);
      break;
    }
  }
  refill = Supply{0, 0};
}

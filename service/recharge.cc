/*
 * Refills paper and ink in timed steps, on the printer's shared levels or on a record of the
 * caller's. Refill reads the levels, has CheckRefill judge the request and, once it is accepted,
 * runs RaiseSupply between two dated messages. RaiseSupply takes paper first, then ink, and passes
 * both through one step function that changes the level and reports it before RaiseInSteps sleeps.
 * The printer's lock is taken per addition and not across the sleeps, so jobs can draw on the
 * levels meanwhile.
 */
#include "service/recharge.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/env.h"
#include "platform/standard_output.h"
#include "service/clock.h"
#include "service/events.h"

using platform::PlainOutput;

namespace {

constexpr char kWrongAmountMessage[] = "충전양이 잘못되었습니다\n";
constexpr char kExceededHeader[] = "*******충전 가능양을 초과했습니다*******\n";
constexpr char kExceededPaperLine[] = "종이 충전 가능 양 : %f\n";
constexpr char kExceededInkLine[] = "잉크 충전 가능 양 : %f\n";
constexpr char kExceededFooter[] = "****************************************\n";
constexpr char kLevelNotANumberMessage[] = "잘못 입력하셨습니다\n";
constexpr char kRefillStartLine[] = "충전 시작 시간\n";
constexpr char kRefillEndLine[] = "충전 종료 시간\n";
constexpr char kRefillDateLine[] = "%d년 %d월 %d일 %d시 %d분 %d초\n";
constexpr char kRefillLevelsLines[] = "현재 종이 양 : %f\n현재 잉크 양 : %f\n";

constexpr int kPaperStep = 10;  // sheets per full step
constexpr int kInkStep = 100;   // ink units per full step
constexpr int kStepMs = 1000;   // length of a full step

std::atomic<void (*)(const RechargeProgress&)> progressShown{nullptr};

Supply ReadLevels(SupplyTarget target) {
  return target.record == nullptr ? PrinterLevels() : *target.record;
}

void AddToLevels(SupplyTarget target, int paper, int ink) {
  if (target.record == nullptr) {
    AddToPrinterSupply(paper, ink);
  } else {
    target.record->paper += paper;
    target.record->ink += ink;
  }
}

// The length of the last, partial step of `rest` units in steps of `step`.
int RestMs(int rest, int step) { return rest * kStepMs / step; }

// The time `count` takes in steps of `step`.
int StepsMs(int count, int step) { return count / step * kStepMs + RestMs(count % step, step); }

// Adds `count` through `add(amount, ms)` in steps of `step`, each followed
// by its pause: a full step lasting kStepMs and the rest its share of one.
template <typename Add>
void RaiseInSteps(int count, int step, Add add) {
  // The amount lands before its pause, so a level is already up when its step begins. One watcher
  // pointer serves both calls, which keeps the start and end of a pause with the same watcher.
  auto raise = [&add](int amount, int ms) {
    add(amount, ms);
    ServiceWatcher* watcher = Watcher();
    if (watcher != nullptr) watcher->PauseStarted(ms);
    platform::CurrentEnv().SleepMs(ms);
    if (watcher != nullptr) watcher->PauseEnded();
  };
  for (int i = 0; i < count / step; ++i) raise(step, kStepMs);
  // 25 sheets in steps of 10 take two pauses of 1000 ms and one of 500 ms; 20 sheets leave no rest
  // and add no empty step.
  const int rest = count % step;
  if (rest != 0) raise(rest, RestMs(rest, step));
}

// Without the clock the line is left out, said, rather than dated 1900.
void PrintDateLine() {
  std::tm t{};
  if (!ReadClockOrSay(t)) return;
  PlainOutput(kRefillDateLine, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
              t.tm_sec);
}

}  // namespace

bool IsWholeAmount(double amount) {
  // Range first: converting a NaN, an infinity or an out-of-range double to
  // an integer is undefined.
  constexpr double kLimit = 2147483648.0;  // 2^31
  // Negated so that NaN, which fails both comparisons, is refused. The lower bound excludes
  // -2147483649 but lets -2147483648 in; 2147483647.5 passes here and fails below on its remainder
  // of 0.5.
  if (!(amount > -kLimit - 1 && amount < kLimit)) return false;
  return amount - static_cast<std::int32_t>(amount) == 0;
}

RefillCheck CheckRefill(const Supply& supply, const Supply& refill) {
  const double p = refill.paper;
  const double k = refill.ink;
  if (p < 0 || k < 0 || !IsWholeAmount(p) || !IsWholeAmount(k)) return RefillCheck::kWrongAmount;
  // Both supplies are tested even when one amount is 0: with ink at 300000, a refill of paper
  // alone is refused. Landing exactly on a ceiling, as 95 + 5 sheets does, is allowed.
  if (supply.paper + p > kPaperCeiling || supply.ink + k > kInkCeiling)
    return RefillCheck::kExceeded;
  // The amounts are known to be numbers by now, so this catches a NaN level, for which both
  // comparisons above were false.
  if (!(supply.paper + p <= kPaperCeiling && supply.ink + k <= kInkCeiling)) {
    return RefillCheck::kWrongInput;
  }
  return RefillCheck::kAccepted;
}

void ShowRechargeProgress(void (*show)(const RechargeProgress& progress)) {
  progressShown.store(show);
}

void RaiseSupply(SupplyTarget target, const Supply& refill) {
  // Exact for a refill that CheckRefill accepted; converting a NaN or a value outside int would be
  // undefined.
  const int paper = static_cast<int>(refill.paper);
  const int ink = static_cast<int>(refill.ink);
  // Loaded once, so a recharge keeps the same callback to its end.
  void (*show)(const RechargeProgress&) = target.record == nullptr ? progressShown.load() : nullptr;
  RechargeProgress progress{Supply{0, 0}, refill,
                            StepsMs(paper, kPaperStep) + StepsMs(ink, kInkStep)};
  auto add = [&](int sheets, int units, int ms) {
    AddToLevels(target, sheets, units);
    if (ServiceWatcher* watcher = Watcher()) watcher->RechargeStep(sheets, units);
    progress.added.paper += sheets;
    progress.added.ink += units;
    if (show != nullptr) show(progress);
    // Subtracted after the callback, which therefore sees the time including the step just
    // starting: 30 sheets show 3000, 2000 and 1000 ms.
    progress.msLeft -= ms;
  };
  RaiseInSteps(paper, kPaperStep, [&](int sheets, int ms) { add(sheets, 0, ms); });
  RaiseInSteps(ink, kInkStep, [&](int units, int ms) { add(0, units, ms); });
  progress.done = true;
  progress.msLeft = 0;
  if (show != nullptr) show(progress);
}

void Refill(SupplyTarget target, Supply& refill) {
  const Supply before = ReadLevels(target);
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
      PlainOutput("%s", kLevelNotANumberMessage);
      break;
    case RefillCheck::kAccepted: {
      PlainOutput("%s", kRefillStartLine);
      PrintDateLine();
      RaiseSupply(target, refill);
      PlainOutput("%s", kRefillEndLine);
      PrintDateLine();
      // Read again rather than computed, since jobs may have used the printer's supply during the
      // pauses.
      const Supply after = ReadLevels(target);
      PlainOutput(kRefillLevelsLines, after.paper, after.ink);
      break;
    }
  }
  refill = Supply{0, 0};
}

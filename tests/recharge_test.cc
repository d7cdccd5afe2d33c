/*
 * Checks how Refill() raises paper and ink levels in timed steps, what it prints, and which
 * requests it refuses. Most tests refill a local record through SupplyTarget::Record(), while
 * others use the printer's own supply. Pauses run on the simulated clock, so their lengths and the
 * printed times are compared exactly. Refill() takes the request by reference and leaves it at
 * zero, whether it was carried out or refused, so a test sets it again before each call.
 */
#include "service/recharge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/standard_output.h"
#include "platform/thread.h"
#include "tests/service_fixture.h"

namespace {

using RechargeTest = ServiceTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr char kWrongAmount[] = "충전양이 잘못되었습니다\n";
// Printed when the current level is not a number; a bad request gets the message above.
constexpr char kWrongInput[] = "잘못 입력하셨습니다\n";
constexpr double kInf = std::numeric_limits<double>::infinity();

// A row's levels and request, as a failure names it.
std::string Described(const Supply& levels, const Supply& request) {
  return std::to_string(levels.paper) + "/" + std::to_string(levels.ink) + " + " +
         std::to_string(request.paper) + "/" + std::to_string(request.ink);
}

// Starting levels, a request, the levels it must lead to and the pauses on the way.
struct PacingCase {
  Supply before;
  Supply request;
  Supply after;
  std::vector<int> sleeps;  // ms, in order
};

TEST_F(RechargeTest, RaisesLevelsInPacedSteps) {
  // A full step adds 10 sheets or 100 ink in 1000 ms, and the last step is shortened to fit: 250
  // ink pauses 1000, 1000 and 500 ms, and 1 ink pauses 10 ms. A zero request does not pause.
  const PacingCase cases[] = {
      {{0, 0}, {100, 0}, {100, 0}, std::vector<int>(10, 1000)},
      {{0, 0}, {0, 250}, {0, 250}, {1000, 1000, 500}},
      {{95, 0}, {5, 0}, {100, 0}, {500}},
      {{0, 0}, {15, 0}, {15, 0}, {1000, 500}},
      {{0, 2999}, {0, 1}, {0, 3000}, {10}},
      {{0, 0}, {0, 0}, {0, 0}, {}},
  };
  for (const PacingCase& test : cases) {
    SCOPED_TRACE(Described(test.before, test.request));
    env->Reset();
    Supply supply = test.before;
    Supply request = test.request;
    Refill(SupplyTarget::Record(supply), request);
    EXPECT_EQ(env->Sleeps(), test.sleeps);
    EXPECT_EQ(supply.paper, test.after.paper);
    EXPECT_EQ(supply.ink, test.after.ink);
    EXPECT_EQ(request.paper, 0);
    EXPECT_EQ(request.ink, 0);
  }
}

// The printer's own record rises under its lock while print threads may
// read it.
TEST_F(RechargeTest, RaisesThePrintersOwnSupplyUnderItsLock) {
  SetSupply(0, 0);
  // Written here and read by the reader thread, hence atomic. It must be set before Join(), or the
  // reader would loop forever.
  std::atomic<bool> done{false};
  platform::JoinableThread reader([&] {
    while (!done) EXPECT_LE(PrinterLevels().paper, 20);
  });
  Supply request{20, 0};
  Refill(SupplyTarget::Printer(), request);
  request = Supply{0, 150};
  Refill(SupplyTarget::Printer(), request);
  done = true;
  reader.Join();
  EXPECT_EQ(CurrentSupply().paper, 20);
  EXPECT_EQ(CurrentSupply().ink, 150);
}

// What a terminal's progress line is told of a recharge of the printer: each
// step as it is added, with the time left, and then its end, which clears
// the line; a recharge of another record tells it nothing.
std::vector<std::string> progressTold;

// Writes the amounts added so far, not the size of the step, followed by the time left.
void TellProgress(const RechargeProgress& progress) {
  progressTold.push_back(progress.done
                             ? "done"
                             : std::to_string(static_cast<int>(progress.added.paper)) + "/" +
                                   std::to_string(static_cast<int>(progress.added.ink)) + " " +
                                   std::to_string(progress.msLeft) + " ms");
}

TEST_F(RechargeTest, TellsTheProgressLineEachStepAndTheEnd) {
  SetSupply(0, 0);
  ShowRechargeProgress(TellProgress);
  progressTold.clear();
  Supply request{15, 0};
  Refill(SupplyTarget::Printer(), request);
  request = Supply{0, 150};
  Refill(SupplyTarget::Printer(), request);
  Supply other{0, 0};
  request = Supply{5, 0};
  Refill(SupplyTarget::Record(other), request);
  // Removes the hook, so that refills in later tests do not add to progressTold.
  ShowRechargeProgress(nullptr);
  // The time left still includes the step being told: 15 sheets take 1500 ms, and 10/0 is told
  // with all of it to go. The refill of the other record adds no entry.
  EXPECT_EQ(progressTold, (std::vector<std::string>{"10/0 1500 ms", "15/0 500 ms", "done",
                                                    "0/100 1500 ms", "0/150 500 ms", "done"}));
}

TEST_F(RechargeTest, PrintsStartAndEndFromTheClock) {
  Supply supply{0, 0};
  Supply request{0, 250};
  // 05:06:07 plus 55 seconds. The 250 ink then take 2.5 seconds, and the end time drops the half:
  // 4 seconds, not 5.
  env->Advance(55 * 1000);  // 05:07:02 at the start
  Refill(SupplyTarget::Record(supply), request);
  EXPECT_EQ(Console(),
            "충전 시작 시간\n2026년 3월 4일 5시 7분 2초\n"
            "충전 종료 시간\n2026년 3월 4일 5시 7분 4초\n"
            "현재 종이 양 : 0.000000\n현재 잉크 양 : 250.000000\n");
}

TEST_F(RechargeTest, ExceededBlockShowsBothRemainingAmounts) {
  // 2500 + 600 passes the ink limit of 3000. The request is refused whole, not filled up to the
  // limit, and the paper room is shown although no paper was asked for.
  Supply supply{0, 2500};
  Supply request{0, 600};
  Refill(SupplyTarget::Record(supply), request);
  EXPECT_EQ(Console(),
            "*******충전 가능양을 초과했습니다*******\n종이 충전 가능 양 : 100.000000\n"
            "잉크 충전 가능 양 : 500.000000\n****************************************\n");
  EXPECT_EQ(supply.ink, 2500);
  EXPECT_EQ(request.ink, 0);
  EXPECT_TRUE(env->Sleeps().empty());
}

TEST_F(RechargeTest, RefusesWrongAmountsAndWrongInput) {
  // 3e9 is refused for its size, not for a fraction. A NaN level is refused even when nothing is
  // requested.
  const struct {
    Supply supply;
    Supply request;
    const char* console;
  } cases[] = {
      {{0, 0}, {1.5, 0}, kWrongAmount},  {{0, 0}, {0, -1}, kWrongAmount},
      {{0, 0}, {kNaN, 0}, kWrongAmount}, {{0, 0}, {0, kInf}, kWrongAmount},
      {{0, 0}, {3e9, 0}, kWrongAmount},  {{kNaN, 0}, {0, 0}, kWrongInput},
      {{0, kNaN}, {0, 10}, kWrongInput},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(Described(test.supply, test.request));
    // Restarted for each row, so Console() holds only that row's message.
    platform::StartOutputCapture();
    Supply supply = test.supply;
    Supply request = test.request;
    Refill(SupplyTarget::Record(supply), request);
    EXPECT_EQ(Console(), test.console);
    EXPECT_EQ(request.paper, 0);
    EXPECT_EQ(request.ink, 0);
  }
  EXPECT_TRUE(env->Sleeps().empty());
}

// Whole means without a fraction and within the 32-bit int range, both ends included: 2147483647
// passes and 2147483648 does not. Negative values count as whole, so Refill() has to refuse -1 on
// its own account.
TEST(IsWholeAmountTest, ClassesOddValuesAsFractional) {
  const struct {
    double value;
    bool whole;
  } cases[] = {
      {0, true},     {100, true},    {-5, true},      {2147483647.0, true},  {2147483648.0, false},
      {3e9, false},  {1e300, false}, {-1e300, false}, {0.5, false},          {0.0001, false},
      {kNaN, false}, {kInf, false},  {-kInf, false},  {-2147483648.0, true},
  };
  for (const auto& test : cases) EXPECT_EQ(IsWholeAmount(test.value), test.whole) << test.value;
}

}  // namespace

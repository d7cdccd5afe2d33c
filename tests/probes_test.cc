/*
 * Pins down the verdicts and printed reports of the runner's probes, including the cases expected
 * to come out as F or kFail. The suites share one RunnerData and the service's registry, so they
 * run in a fixed order after the registry is set up; the single probes get small lists or supplies
 * instead. Registry entries are pointers: they are compared by address where the question is which
 * buffer is stored, and by text where it is which name is left.
 */
#include "runner/probes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/standard_output.h"
#include "runner/probe_suites.h"
#include "tests/service_fixture.h"

namespace {

using ProbesTest = ServiceTest;

// The report of the probe suites, run one after another as the runner does.
TEST_F(ProbesTest, SuitesReportTheirCaseTables) {
  RunnerData data;
  SetUpRegistry(data);
  CommandSuite(data);
  ListSuite(data);
  DeleteSuite(data);
  RegisterSuite(data);
  RefillSuite(data);
  EXPECT_EQ(Console(),
            "QUARV_ZUV_2.1_000 : T\nQUARV_ZUV_2.1_001 : T\nQUARV_ZUV_2.1_002 : T\n"
            "QUARV_ZUV_2.1_003 : T\nQUARV_ZUV_2.1_004 : T\nQUARV_ZUV_2.1_005 : T\n"
            "QUARV_ZUV_2.1_006 : T\nQUARV_ZUV_2.1_007 : F\n"
            "QUARV_ZUV_2.3_000 : T\nQUARV_ZUV_2.3_001 : T\nQUARV_ZUV_2.3_002 : T\n"
            "QUARV_ZUV_2.3_003 : T\nQUARV_ZUV_2.3_004 : T\n"
            "QUARV_ZUV_2.4_000 : F\nQUARV_ZUV_2.4_001 : T\nQUARV_ZUV_2.4_002 : T\n"
            "QUARV_ZUV_2.4_003 : F\nQUARV_ZUV_2.4_004 : F\nQUARV_ZUV_2.4_005 : F\n"
            "QUARV_ZUV_2.4_006 : T\n"
            "QUARV_ZUV_2.5_000 : T\nQUARV_ZUV_2.5_001 : F\nQUARV_ZUV_2.5_002 : T\n"
            "QUARV_ZUV_2.5_003 : T\nQUARV_ZUV_2.5_004 : T\nQUARV_ZUV_2.5_005 : T\n"
            "0QUARV_ZUV_2.6_000 : T\n0QUARV_ZUV_2.6_001 : T\nQUARV_ZUV_2.6_002 : F\n"
            "QUARV_ZUV_2.6_003 : F\n0QUARV_ZUV_2.6_004 : T\nQUARV_ZUV_2.6_005 : F\n"
            "QUARV_ZUV_2.6_006 : F\nQUARV_ZUV_2.6_007 : F\nQUARV_ZUV_2.6_008 : F\n");
  // The last registration case leaves its entry on the runner's id buffer.
  EXPECT_EQ(Service().userCount, 1);
  // Compares addresses, not text: the entry points at data.id itself, so data must live for as
  // long as the entry is read.
  EXPECT_EQ(Service().UserList[0], data.id);
}

// Length alone passes the 25 bytes, yet "Admin Show UserList" is as long as the failing row of 19
// and passes by its text. Letter case and the space after Del matter too.
TEST(TestCommandTest, MirrorsTheInterpreterRules) {
  const UserEntries list{};
  const Supply supply{0, 0};
  const struct {
    const char* command;
    Verdict verdict;
  } cases[] = {
      {"xxxxxxxxxxxxxxxxxxxxxxxxx", kPass},  // 25 bytes of anything
      {"xxxxxxxxxxxxxxxxxxx", kFail},        // 19 bytes
      {"Admin Show UserList", kPass},
      {"Admin Del ", kPass},
      {"Admin Del", kFail},
      {"Admin Reg x", kPass},
      {"Admin A4 1", kPass},
      {"Admin ink 1", kPass},
      {"admin ink 1", kFail},
      {"5", kFail},
      {"", kFail},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(TestCommand(test.command, list, supply, 0), test.verdict) << test.command;
  }
}

// The results fit a scan that closes the gap and then steps on: in x, x, y the second x slides to
// index 0 while the scan goes to 1, so it stays and the verdict is kFail. In x, y, x the last one
// slides to index 1 and is found, leaving y.
TEST_F(ProbesTest, DeleteSkipsTheSecondOfTwoAdjacentMatches) {
  RunnerData data;
  UserEntries& list = Service().UserList;
  list[0] = data.Text("x");
  list[1] = data.Text("x");
  list[2] = data.Text("y");
  int count = 3;
  EXPECT_EQ(TestDelete(list, "x", count), kFail);
  EXPECT_EQ(count, 2);

  list[0] = data.Text("x");
  list[1] = data.Text("y");
  list[2] = data.Text("x");
  count = 3;
  EXPECT_EQ(TestDelete(list, "x", count), kPass);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(list[0], "y");
}

TEST_F(ProbesTest, RegisterStoresTheIdBufferItselfAndRefusesAFullRegistry) {
  char id[kUserNameSize] = "new";
  int count = 0;
  EXPECT_EQ(TestRegister(Service().UserList, id, count), kPass);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Service().UserList[0], id);

  // The registry is full by this number alone, as the test has registered just one entry; the
  // refusal must change neither the count nor the list.
  count = kMaxUsers;
  const UserEntries before = Service().UserList;
  EXPECT_EQ(TestRegister(Service().UserList, id, count), kFail);
  EXPECT_EQ(count, kMaxUsers);
  EXPECT_EQ(Service().UserList, before);
}

// Recharges that pause, measured on the simulated clock.
TEST_F(ProbesTest, RefillProbeComparesElapsedWithExpectedTime) {
  const struct {
    Supply supply;
    Supply refill;
    int startOffsetSeconds;
    const char* printed;
    Verdict verdict;
  } cases[] = {
      {{0, 0}, {100, 0}, 0, "10", kPass},  {{0, 0}, {0, 1000}, 0, "10", kPass},
      {{0, 0}, {15, 0}, 0, "1", kFail},     // expects 6.5 s
      {{0, 0}, {100, 0}, 50, "60", kFail},  // crosses a minute
      {{0, 0}, {0, 3001}, 0, "", kFail},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE("refill " + std::to_string(test.refill.paper) + "/" +
                 std::to_string(test.refill.ink) + " from " +
                 std::to_string(test.startOffsetSeconds) + " s");
    env->Reset();
    // Advance takes milliseconds. From the start at second 07 an offset of 50 gives second 57, so
    // a refill of ten seconds ends in the next minute.
    env->Advance(test.startOffsetSeconds * 1000);
    platform::StartOutputCapture();
    // The rows are const, so the probe works on a copy.
    Supply supply = test.supply;
    EXPECT_EQ(TestRefill(supply, test.refill), test.verdict);
    EXPECT_EQ(Console(), test.printed);
  }
}

}  // namespace

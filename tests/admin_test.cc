/*
 * Feeds command lines to AdminCommand and checks the console text, the result, the user registry
 * and the paper and ink levels that follow. Two tests compare against tables written by hand, and
 * the last one against AnswerAdmin, a model that works on its own copy of the state. A case sets
 * its users and supply first, then starts the output capture, runs the command and takes the text
 * with Console(). The supply is a local that AdminCommand changes through SupplyTarget::Record, so
 * the test reads the new levels straight from it.
 */
#include "service/admin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/standard_output.h"
#include "tests/model/admin_model.h"
#include "tests/service_fixture.h"

namespace {

using AdminTest = ServiceTest;

// Expected for a command of 20 bytes or more. "Admin Show UserList" has 19 and runs, while one
// trailing space makes it 20 and brings this text.
const std::string kLengthMessages =
    "입력을 다시 해주세요\nid는 최대 9글자 // 명령어는 최대 19글자 입니다\n";
// Four bytes may follow the prefix: "Admin A4 1234" (13 bytes) and "Admin ink 3000" (14) get past
// this check, and one more byte in either is refused.
const std::string kAmountMessage = "충전양은 4자리 이내로 입력하세요\n";
// The console of a recharge that starts at the fake clock's start and lasts `seconds`.
std::string RechargeLog(int seconds, double paper, double ink) {
  char text[512];
  // The start is 5:06:07, so 10 seconds end at 6분 17초 and 53 would end at 7분 0초. Minutes do not
  // carry into the hour, which limits `seconds` to 3232.
  std::snprintf(text, sizeof text,
                "충전 시작 시간\n2026년 3월 4일 5시 6분 7초\n"
                "충전 종료 시간\n2026년 3월 4일 5시 %d분 %d초\n"
                "현재 종이 양 : %f\n현재 잉크 양 : %f\n",
                6 + (7 + seconds) / 60, (7 + seconds) % 60, paper, ink);
  return text;
}

// The amounts are text, so a case spells out all six decimals that the console must show.
std::string Exceeded(const char* paper, const char* ink) {
  return std::string("*******충전 가능양을 초과했습니다*******\n종이 충전 가능 양 : ") + paper +
         "\n잉크 충전 가능 양 : " + ink + "\n****************************************\n";
}

// Expected for negative, fractional and too large amounts: -1, 1.5 and 3e9. The value 2e9 still
// counts as an amount and is refused for exceeding the room left.
const std::string kWrongAmount = "충전양이 잘못되었습니다\n";

struct CommandCase {
  const char* command;
  std::string console;
  int result;
};

// The rules in order against the start-up registry and a supply of 100/0.
TEST_F(AdminTest, AppliesTheFirstRuleThatMatches) {
  const CommandCase cases[] = {
      {"Admin Show UserList", "-UserList-\nuserA\nuserB\nuserC\n", 1},
      {"Admin Show UserList ", kLengthMessages, 1},
      {"Admin Show UserLis", "다시 입력하세요\n", 1},
      {"AdminShowUserList", "다시 입력하세요\n", 1},
      {"admin show userlist", "다시 입력하세요\n", 1},
      {"Admin Del", "다시 입력하세요\n", 1},
      {"Admin Del userD", "등록된 유저가 아닙니다\n", 1},
      {"Admin Del  userA", "등록된 유저가 아닙니다\n", 1},            // the id starts with a space
      {"Admin Reg abcdefghi", "유저 abcdefghi를 등록했습니다\n", 1},  // 19 bytes
      {"Admin Reg abcdefghij", kLengthMessages, 1},                   // 20 bytes
      {"Admin Reg userA", "이미 등록된 id 입니다\n", 1},
      {"Admin A4 12345", kAmountMessage, 1},   // 14 bytes
      {"Admin ink 12345", kAmountMessage, 1},  // 15 bytes
      {"Admin A4", "다시 입력하세요\n", 1},
      {"5", "", 0},
      {"6", "다시 입력하세요\n", 1},
      {"", "다시 입력하세요\n", 1},
  };
  for (const CommandCase& test : cases) {
    // Registry and supply are set anew for each row, so a row that registers a user leaves nothing
    // behind for the next.
    SetUsers({"userA", "userB", "userC"});
    Supply supply{100, 0};
    platform::StartOutputCapture();
    EXPECT_EQ(AdminCommand(test.command, Service().UserList, SupplyTarget::Record(supply),
                           Service().userCount),
              test.result)
        << test.command;
    EXPECT_EQ(Console(), test.console) << '"' << test.command << '"';
  }
}

TEST_F(AdminTest, DeleteAndRegisterChangeTheRegistry) {
  Supply supply{0, 0};
  AdminCommand("Admin Del userA", Service().UserList, SupplyTarget::Record(supply),
               Service().userCount);
  AdminCommand("Admin Reg userZ", Service().UserList, SupplyTarget::Record(supply),
               Service().userCount);
  // Deleting userA closes the gap and keeps the order of the rest, and userZ is then added at the
  // end.
  EXPECT_EQ(Users(), (std::vector<std::string>{"userB", "userC", "userZ"}));
  AdminCommand("Admin Reg ", Service().UserList, SupplyTarget::Record(supply), Service().userCount);
  EXPECT_EQ(Service().userCount, 4);  // the empty name is passed on
  EXPECT_STREQ(rows[3], "");
}

struct RechargeCase {
  const char* command;
  Supply before;
  std::string console;
  Supply after;
  int sleptMs;
};

// The expected sleeps amount to 100 ms a sheet and 10 ms a unit of ink: 100 sheets take 10000 ms,
// 3000 ink 30000 ms. Five sheets take 500 ms, which the log's whole seconds show as no time
// passed.
TEST_F(AdminTest, RechargesPaperAndInkThroughRefill) {
  // The room left is the ceiling, 100 sheets or 3000 ink, minus the level. Filling it exactly is
  // allowed (95 + 5), and ink at 300000 leaves -297000, so even a recharge of 0 is refused there.
  // Text without a leading number counts as 0 and, with room left, logs a recharge that adds
  // nothing.
  const RechargeCase cases[] = {
      {"Admin A4 100", {0, 0}, RechargeLog(10, 100, 0), {100, 0}, 10000},
      {"Admin A4 1234", {0, 0}, Exceeded("100.000000", "3000.000000"), {0, 0}, 0},  // 13 bytes
      {"Admin A4 5", {95, 0}, RechargeLog(0, 100, 0), {100, 0}, 500},
      {"Admin ink 3000", {0, 0}, RechargeLog(30, 0, 3000), {0, 3000}, 30000},
      {"Admin A4 abc", {0, 0}, RechargeLog(0, 0, 0), {0, 0}, 0},
      {"Admin A4 0x10", {0, 0}, RechargeLog(0, 0, 0), {0, 0}, 0},
      {"Admin A4 nan", {0, 0}, RechargeLog(0, 0, 0), {0, 0}, 0},
      {"Admin A4 inf", {0, 0}, RechargeLog(0, 0, 0), {0, 0}, 0},
      {"Admin A4 3e9", {0, 0}, kWrongAmount, {0, 0}, 0},
      {"Admin A4 1.5", {0, 0}, kWrongAmount, {0, 0}, 0},
      {"Admin A4 -1", {0, 0}, kWrongAmount, {0, 0}, 0},
      {"Admin A4 2e9", {0, 0}, Exceeded("100.000000", "3000.000000"), {0, 0}, 0},
      {"Admin A4 1", {100, 0}, Exceeded("0.000000", "3000.000000"), {100, 0}, 0},
      {"Admin ink 0", {100, 300000}, Exceeded("0.000000", "-297000.000000"), {100, 300000}, 0},
  };
  for (const RechargeCase& test : cases) {
    // Every expected log begins at the same clock time and sleeps are totalled per row, so the
    // environment must be reset before each command.
    env->Reset();
    Supply supply = test.before;
    platform::StartOutputCapture();
    EXPECT_EQ(AdminCommand(test.command, Service().UserList, SupplyTarget::Record(supply),
                           Service().userCount),
              1);
    EXPECT_EQ(Console(), test.console) << test.command;
    EXPECT_EQ(supply.paper, test.after.paper) << test.command;
    EXPECT_EQ(supply.ink, test.after.ink) << test.command;
    EXPECT_EQ(env->TotalSleepMs(), test.sleptMs) << test.command;
  }
}

TEST(ParseAmountTest, TakesTheLeadingDecimalNumberOnly) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"100", 100}, {" 42", 42},  {"+7", 7},      {"-1", -1}, {"1.5", 1.5}, {".5", 0.5},
      {"5.", 5},    {"3e9", 3e9}, {"2E3", 2000},  {"1e", 1},  {"1e+", 1},   {"12ab", 12},
      {"abc", 0},   {"", 0},      {"0x10", 0},    {"inf", 0}, {"nan", 0},   {"-", 0},
      {".", 0},     {"\t9", 9},   {"1e-2", 0.01},
  };
  // The comparison is exact, so "1e-2" must give the very double that the literal 0.01 does. An
  // exponent without digits is dropped, as in "1e+", which gives 1.
  for (const auto& test : cases) EXPECT_EQ(ParseAmount(test.text), test.value) << test.text;
}

// Every command, on an empty, a start-up and a full registry and on supplies
// below, at and past the ceilings, answers as the model of the rules does:
// the console's text, the result, the registry and the supply after it.
TEST_F(AdminTest, EveryAnswerIsTheModels) {
  const char* const commands[] = {
      "Admin Show UserList",
      "Admin Show UserList ",
      "AdminShowUserList",
      "admin Show UserList",
      "Admin Del userB",
      "Admin Del userZ",
      "Admin Del  userB",
      "Admin Del ",
      "Admin Del",
      "Admin Reg userD",
      "Admin Reg userA",
      "Admin Reg 123456789",
      "Admin Reg 1234567890",
      "Admin Reg ",
      "Admin Reg a b",
      "Admin A4 100",
      "Admin A4 5",
      "Admin A4 0",
      "Admin A4 1.5",
      "Admin A4 -1",
      "Admin A4 abc",
      "Admin A4 1e2",
      "Admin A4  7",
      "Admin A4 99999",
      "Admin ink 3000",
      "Admin ink 250",
      "Admin ink 0.5",
      "Admin ink 12345",
      "Admin ink +20",
      "Admin ink 0x10",
      "Admin ink inf",
      "5",
      "6",
      "",
      "Admin",
      "Admin Del userA\nx",
  };
  // At 95/2900 there is room for 5 sheets and 100 ink, so "Admin A4 5" just fits while "Admin ink
  // 250" does not.
  const struct {
    double paper;
    double ink;
  } supplies[] = {{0, 0}, {95, 2900}, {100, 3000}, {kStartPaper, kStartInk}};
  for (const int users : {0, 3, kMaxUsers}) {
    for (const auto& supply : supplies) {
      for (const char* command : commands) {
        SCOPED_TRACE(std::string(command) + " with " + std::to_string(users) + " users, " +
                     std::to_string(supply.paper) + "/" + std::to_string(supply.ink));
        std::vector<std::string> names;
        for (int i = 0; i < users; ++i) {
          // The first three names are userA, userB and userC, which the commands refer to; later
          // ones are u3, u4 and so on, so no name repeats.
          names.push_back(i < 3 ? std::string(1, 'A' + i).insert(0, "user")
                                : "u" + std::to_string(i));
        }
        SetUsers(names);
        Supply levels{supply.paper, supply.ink};
        env->Reset();
        platform::StopOutputCapture();
        platform::StartOutputCapture();
        const int result = AdminCommand(command, Service().UserList, SupplyTarget::Record(levels),
                                        Service().userCount);
        const std::string shown = Console();
        // The model starts from the case's own values, not from `levels`, which AdminCommand may
        // already have changed. AnswerAdmin updates the model in place, so its users and levels
        // are the expected state afterwards.
        AdminModel model{names, supply.paper, supply.ink, 0};
        const AdminAnswer expected = AnswerAdmin(command, model, FakeEnv::kStart);
        EXPECT_EQ(shown, expected.text);
        EXPECT_EQ(result, expected.result);
        EXPECT_EQ(Users(), model.users);
        EXPECT_EQ(levels.paper, model.paper);
        EXPECT_EQ(levels.ink, model.ink);
      }
    }
  }
}

}  // namespace

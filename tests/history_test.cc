// The check of a history against the model: it explains what the model
// would show, and refuses, with where, what no order of the model's steps
// shows. Each history is written here by hand, as the threads of a run
// would show it; the sweep's workload makes them from real runs.
#include "tests/sweep/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/service_model.h"

namespace {

using model::Command;

Command Print(const std::string& user, const std::string& file) {
  return {Command::Kind::kPrint, user, file};
}

Command Admin(const std::string& line) { return {Command::Kind::kAdmin, line, ""}; }

// The model at the start of `programs`: the start registry, ample supply, a
// one-line file.
model::State StartOf(const std::vector<std::vector<Command>>& programs) {
  return model::Start({"userA", "userB", "userC"}, 100, 300000, {{"one.txt", "one line\n"}},
                      programs);
}

Explanation Check(const History& history, const std::vector<std::vector<Command>>& programs,
                  std::uint64_t bound = 100000) {
  return Explain(
      history, StartOf(programs), programs, [](const model::State&) { return std::string(); },
      bound);
}

// Shows, on the calling thread, runner 0 giving `command` and the console
// showing `shown` for it.
void Runner(History& history, const Command& command, const std::string& shown) {
  history.NoteOn(1, "runner 0");
  history.NoteOn(1, "call " + model::Describe(command));
  history.TextOn(1, shown);
  history.NoteOn(1, "return");
}

TEST(HistoryTest, ExplainsAnAnswerTheModelGivesAndRefusesAnotherSayingWhere) {
  struct Case {
    Command command;
    std::string shown;
    bool explained;
  };
  const Case cases[] = {
      {Admin("Admin Reg userD"), "유저 userD를 등록했습니다\n", true},
      {Admin("Admin Reg userA"), "이미 등록된 id 입니다\n", true},
      {Admin("Admin Reg userD"), "이미 등록된 id 입니다\n", false},
      {Admin("Admin Del nobody"), "등록된 유저가 아닙니다\n", true},
      {Admin("6"), "다시 입력하세요\n", true},
      {Admin("6"), "", false},
  };
  for (const Case& c : cases) {
    History history;
    Runner(history, c.command, c.shown);
    const Explanation explained = Check(history, {{c.command}});
    EXPECT_EQ(explained.explained, c.explained)
        << model::Describe(c.command) << ": " << explained.why;
    if (!c.explained) {
      EXPECT_NE(explained.why.find("runner 0: the model shows"), std::string::npos)
          << explained.why;
    }
  }
}

TEST(HistoryTest, APrintAnsweredAsTheCancelIsRefused) {
  // What a cancel rule that takes either word alone shows for a file named
  // main: "취소", and no print.
  History history;
  history.NoteOn(1, "runner 0");
  history.NoteOn(1, "call print userA main");
  history.TextOn(1, "취소");
  history.NoteOn(1, "answer cancelled");
  history.NoteOn(1, "return");
  const Explanation explained = Check(history, {{Print("userA", "main")}});
  EXPECT_FALSE(explained.explained);
  EXPECT_NE(explained.why.find("the model shows [answer accepted][return], the run 취소"),
            std::string::npos)
      << explained.why;
}

// Threads as a run's would be keyed.
constexpr std::uint64_t kRunner0 = 1;
constexpr std::uint64_t kRunner1 = 2;
constexpr std::uint64_t kPrintThread = 3;

TEST(HistoryTest, AThreadTheModelNeverStartedIsRefused) {
  History history;
  history.NoteOn(kRunner0, "runner 0");
  history.NoteOn(kRunner0, "call print userD one.txt");
  history.TextOn(kRunner0, "없는 사용자입니다.\n");
  history.NoteOn(kRunner0, "answer no such user");
  // A print thread of the request the model refused.
  history.NoteOn(kPrintThread, "begin 1");
  history.TextOn(kPrintThread, "userD\none.txt\n1\nuserD one.txt\n");
  history.NoteOn(kRunner0, "return");
  const Explanation explained = Check(history, {{Print("userD", "one.txt")}});
  EXPECT_FALSE(explained.explained);
  EXPECT_NE(explained.why.find("a print thread the model never started"), std::string::npos)
      << explained.why;
}

TEST(HistoryTest, TheSearchThatGivesUpSaysSoAndPassesNothing) {
  History history;
  Runner(history, Admin("Admin Reg userD"), "유저 userD를 등록했습니다\n");
  const Explanation explained = Check(history, {{Admin("Admin Reg userD")}}, 1);
  EXPECT_FALSE(explained.explained);
  EXPECT_EQ(explained.why, "the search gave up after 1 states");
}

// Runner 0 prints one.txt while runner 1 stops: the stop is called before
// the job is taken up and answers while it is, and the worker honours it
// before the first line. Only an order that puts the stop after the
// admission, within the stop's call and return, explains it.
History StopDuringAdmission(const std::string& stopAnswer) {
  History history;
  history.NoteOn(kRunner0, "runner 0");
  history.NoteOn(kRunner1, "runner 1");
  history.NoteOn(kRunner0, "call print userA one.txt");
  history.NoteOn(kRunner1, "call print stop print");
  history.NoteOn(kPrintThread, "begin 1");
  history.TextOn(kPrintThread, "userA\none.txt\n1\nuserA one.txt\n");
  history.NoteOn(kPrintThread, "worker");
  history.NoteOn(kPrintThread, "queued 1");
  history.NoteOn(kRunner0, "answer accepted");
  history.NoteOn(kPrintThread, "job 1 one.txt");
  history.TextOn(kRunner1, stopAnswer);
  history.NoteOn(kPrintThread, "honoured");
  history.NoteOn(kPrintThread, "end stopped 1 8 0.000000 0.000000");
  history.NoteOn(kPrintThread, "shortened 0");
  history.NoteOn(kPrintThread, "stop 0");
  history.NoteOn(kPrintThread, "worker end");
  history.NoteOn(kRunner0, "return");
  history.NoteOn(kRunner1, "return");
  return history;
}

TEST(HistoryTest, AStopIsPlacedWithinItsCallAndReturnWhereTheWorkerShowsIt) {
  const std::vector<std::vector<Command>> programs = {{Print("userA", "one.txt")},
                                                      {Print("stop", "print")}};
  const std::string raised = model::Event("stop 1") + model::Event("answer stop");
  EXPECT_TRUE(Check(StopDuringAdmission(raised), programs).explained);
  // Told there was nothing to stop, the worker could not have honoured it.
  const Explanation refused =
      Check(StopDuringAdmission("현재 프린트중인 문서가 존재하지않습니다.\n" +
                                model::Event("answer nothing to stop")),
            programs);
  EXPECT_FALSE(refused.explained);
  EXPECT_NE(refused.why.find("no order of the model's steps explains the run"), std::string::npos)
      << refused.why;
}

}  // namespace

/*
 * Drives the probes from case tables: a suite loads a case into the live registry or the supplies,
 * calls one probe and prints its verdict under a running number. Registry entries are set by
 * pointer and are not cleared between cases, so reordering cases or suites can change verdicts.
 */
#include "runner/probe_suites.h"

#include <cstdio>
#include <cstring>

#include "runner/probes.h"
#include "runner/report.h"

namespace {

// "entry n refers to text"; a case sets at most three.
struct EntrySetUp {
  int entry;
  const char* text;
};
using SetUp = EntrySetUp[3];

// Unused slots of a set-up have a null text and are skipped, so an empty set-up keeps the entries
// as the case before left them.
void Apply(const SetUp& setUp, RunnerData& data) {
  for (const EntrySetUp& change : setUp) {
    if (change.text != nullptr) Service().UserList[change.entry] = data.Text(change.text);
  }
}

struct CommandCase {
  SetUp setUp;
  const char* command;
};

// The last command is 17 bytes, within the limit, and without its spaces matches no keyword or
// prefix, so its verdict is 'F'.
constexpr CommandCase kCommandCases[] = {
    {{}, "Admin Show UserList"},
    {{}, "Admin Del userA"},
    {{{0, "userA"}}, "Admin Del userA"},
    {{}, "Admin Reg abcde"},
    {{{0, "abcde"}}, "Admin Reg abcde"},
    {{}, "Admin A4 100"},
    {{}, "Admin ink 3000"},
    {{}, "AdminShowUserList"},
};

constexpr SetUp kListCases[] = {
    {},
    {{0, "abc"}},
    {{0, "userA"}, {1, "userB"}, {3, "userC"}},
    {{0, "aaaaaaaaaaa"}},
    {{0, "abc123"}, {1, "abc456"}},
};

// A case of the deletion or registration suite.
struct IdCase {
  SetUp setUp;
  const char* id;  // nullptr keeps the id of the case before
  // Becomes the registry's user count as it stands; it is not derived from the entries set.
  int count;
};

constexpr IdCase kDeleteCases[] = {
    {{}, "userA", 0},
    {{{0, "userA"}}, "userA", 1},
    {{{0, "userA"}, {1, "userB"}, {2, "userC"}}, "userB", 3},
    {{{0, "userA"}, {1, "userB"}, {2, "userC"}}, "userABC", 3},
    {{}, nullptr, 0},
    {{{0, "1"}, {1, "2"}, {2, "3"}}, " 1 ", 3},
    {{{0, "-1"}, {1, "-2"}, {2, "-3"}}, "-1", 3},
};

constexpr IdCase kRegisterCases[] = {
    {{}, "userA", 0},
    {{{0, "userA"}}, "userA", 1},
    {{{0, "a"}, {1, "b"}}, "a b", 2},
    {{}, "aaaaaaaaa", 0},
    {{}, "a,b", 0},
    {{}, "1.0123456", 0},
};

struct RefillCase {
  Supply sample3;
  Supply refill;
};

constexpr RefillCase kRefillCases[] = {
    {{0, 0}, {0, 0}},         {{100, 0}, {0, 0}},  {{100, 0}, {100, 0}},
    {{100, 3000}, {1, 0}},    {{0, 3000}, {0, 0}}, {{0, 3000}, {0, 1000}},
    {{0, 3000}, {0, 0.0001}}, {{0, 0}, {-1, 0}},   {{100, 0}, {-0.01, 0}},
};

void PrepareIdCase(const IdCase& test, RunnerData& data) {
  Apply(test.setUp, data);
  // With a null id the buffer keeps its text: the fifth deletion case runs with "userABC" from the
  // fourth.
  if (test.id != nullptr) std::snprintf(data.id, sizeof data.id, "%s", test.id);
  Service().userCount = test.count;
}

}  // namespace

// A deque does not move its elements when it grows at the end, so pointers handed out earlier stay
// valid; a vector could move short strings and leave entries dangling.
char* RunnerData::Text(const char* text) { return texts.emplace_back(text).data(); }

void SetUpRegistry(RunnerData& data) { SetUpStartRegistry(data.sample2); }

void CommandSuite(RunnerData& data) {
  ServiceState& s = Service();
  int number = 0;
  for (const CommandCase& test : kCommandCases) {
    data.sample3 = Supply{0, 0};
    Apply(test.setUp, data);
    ReportVerdict("2.1", number++,
                  TestCommand(test.command, s.UserList, data.sample3, s.userCount));
  }
}

void ListSuite(RunnerData& data) {
  int number = 0;
  for (const SetUp& setUp : kListCases) {
    Apply(setUp, data);
    ReportVerdict("2.3", number++, TestUserList(Service().UserList));
  }
}

void DeleteSuite(RunnerData& data) {
  ServiceState& s = Service();
  int number = 0;
  for (const IdCase& test : kDeleteCases) {
    PrepareIdCase(test, data);
    ReportVerdict("2.4", number++, TestDelete(s.UserList, data.id, s.userCount));
  }
}

void RegisterSuite(RunnerData& data) {
  ServiceState& s = Service();
  int number = 0;
  for (const IdCase& test : kRegisterCases) {
    // TestRegister stores `data.id` itself, so an entry added by an earlier case changes its text
    // when the next id is written here.
    PrepareIdCase(test, data);
    ReportVerdict("2.5", number++, TestRegister(s.UserList, data.id, s.userCount));
  }
}

void RefillSuite(RunnerData& data) {
  int number = 0;
  for (const RefillCase& test : kRefillCases) {
    // Copied from the constant table because TestRefill raises the supply in place.
    data.sample3 = test.sample3;
    data.refill = test.refill;
    ReportVerdict("2.6", number++, TestRefill(data.sample3, data.refill));
  }
}

// A run's own files (a trace, a picture) are written whole or not at all,
// through a temporary of a name no file had, and never over a file of the
// user's that merely looks like one.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/fault.h"
#include "platform/file.h"
#include "sim/testing/fault_plan.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return scratch_.At(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::string Bytes(const std::string& name) const { return scratch_.Bytes(name); }
  std::set<std::string> Names() const { return scratch_.Names(); }

  ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path();
};

TEST_F(WholeFileTest, ReplacesARegularFileWholeAndLeavesNothingBeside) {
  constexpr char kBytes[] =
      "{\"a\":1}\r\n\0\xFF"
      "end";
  const std::string bytes(kBytes, sizeof kBytes - 1);
  EXPECT_EQ(platform::WriteWholeFile(At("t.json"), bytes), 0);
  EXPECT_EQ(Bytes("t.json"), bytes) << "byte for byte: no text mode";
  Put("t.json", std::string(100000, 'x'));
  EXPECT_EQ(platform::WriteWholeFile(At("t.json"), "short"), 0);
  EXPECT_EQ(Bytes("t.json"), "short") << "nothing of the longer file is left";
  EXPECT_EQ(Names(), std::set<std::string>{"t.json"});
}

// An input the run read is never replaced by its own file, and one that is
// gone protects nothing: the file made next, which the system may give the
// input's number, is the run's to replace.
TEST_F(WholeFileTest, AnInputReadIsKeptAndOneRemovedLeavesItsNumberFree) {
  platform::ReleaseRunFiles();
  Put("in.txt", "the user's text");
  std::FILE* in = platform::OpenRegularFile(At("in.txt").c_str());
  ASSERT_NE(in, nullptr);
  std::fclose(in);
  EXPECT_EQ(platform::WriteWholeFile(At("in.txt"), "trace"), platform::kTargetReadByRun);
  EXPECT_EQ(Bytes("in.txt"), "the user's text");
  ASSERT_TRUE(fs::remove(folder_ / "in.txt"));
  Put("t.json", "an older trace");
  EXPECT_EQ(platform::WriteWholeFile(At("t.json"), "trace"), 0);
  EXPECT_EQ(Bytes("t.json"), "trace");
  platform::ReleaseRunFiles();
}

// The names a temporary could take are the user's: a file called like the
// old temporary, or like the next one, is passed over untouched.
TEST_F(WholeFileTest, NeverTouchesAFileNamedLikeItsTemporary) {
  const std::string mine = ".t.json." + std::to_string(platform::TemporaryNumberForTesting()) +
                           "-0.part";  // the first it tries
  Put("t.json.part", "the user's own");
  Put(mine, "also the user's");
  EXPECT_EQ(platform::WriteWholeFile(At("t.json"), "trace"), 0);
  EXPECT_EQ(Bytes("t.json"), "trace");
  EXPECT_EQ(Bytes("t.json.part"), "the user's own");
  EXPECT_EQ(Bytes(mine), "also the user's");
  EXPECT_EQ(Names(), (std::set<std::string>{"t.json", "t.json.part", mine}));
}

TEST_F(WholeFileTest, AFileThatCannotBeMadeSaysWhyAndLeavesNothing) {
  EXPECT_EQ(platform::WriteWholeFile(At("missing/t.json"), "x"), ENOENT);
  fs::create_directory(folder_ / "folder");
  EXPECT_EQ(platform::WriteWholeFile(At("folder"), "x"), EISDIR);
  EXPECT_TRUE(fs::is_directory(folder_ / "folder"));
  EXPECT_EQ(Names(), std::set<std::string>{"folder"});
}

// Written in parts, a file is put in place only when it is committed; one
// that is abandoned, or destroyed uncommitted, leaves the old one whole.
TEST_F(WholeFileTest, OnlyACommittedFileTakesThePlaceOfTheOld) {
  Put("t.svg", "old");
  {
    platform::WholeFile file;
    ASSERT_EQ(file.Open(At("t.svg")), 0);
    EXPECT_TRUE(file.Write("new "));
    EXPECT_EQ(Bytes("t.svg"), "old");
    file.Abandon();
  }
  {
    platform::WholeFile file;
    ASSERT_EQ(file.Open(At("t.svg")), 0);
    file.Write("half");
  }
  EXPECT_EQ(Bytes("t.svg"), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"t.svg"});
  platform::WholeFile file;
  ASSERT_EQ(file.Open(At("t.svg")), 0);
  EXPECT_TRUE(file.Write("new "));
  EXPECT_TRUE(file.Write(std::string("picture")));
  EXPECT_EQ(file.Commit(), 0);
  EXPECT_EQ(Bytes("t.svg"), "new picture");
  EXPECT_EQ(Names(), std::set<std::string>{"t.svg"});
}

// Two spellings of one file are one file, so a trace and a picture asked
// for under both would replace each other.
// Every call of writing a whole file that can fail is made to fail in turn
// (its create, each write, its close, its rename): the error that failed it
// is told, the old file stays as it was, and nothing is left beside it.
TEST_F(WholeFileTest, EveryFailedCallLeavesTheOldFileWhole) {
  using platform::Fault;
  const std::string bytes(300000, 'n');  // several writes of the stream's buffer
  for (const Fault kind :
       {Fault::kOutputCreate, Fault::kOutputWrite, Fault::kClose, Fault::kRename}) {
    const bool stream = kind == Fault::kOutputWrite || kind == Fault::kClose;
    if (stream && !sim::StreamFaultsSupported()) continue;
    int failed = 0;
    for (int call = 1; call <= 100; ++call) {
      Put("t.json", "old");
      sim::PlanFaultsForTesting({{kind, call, ENOSPC}});
      const int error = platform::WriteWholeFile(At("t.json"), bytes);
      const bool met = !sim::FiredFaultsForTesting().empty();
      sim::PlanFaultsForTesting({});
      if (!met) {
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(Bytes("t.json") == bytes) << Bytes("t.json").size() << " bytes";
        break;
      }
      ++failed;
      EXPECT_EQ(error, ENOSPC) << platform::FaultName(kind) << " #" << call;
      EXPECT_TRUE(Bytes("t.json") == "old") << platform::FaultName(kind) << " #" << call << ": "
                                            << Bytes("t.json").size() << " bytes";
      EXPECT_EQ(Names(), std::set<std::string>{"t.json"})
          << platform::FaultName(kind) << " #" << call;
    }
    EXPECT_GT(failed, 0) << platform::FaultName(kind);
    if (kind == Fault::kOutputWrite) {
      EXPECT_GT(failed, 1) << "more than one write";
    }
  }
}

TEST_F(WholeFileTest, TellsTwoSpellingsOfOneFile) {
  fs::create_directory(folder_ / "sub");
  Put("here.json", "");
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {At("x.json"), At("x.json"), true},
      {At("x.json"), (folder_ / "sub" / ".." / "x.json").string(), true},
      {At("here.json"), (folder_ / "." / "here.json").string(), true},
      {At("x.json"), At("x.svg"), false},
      {At("x.json"), At("sub/x.json"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SameFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace

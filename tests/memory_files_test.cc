// A folder's files kept in memory answer the program's calls as the same
// files on disk do, the faults a test plans included, and leave the disk
// alone: every test runs on disk and in memory, and expects the same.
#include "sim/testing/memory_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/file.h"
#include "sim/testing/fault_plan.h"
#include "tests/support/scratch_folder.h"

namespace {

class MemoryFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!InMemory()) return;
    if (!sim::MemoryFilesSupported()) GTEST_SKIP() << "no memory streams here";
    ASSERT_TRUE(sim::KeepFolderInMemoryForTesting(folder_));
  }
  void TearDown() override {
    sim::PlanFaultsForTesting({});
    sim::KeepFolderInMemoryForTesting("");
  }
  bool InMemory() const { return GetParam(); }
  // Streams opened since the test began: another test's scenario may leave
  // one open on purpose.
  int StreamsOpened() const { return sim::MemoryStreamsOpenForTesting() - streamsBefore_; }
  std::string At(const std::string& name) const { return folder_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names = sim::FileNamesForTesting(folder_);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Read(const std::string& name) const {
    std::string bytes;
    sim::ReadFileForTesting(At(name), bytes, platform::FileMode::kText);
    return bytes;
  }

  const ScratchFolder scratch_{ScratchFolder::Enter::kYes};  // where bare names are
  const std::string folder_ = scratch_.path().string();
  const int streamsBefore_ = sim::MemoryStreamsOpenForTesting();
};

std::string ReadAll(std::FILE* file) {
  std::string text;
  char line[64];
  while (std::fgets(line, sizeof line, file) != nullptr) text += line;
  return text;
}

TEST_P(MemoryFilesTest, TheProgramsCallsFindItsFilesByEveryNameOfThem) {
  ASSERT_TRUE(sim::WriteFileForTesting(At("in.txt"), "one\ntwo\n"));
  std::FILE* in = platform::OpenRegularFile("in.txt");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), "one\ntwo\n");
  std::rewind(in);
  EXPECT_EQ(ReadAll(in), "one\ntwo\n") << "read again from its start";
  std::fclose(in);
  errno = 0;
  EXPECT_EQ(platform::OpenRegularFile("./missing.txt"), nullptr);
  EXPECT_EQ(errno, ENOENT);

  std::FILE* out = nullptr;
  ASSERT_EQ(platform::CreateNewFile("out.txt", out), platform::CreateResult::kCreated);
  std::fputs("printed\n", out);
  EXPECT_EQ(std::fclose(out), 0);
  EXPECT_EQ(platform::CreateNewFile(At("out.txt").c_str(), out),
            platform::CreateResult::kNameTaken);
  EXPECT_EQ(Read("out.txt"), "printed\n");

  EXPECT_TRUE(platform::RenameOver("out.txt", "./kept.txt"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"in.txt", "kept.txt"}));
  EXPECT_TRUE(platform::SameFile("kept.txt", At("kept.txt")));
  EXPECT_FALSE(platform::SameFile("kept.txt", "in.txt"));
  EXPECT_TRUE(platform::RemoveFile(At("kept.txt")));
  errno = 0;
  EXPECT_FALSE(platform::RemoveFile("kept.txt"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Names(), std::vector<std::string>{"in.txt"});

  // In memory, the folder on disk was never written.
  EXPECT_EQ(scratch_.Names().size(), InMemory() ? 0u : 1u);
  EXPECT_EQ(StreamsOpened(), 0);
}

// A run's own file, written whole through a temporary that takes its place.
TEST_P(MemoryFilesTest, AWholeFileReplacesItsTargetAndLeavesNothingBeside) {
  ASSERT_TRUE(sim::WriteFileForTesting(At("t.json"), "an older and longer trace"));
  EXPECT_EQ(platform::WriteWholeFile(At("t.json"), "trace"), 0);
  EXPECT_EQ(Read("t.json"), "trace");
  EXPECT_EQ(Names(), std::vector<std::string>{"t.json"});
  EXPECT_EQ(scratch_.Names().size(), InMemory() ? 0u : 1u);
}

// What the worker relies on: an input rewritten in place reads its new
// bytes through the stream open on it, and stays readable once removed.
TEST_P(MemoryFilesTest, ARewriteReadsThroughAnOpenStreamThatOutlivesItsRemoval) {
  ASSERT_TRUE(sim::WriteFileForTesting(At("in.txt"), "one\n"));
  std::FILE* in = platform::OpenRegularFile("in.txt");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(StreamsOpened(), InMemory() ? 1 : 0);
  EXPECT_EQ(ReadAll(in), "one\n");
  ASSERT_TRUE(sim::WriteFileForTesting(At("in.txt"), "one two\n"));
  std::rewind(in);
  EXPECT_EQ(ReadAll(in), "one two\n") << "rewritten, not replaced";
  std::rewind(in);
#if defined(_WIN32)
  std::fclose(in);  // Windows removes no open file
  EXPECT_TRUE(sim::RemoveFileForTesting(At("in.txt")));
#else
  EXPECT_TRUE(sim::RemoveFileForTesting(At("in.txt")));
  EXPECT_EQ(ReadAll(in), "one two\n");
  std::fclose(in);
#endif
  EXPECT_EQ(StreamsOpened(), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Each planned fault of a stream's calls, as the calls meet it: what they
// return, the error, and what the file holds after.
std::string Meet(platform::Fault kind, const std::string& at) {
  sim::PlanFaultsForTesting({{kind, 1, ENOSPC}});
  std::string seen;
  auto say = [&seen](const std::string& call, bool failed) {
    seen += call + (failed ? " failed: " + std::to_string(errno) : " ok") + "; ";
    errno = 0;
  };
  if (kind == platform::Fault::kInputRead || kind == platform::Fault::kSeek) {
    std::FILE* in = platform::OpenRegularFile((at + "/in.txt").c_str());
    if (in == nullptr) return "not opened";
    errno = 0;
    say("seek", std::fseek(in, 0, SEEK_SET) != 0);
    char line[16];
    say("read", std::fgets(line, sizeof line, in) == nullptr);
    std::fclose(in);
    return seen;
  }
  std::FILE* out = nullptr;
  if (platform::CreateNewFile((at + "/out.txt").c_str(), out) != platform::CreateResult::kCreated) {
    return "not created";
  }
  errno = 0;
  std::fputs("0123456789", out);
  say("flush", std::fflush(out) != 0);
  std::fputs("more", out);
  say("flush", std::fflush(out) != 0);
  say("close", std::fclose(out) != 0);
  std::string held;
  sim::ReadFileForTesting(at + "/out.txt", held);
  return seen + "holds " + held;
}

TEST_P(MemoryFilesTest, PlannedFaultsMeetItsStreamsAsTheSystemsStreams) {
  if (!sim::StreamFaultsSupported()) GTEST_SKIP() << "a stream's calls cannot fail here";
  ASSERT_TRUE(sim::WriteFileForTesting(At("in.txt"), "line\n"));
  const struct {
    platform::Fault kind;
    const char* seen;
  } cases[] = {
      {platform::Fault::kOutputWrite, "flush failed: 28; flush failed: 28; close ok; holds 01234"},
      {platform::Fault::kClose, "flush ok; flush ok; close failed: 28; holds 0123456789more"},
      {platform::Fault::kInputRead, "seek ok; read failed: 28; "},
      {platform::Fault::kSeek, "seek failed: 28; read ok; "},
  };
  for (const auto& c : cases) {
    sim::RemoveFileForTesting(At("out.txt"));
    EXPECT_EQ(Meet(c.kind, folder_), c.seen) << platform::FaultName(c.kind);
  }
}

INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, MemoryFilesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InMemory" : "OnDisk";
                         });

}  // namespace

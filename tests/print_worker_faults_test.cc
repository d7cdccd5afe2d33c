// Faults that only POSIX systems can make: a FIFO, descriptor and file size
// limits, a removed working folder, an input changed or removed while it
// prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/standard_output.h"
#include "service/events.h"
#include "service/state.h"
#include "tests/service_fixture.h"
#include "tests/support/file_measures.h"
#include "tests/support/print_form.h"
#include "text/measures.h"

namespace {

using PrintWorkerFaultTest = ServiceTest;

TEST_F(PrintWorkerFaultTest, AnUnwritableFolderDropsTheJobConsumingNothing) {
  WriteFile("in.txt", "ab\n");
  const std::string input = (folder / "in.txt").string();
  // A removed working folder refuses new files even to root.
  std::filesystem::create_directory(folder / "gone");
  std::filesystem::current_path(folder / "gone");
  std::filesystem::remove(folder / "gone");
  testing::internal::CaptureStderr();
  PrintQueued({input});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "printsim: 20260304050607.txt: No such file or directory\n");
  std::filesystem::current_path(folder);
  EXPECT_EQ(Console(), "출력 파일을 만들 수 없습니다.\n\n");
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);
  EXPECT_EQ(StopSignal(), 0);
}

// Only a regular file is printed: opening a directory succeeds on Linux and
// a FIFO waits for a writer that never comes.
TEST_F(PrintWorkerFaultTest, ADirectoryOrAFifoIsNoFileToPrint) {
  ASSERT_EQ(mkdir("dir.txt", 0700), 0);
  ASSERT_EQ(mkfifo("fifo.txt", 0600), 0);
  PrintQueued({"dir.txt", "fifo.txt"});
  EXPECT_EQ(Console(), "없는 파일입니다.\n\n없는 파일입니다.\n\n");
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"dir.txt", "fifo.txt"}));
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);
}

// Sets a resource limit for the lifetime of the object.
class ScopedLimit {
 public:
  ScopedLimit(int resource, rlim_t value) : resource_(resource) {
    getrlimit(resource_, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = value;
    setrlimit(resource_, &lowered);
  }
  ~ScopedLimit() { setrlimit(resource_, &saved_); }
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
};

TEST_F(PrintWorkerFaultTest, AnInputThatCannotBeOpenedIsNotAdmitted) {
  WriteFile("in.txt", "ab\n");
  const int lowestFree = open("/dev/null", O_RDONLY);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  // UBSan checks the type of a polymorphic object through a pipe the first
  // time it meets it: a first job lets it do so while descriptors are free.
  PrintQueued({"missing.txt"});
  {
    const ScopedLimit noDescriptors(RLIMIT_NOFILE, static_cast<rlim_t>(lowestFree));
    PrintQueued({"in.txt"});
  }
  EXPECT_EQ(Console(), "없는 파일입니다.\n\n");
  EXPECT_TRUE(OutputFiles().empty());
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);
}

// A file size limit fails writes as a full disk does, without root.
TEST_F(PrintWorkerFaultTest, AnOutputThatCannotBeWrittenIsRemovedAndGivesBackItsSupply) {
  WriteFile("in.txt", NumberedLines(25));
  WriteFile("next.txt", "next\n");
  std::signal(SIGXFSZ, SIG_IGN);
  {
    const ScopedLimit smallFiles(RLIMIT_FSIZE, 64);  // the first page and part of the second
    testing::internal::CaptureStderr();
    PrintQueued({"in.txt"});
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "printsim: 20260304050607.txt: File too large\n");
  EXPECT_TRUE(platform::RunFailed());
  EXPECT_EQ(Console(), "출력 파일에 쓸 수 없습니다.\n\n");
  EXPECT_TRUE(OutputFiles().empty());
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);

  // The printer goes on with the next job once files can be written again.
  PrintQueued({"next.txt"});
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(ReadFile("20260304050608.txt"), std::string("next\n") + kStamp1);
}

// The input shrinks while the worker pauses after its first page: the job
// ends after its last whole line read, stamped, and standard error says
// that the file changed.
TEST_F(PrintWorkerFaultTest, AnInputThatShrinksEndsTheJobAfterItsLastWholeLine) {
  const std::string content = NumberedLines(30000);  // more than one read chunk
  WriteFile("in.txt", content);
  SetSupply(1e6, 1e9);
  bool truncated = false;
  env->OnPause([&] {
    if (!truncated) truncate((folder / "in.txt").c_str(), 0);
    truncated = true;
  });
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string head = "printsim: in.txt: 인쇄하는 동안 파일이 바뀌었습니다: 30000줄 중 ";
  const std::string tail = "줄을 인쇄했습니다\n";
  ASSERT_GT(said.size(), head.size() + tail.size()) << said;
  EXPECT_EQ(said.substr(0, head.size()), head) << said;
  EXPECT_EQ(said.substr(said.size() - tail.size()), tail) << said;
  const std::string printed = said.substr(head.size(), said.size() - head.size() - tail.size());
  EXPECT_EQ(printed.find_first_not_of("0123456789"), std::string::npos) << said;

  const PrintedPages out = ReadPrint(ReadFile(kFirstOutput));
  ASSERT_FALSE(out.lines.empty());
  EXPECT_LT(out.lines.size(), content.size());
  EXPECT_TRUE(IsPrefixAtLineBoundary(out.lines, content)) << "no fragment of a line printed";
  EXPECT_EQ(std::to_string(SplitLines(out.lines).size()), printed);
  EXPECT_TRUE(out.endsWithStamp) << "the last printed line has its stamp";
  EXPECT_EQ(CurrentSupply().paper, 1e6 - out.stamps);
}

// What a job's story tells of its pages and its end.
class PageWatcher final : public ServiceWatcher {
 public:
  void PageEnded(std::int64_t page) override { pages.push_back(page); }
  void JobEnded(const JobReport& job) override { ends.push_back(job.end); }
  std::vector<std::int64_t> pages;
  std::vector<JobEnd> ends;
};

// Changed past its first read block while it prints, a job of 253-byte
// lines ends after line 259 (the last whole line of the block), on page
// 26: the story tells that page as the 26th, and the job as cut short.
TEST_F(PrintWorkerFaultTest, AnInputChangedMidPageEndsCutShortItsLastPageToldAsItsOwn) {
  std::string content;
  for (int i = 1; i <= 300; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(252, 'x');
    content += line + "\n";
  }
  WriteFile("in.txt", content);
  SetSupply(1e6, 1e9);
  const std::string path = (folder / "in.txt").string();
  bool changed = false;
  env->OnPause([&] {
    if (changed) return;
    changed = true;
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 70000, SEEK_SET);
    std::fputs("CHANGED", file);
    std::fclose(file);
  });
  PageWatcher watcher;
  WatchService(&watcher);
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  const std::string said = testing::internal::GetCapturedStderr();
  WatchService(nullptr);
  EXPECT_EQ(said,
            "printsim: in.txt: 인쇄하는 동안 파일이 바뀌었습니다: 300줄 중 259줄을 인쇄했습니다\n");
  std::vector<std::int64_t> numbered(26);
  for (std::size_t i = 0; i < numbered.size(); ++i) numbered[i] = static_cast<std::int64_t>(i) + 1;
  EXPECT_EQ(watcher.pages, numbered);
  EXPECT_EQ(watcher.ends, std::vector<JobEnd>{JobEnd::kInputChanged});
  EXPECT_EQ(ReadPrint(ReadFile(kFirstOutput)).stamps, 26);
}

// Rewritten in place with the same size while the worker pauses, its
// written time put back as a file system with a coarse clock would show it:
// nothing of the new text is printed, nor a line spliced of both; the change
// is said.
TEST_F(PrintWorkerFaultTest, AnInputRewrittenInPlacePrintsNothingOfTheNewText) {
  const std::string content = NumberedLines(30000, "old ");
  WriteFile("in.txt", content);
  SetSupply(1e6, 1e9);
  const std::string path = (folder / "in.txt").string();
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  bool rewritten = false;
  env->OnPause([&] {
    if (rewritten) return;
    rewritten = true;
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // Only the last line's word: a change far from what has printed.
    std::string other = content;
    other.replace(other.rfind("old "), 4, "new ");
    std::fwrite(other.data(), 1, other.size(), file);
    std::fclose(file);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  });
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("printsim: in.txt: 인쇄하는 동안 파일이 바뀌었습니다: 30000줄 중 ", 0), 0u)
      << said;
  const PrintedPages out = ReadPrint(ReadFile(kFirstOutput));
  EXPECT_EQ(out.lines.find("new"), std::string::npos);
  EXPECT_TRUE(IsPrefixAtLineBoundary(out.lines, content)) << "no line spliced";
}

// A file whose bytes are the measured ones prints whole, nothing said,
// whatever its times, mode or links say meanwhile; bytes added past the
// measured end were not admitted and are not printed.
TEST_F(PrintWorkerFaultTest, AnInputWhoseBytesStayTheSamePrintsWhole) {
  const std::string content = NumberedLines(30000);  // more than one read block
  const std::string path = (folder / "in.txt").string();
  struct Case {
    const char* what;
    std::function<void()> touch;
  };
  const Case cases[] = {
      {"its times renewed", [&] { utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }},
      {"its mode changed", [&] { chmod(path.c_str(), 0600); }},
      {"a hard link added", [&] { link(path.c_str(), (folder / "link.in").c_str()); }},
      {"that link removed", [&] { std::filesystem::remove(folder / "link.in"); }},
      {"lines appended",
       [&] {
         std::FILE* file = std::fopen(path.c_str(), "ab");
         std::fputs("appended\n", file);
         std::fclose(file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& output : OutputFiles()) std::filesystem::remove(folder / output);
    env->Reset();
    WriteFile("in.txt", content);
    SetSupply(1e6, 1e9);
    bool touched = false;
    env->OnPause([&] {
      if (!touched) c.touch();
      touched = true;
    });
    testing::internal::CaptureStderr();
    PrintQueued({"in.txt"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(touched);
    std::vector<std::string> outputs = OutputFiles();
    outputs.erase(std::remove(outputs.begin(), outputs.end(), "link.in"), outputs.end());
    ASSERT_EQ(outputs.size(), 1u);
    const PrintedPages out = ReadPrint(ReadFile(outputs[0]));
    EXPECT_TRUE(out.lines == content) << "printed whole: " << out.lines.size() << " bytes";
    EXPECT_EQ(out.stamps, 3000);
  }
}

// The open input keeps its data when the file is removed mid-job.
TEST_F(PrintWorkerFaultTest, AnInputRemovedWhilePrintingStillPrintsWhole) {
  WriteFile("in.txt", NumberedLines(12));
  const std::int64_t need = CountInk("in.txt");
  env->OnPause([&] { std::filesystem::remove(folder / "in.txt"); });
  PrintQueued({"in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput), NumberedLines(10) + kStamp0 + "L11\nL12\n" + kStamp1);
  EXPECT_EQ(CurrentSupply().ink, 300000 - need);
  EXPECT_EQ(CurrentSupply().paper, 98);
}

}  // namespace

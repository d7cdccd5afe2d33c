#include "service/print_worker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "service/job_queue.h"
#include "service/measures.h"
#include "service/state.h"
#include "tests/print_form.h"
#include "tests/service_fixture.h"

namespace {

// The fake clock's start, as a page stamp and as the first output file name.
constexpr char kStamp0[] = "2026-03-04 05:06:07\n";
constexpr char kStamp1[] = "2026-03-04 05:06:08\n";
constexpr char kFirstOutput[] = "20260304050607.txt";

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + "\n";
  return text;
}

// Queues the jobs and runs the worker on this thread, as a print thread
// would. Not a member: UBSan could not check the test object's type while
// the descriptor-limit test runs out of descriptors.
void PrintQueued(const std::vector<std::string>& files) {
  {
    platform::MutexLock lock(&Service().lock);
    for (const std::string& file : files) EnqueueJob("userA", file);
  }
  platform::StartConsoleCapture();  // only what the worker prints
  PrintQueuedJobsForTesting();
}

using PrintWorkerTest = ServiceTest;

TEST_F(PrintWorkerTest, PrintsLinesAndAStampConsumingPaperAndInk) {
  WriteFile("in.txt", "ab\ncd\nef\n");
  PrintQueued({"in.txt"});
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{kFirstOutput});
  EXPECT_EQ(ReadFile(kFirstOutput), std::string("ab\ncd\nef\n") + kStamp0);
  EXPECT_EQ(CurrentSupply().paper, 99);
  EXPECT_EQ(CurrentSupply().ink, 300000 - 9);
  EXPECT_TRUE(env->Sleeps().empty());
  EXPECT_EQ(Console(), "");

  platform::MutexLock lock(&Service().lock);
  EXPECT_EQ(Service().queueCount, 0);
  EXPECT_EQ(Service().printing, 0);
  EXPECT_FALSE(Service().workerRunning);
}

struct PagingCase {
  int lines;
  std::vector<int> pausesMs;
  std::vector<int> stampAfter;  // line numbers followed by a stamp
};

TEST_F(PrintWorkerTest, StampsEveryTenLinesAndPausesBetweenPages) {
  const PagingCase cases[] = {
      {10, {}, {10}},
      {12, {1000}, {10, 12}},
      {15, {1000}, {10, 15}},  // printed whole: no line is held back
      {23, {1000, 1000}, {10, 20, 23}},
  };
  for (const PagingCase& test : cases) {
    SCOPED_TRACE(test.lines);
    env->Reset();
    SetSupply(100, 300000);
    std::filesystem::remove(folder / kFirstOutput);
    WriteFile("in.txt", NumberedLines(test.lines));
    PrintQueued({"in.txt"});

    // Each stamp carries the simulated time after the pauses before it.
    std::string expected;
    size_t stamp = 0;
    for (int i = 1; i <= test.lines; ++i) {
      expected += "L" + std::to_string(i) + "\n";
      if (stamp < test.stampAfter.size() && test.stampAfter[stamp] == i) {
        expected += "2026-03-04 05:06:0" + std::to_string(7 + stamp) + "\n";
        ++stamp;
      }
    }
    EXPECT_EQ(ReadFile(kFirstOutput), expected);
    EXPECT_EQ(env->Sleeps(), test.pausesMs);
    EXPECT_EQ(CurrentSupply().paper, 100 - static_cast<double>(test.stampAfter.size()));
    EXPECT_EQ(CurrentSupply().ink, 300000 - CountInk("in.txt"));
  }
}

TEST_F(PrintWorkerTest, CutsLongLinesAndEndsAnUnfinishedLastLine) {
  std::string syllables;
  for (int i = 0; i < 20; ++i) syllables += "가";
  const std::string longLine(45, 'x');
  WriteFile("in.txt", longLine + "\nk" + syllables + "\na b\nlast");
  PrintQueued({"in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput), std::string(30, 'x') + "\n" + ("k" + syllables).substr(0, 30) +
                                        "\na b\nlast\n" + kStamp0);
  // Spaces and the added newlines take no ink: exactly the measured need.
  EXPECT_EQ(CurrentSupply().ink, 300000 - CountInk("in.txt"));
  EXPECT_EQ(CountInk("in.txt"), 30 + 30 + 3 + 4);
}

TEST_F(PrintWorkerTest, AnEmptyFileGivesAnEmptyOutputAndUsesNoPaper) {
  WriteFile("empty.txt", "");
  PrintQueued({"empty.txt"});
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{kFirstOutput});
  EXPECT_EQ(ReadFile(kFirstOutput), "");
  EXPECT_EQ(CurrentSupply().paper, 100);
}

TEST_F(PrintWorkerTest, AMissingFileIsReportedAndTheNextJobPrinted) {
  WriteFile("in.txt", "ok\n");
  PrintQueued({"missing.txt", "in.txt"});
  EXPECT_EQ(Console(), "없는 파일입니다.\n\n");
  EXPECT_EQ(ReadFile(kFirstOutput), std::string("ok\n") + kStamp0);
}

TEST_F(PrintWorkerTest, ShortagesAreReportedWithoutAnOutputFile) {
  const struct {
    Supply supply;
    const char* message;
  } cases[] = {
      {{100, 10}, "잉크가 부족합니다...관리자에게 문의하세요\n\n"},
      {{0, 10}, "잉크와 종이가 부족합니다...관리자에게 문의하세요\n\n"},
      {{1, 300000}, "종이가가 부족합니다...관리자에게 문의하세요\n\n"},
  };
  WriteFile("in.txt", "0123456789\n" + NumberedLines(10));  // 11 ink, 2 pages
  for (const auto& test : cases) {
    SetSupply(test.supply.paper, test.supply.ink);
    PrintQueued({"in.txt"});
    EXPECT_EQ(Console(), test.message);
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_EQ(CurrentSupply().paper, test.supply.paper);
    EXPECT_EQ(CurrentSupply().ink, test.supply.ink);
  }
}

TEST_F(PrintWorkerTest, AStopDuringAPauseEndsTheJobAndEmptiesTheQueue) {
  WriteFile("long.txt", NumberedLines(25));
  WriteFile("next.txt", "next\n");
  env->OnPause([] { SetStopSignal(1); });
  PrintQueued({"long.txt", "next.txt"});

  EXPECT_EQ(env->Sleeps(), std::vector<int>{0});  // the pause was cut short
  EXPECT_EQ(StopSignal(), 0);
  // The second job is admitted but prints nothing; it takes the same second's
  // name, so it gets the next free one.
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"20260304050607-1.txt", kFirstOutput}));
  EXPECT_EQ(ReadFile(kFirstOutput), NumberedLines(10) + kStamp0);
  EXPECT_EQ(ReadFile("20260304050607-1.txt"), "");
  EXPECT_EQ(CurrentSupply().paper, 99);
}

TEST_F(PrintWorkerTest, NeverReplacesAnExistingFile) {
  WriteFile(kFirstOutput, "from before the run");
  WriteFile("20260304050607-1.txt", "also taken");
  WriteFile("in.txt", "new\n");
  PrintQueued({"in.txt", "in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput), "from before the run");
  EXPECT_EQ(ReadFile("20260304050607-1.txt"), "also taken");
  EXPECT_EQ(OutputFiles(),
            (std::vector<std::string>{"20260304050607-2.txt", "20260304050607-3.txt"}));
  EXPECT_EQ(ReadFile("20260304050607-3.txt"), std::string("new\n") + kStamp0);
}

TEST_F(PrintWorkerTest, AnUnwritableFolderDropsTheJobConsumingNothing) {
  WriteFile("in.txt", "ab\n");
  const std::string input = (folder / "in.txt").string();
  // A removed working folder refuses new files even to root.
  std::filesystem::create_directory(folder / "gone");
  std::filesystem::current_path(folder / "gone");
  std::filesystem::remove(folder / "gone");
  PrintQueued({input});
  std::filesystem::current_path(folder);
  EXPECT_EQ(Console(), "출력 파일을 만들 수 없습니다.\n\n");
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);
  EXPECT_EQ(StopSignal(), 0);
}

// Only a regular file is printed: opening a directory succeeds on Linux and
// a FIFO waits for a writer that never comes.
TEST_F(PrintWorkerTest, ADirectoryOrAFifoIsNoFileToPrint) {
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

TEST_F(PrintWorkerTest, AnInputThatCannotBeOpenedIsNotAdmitted) {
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
TEST_F(PrintWorkerTest, AnOutputThatCannotBeWrittenIsRemovedAndGivesBackItsSupply) {
  WriteFile("in.txt", NumberedLines(25));
  WriteFile("next.txt", "next\n");
  std::signal(SIGXFSZ, SIG_IGN);
  {
    const ScopedLimit smallFiles(RLIMIT_FSIZE, 64);  // the first page and part of the second
    PrintQueued({"in.txt"});
  }
  EXPECT_EQ(Console(), "출력 파일에 쓸 수 없습니다.\n\n");
  EXPECT_TRUE(OutputFiles().empty());
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);

  // The printer goes on with the next job once files can be written again.
  PrintQueued({"next.txt"});
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(ReadFile("20260304050608.txt"), std::string("next\n") + kStamp1);
}

// Every stamped page is in the file while the worker pauses, so an
// interrupted run keeps it.
TEST_F(PrintWorkerTest, APageReachesTheFileWhenItIsStamped) {
  WriteFile("in.txt", NumberedLines(12));
  std::string seenDuringPause;
  env->OnPause([&] { seenDuringPause = ReadFile(kFirstOutput); });
  PrintQueued({"in.txt"});
  EXPECT_EQ(seenDuringPause, NumberedLines(10) + kStamp0);
}

// The input shrinks while the worker pauses after its first page: the job
// ends at the input's real end, its last printed line stamped.
TEST_F(PrintWorkerTest, AnInputThatShrinksEndsTheJobAtItsRealEnd) {
  const std::string content = NumberedLines(30000);  // more than one read chunk
  WriteFile("in.txt", content);
  SetSupply(1e6, 1e9);
  bool truncated = false;
  env->OnPause([&] {
    if (!truncated) truncate((folder / "in.txt").c_str(), 0);
    truncated = true;
  });
  PrintQueued({"in.txt"});

  PrintedPages out = ReadPrint(ReadFile(kFirstOutput));
  // The last line may be cut where the input ended; the printer ends it.
  ASSERT_FALSE(out.lines.empty());
  out.lines.pop_back();
  EXPECT_LT(out.lines.size(), content.size());
  EXPECT_EQ(content.substr(0, out.lines.size()), out.lines);
  EXPECT_TRUE(out.endsWithStamp) << "the last printed line has its stamp";
  EXPECT_EQ(CurrentSupply().paper, 1e6 - out.stamps);
}

TEST_F(PrintWorkerTest, PrintsNulBytesAndOverlongLinesAsTheMeasuresCountThem) {
  const std::string nul("a\0b\n", 4);
  const std::string overlong(300, 'y');  // reads as a line of 254 bytes and one of 46
  WriteFile("in.txt", nul + overlong + "\n");
  PrintQueued({"in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput),
            nul + std::string(30, 'y') + "\n" + std::string(30, 'y') + "\n" + kStamp0);
  EXPECT_EQ(CurrentSupply().ink, 300000 - CountInk("in.txt"));
  EXPECT_EQ(CurrentSupply().paper, 99);
}

// The open input keeps its data when the file is removed mid-job.
TEST_F(PrintWorkerTest, AnInputRemovedWhilePrintingStillPrintsWhole) {
  WriteFile("in.txt", NumberedLines(12));
  const std::int64_t need = CountInk("in.txt");
  env->OnPause([&] { std::filesystem::remove(folder / "in.txt"); });
  PrintQueued({"in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput), NumberedLines(10) + kStamp0 + "L11\nL12\n" + kStamp1);
  EXPECT_EQ(CurrentSupply().ink, 300000 - need);
  EXPECT_EQ(CurrentSupply().paper, 98);
}

// A stop from another thread lands wherever the worker is, mid-page or in
// a pause: the job ends at a line boundary, every job queued behind it gets
// an empty file, and the supply matches what was written.
TEST_F(PrintWorkerTest, AStopFromAnotherThreadEndsAtALineBoundary) {
  const std::string content = NumberedLines(200000);
  WriteFile("big.txt", content);
  WriteFile("small.txt", "small\n");
  SetSupply(1e6, 1e9);
  std::thread stopper([this] {
    while (CurrentSupply().paper > 1e6 - 3) std::this_thread::yield();  // a few pages in
    SetStopSignal(1);
  });
  PrintQueued({"big.txt", "small.txt", "small.txt", "small.txt"});
  stopper.join();

  const std::vector<std::string> outputs = OutputFiles();
  ASSERT_EQ(outputs.size(), 4u);
  const PrintedPages out = ReadPrint(ReadFile(kFirstOutput));
  EXPECT_EQ(content.compare(0, out.lines.size(), out.lines), 0);
  for (size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(ReadFile(outputs[i]), "") << outputs[i];
  EXPECT_EQ(CurrentSupply().paper, 1e6 - out.stamps);
  EXPECT_EQ(CurrentSupply().ink, 1e9 - InkOf(out.lines));
  EXPECT_EQ(StopSignal(), 0);
}

TEST(OutputNameTest, FormatsTheLocalTime) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(OutputFileName(t), "20260102030405.txt");
  EXPECT_EQ(OutputFileName(t, 12), "20260102030405-12.txt");
  EXPECT_EQ(PageStamp(t), "2026-01-02 03:04:05");
}

}  // namespace

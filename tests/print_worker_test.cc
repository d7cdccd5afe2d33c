/*
 * Checks the print worker from queued job to output file: what it writes, how it pages and pauses,
 * and how much paper and ink it takes. A typical test writes input files into the fixture's
 * folder, runs them with PrintQueued(), then compares the output text, console text, recorded
 * pauses and remaining supply. The clock is simulated and starts at 05:06:07, so output names and
 * stamps can be compared exactly. The closing tests check the sufficiency functions and the name
 * and stamp formats directly, with no job queued.
 */
#include "service/print_worker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/standard_output.h"
#include "platform/thread.h"
#include "service/job_queue.h"
#include "service/state.h"
#include "tests/service_fixture.h"
#include "tests/support/file_measures.h"
#include "tests/support/print_form.h"
#include "text/measures.h"

namespace {

using PrintWorkerTest = ServiceTest;

// Three lines fit on one page, so there is one stamp, one sheet used and no pause. The ink is six
// letters plus the three newlines, 9 units.
TEST_F(PrintWorkerTest, PrintsLinesAndAStampConsumingPaperAndInk) {
  WriteFile("in.txt", "ab\ncd\nef\n");
  PrintQueued({"in.txt"});
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{kFirstOutput});
  EXPECT_EQ(ReadFile(kFirstOutput), std::string("ab\ncd\nef\n") + kStamp0);
  EXPECT_EQ(CurrentSupply().paper, 99);
  EXPECT_EQ(CurrentSupply().ink, 300000 - 9);
  EXPECT_TRUE(env->Sleeps().empty());
  EXPECT_EQ(Console(), "");

  // The queue and the printer state belong to the shared service record, so they are read under
  // its lock.
  platform::MutexLock lock(&Service().lock);
  EXPECT_EQ(Service().queue.queueCount, 0);
  EXPECT_EQ(Service().printer, PrinterState::kIdle);
}

// One input length with the pauses and stamps it must give. There is one pause fewer than stamps,
// because no pause follows the last page.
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
    // Each case expects the same first name and a first stamp at :07, so the clock, the supply and
    // the folder must be put back. With the old output left in place the next one would take a
    // suffixed name.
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
        // The stamp's index is also the number of 1000 ms pauses before it, so 23 lines are
        // stamped at :07, :08 and :09. The seconds are built as a single digit, which holds for up
        // to three stamps.
        expected += "2026-03-04 05:06:0" + std::to_string(7 + stamp) + "\n";
        ++stamp;
      }
    }
    EXPECT_EQ(ReadFile(kFirstOutput), expected);
    EXPECT_EQ(env->Sleeps(), test.pausesMs);
    // A partly filled page costs a whole sheet: 23 lines take 3.
    EXPECT_EQ(CurrentSupply().paper, 100 - static_cast<double>(test.stampAfter.size()));
    EXPECT_EQ(CurrentSupply().ink, 300000 - CountInk("in.txt"));
  }
}

TEST_F(PrintWorkerTest, CutsLongLinesAndEndsAnUnfinishedLastLine) {
  // The leading k makes the 30-byte cut fall inside a character. In UTF-8, k and nine syllables
  // take 1 + 27 = 28 bytes, and two bytes of the tenth fill the line.
  std::string syllables;
  for (int i = 0; i < 20; ++i) syllables += "가";
  const std::string longLine(45, 'x');
  WriteFile("in.txt", longLine + "\nk" + syllables + "\na b\nlast");
  PrintQueued({"in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput), std::string(30, 'x') + "\n" + ("k" + syllables).substr(0, 30) +
                                        "\na b\nlast\n" + kStamp0);
  // Spaces and the added newlines take no ink: exactly the measured need.
  EXPECT_EQ(CurrentSupply().ink, 300000 - CountInk("in.txt"));
  // By line: 30 and 30 for the cut lines, 3 for "a b" with its own newline but not its space, and
  // 4 for "last", whose newline is added by the print.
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
  // The missing file comes first, to show that it neither stops the worker nor uses up an output
  // name.
  PrintQueued({"missing.txt", "in.txt"});
  EXPECT_EQ(Console(), "없는 파일입니다.\n\n");
  EXPECT_EQ(ReadFile(kFirstOutput), std::string("ok\n") + kStamp0);
}

TEST_F(PrintWorkerTest, ShortagesAreReportedWithoutAnOutputFile) {
  // The input has 11 lines and so needs two sheets: a single sheet is already a shortage, and the
  // job is refused whole instead of printing its first page.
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
    SCOPED_TRACE(std::to_string(test.supply.paper) + " sheets, " + std::to_string(test.supply.ink) +
                 " ink");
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
  // The hook raises the stop inside the first pause, after page one of the three that 25 lines
  // need. The worker clears the signal itself once the queue is empty.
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
  // Both jobs fall in the same second, as a one-page job does not pause. The plain name and -1 are
  // taken, so they get -2 and -3.
  PrintQueued({"in.txt", "in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput), "from before the run");
  EXPECT_EQ(ReadFile("20260304050607-1.txt"), "also taken");
  EXPECT_EQ(OutputFiles(),
            (std::vector<std::string>{"20260304050607-2.txt", "20260304050607-3.txt"}));
  EXPECT_EQ(ReadFile("20260304050607-3.txt"), std::string("new\n") + kStamp0);
}

TEST_F(PrintWorkerTest, ADirectoryIsNoFileToPrint) {
  std::filesystem::create_directory(folder / "dir.txt");
  PrintQueued({"dir.txt"});
  EXPECT_EQ(Console(), "없는 파일입니다.\n\n");
  // The directory is listed because the test made it itself, not through WriteFile(); no printout
  // joins it.
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"dir.txt"});
  EXPECT_EQ(CurrentSupply().paper, 100);
}

// Line ends as the platform's text mode reads them: the measures and the
// print see the same bytes, whatever they are.
TEST_F(PrintWorkerTest, MeasuresAndPrintAgreeOnOddLineEnds) {
  // Mixes a CRLF, a lone CR, a line over 30 bytes and the byte 0x1A, which ends text-mode input on
  // Windows.
  const std::string odd = "crlf\r\nlone\rcr\n" + std::string(40, 'w') + "\r\nsub\x1a after\n";
  WriteFile("odd.txt", odd + odd);
  // The expectation is built from the text as this platform reads it, not from the bytes written,
  // so the test holds with or without newline translation.
  const std::string asRead = ReadText((folder / "odd.txt").string());
  const std::int64_t ink = CountInk("odd.txt");
  PrintQueued({"odd.txt"});
  const PrintedPages pages = ReadPrint(ReadFile(kFirstOutput));
  EXPECT_EQ(pages.lines, ReadPrint(FullPrint(asRead)).lines);
  EXPECT_EQ(pages.stamps, CountPages("odd.txt"));
  EXPECT_EQ(CurrentSupply().ink, 300000 - ink);
  EXPECT_EQ(CurrentSupply().paper, 100 - pages.stamps);
}

// Every stamped page is in the file while the worker pauses, so an
// interrupted run keeps it.
TEST_F(PrintWorkerTest, APageReachesTheFileWhenItIsStamped) {
  WriteFile("in.txt", NumberedLines(12));
  std::string seenDuringPause;
  // Twelve lines give exactly one pause, so the hook sees the file just after page one. Text still
  // held in a buffer would be missing here.
  env->OnPause([&] { seenDuringPause = ReadFile(kFirstOutput); });
  PrintQueued({"in.txt"});
  EXPECT_EQ(seenDuringPause, NumberedLines(10) + kStamp0);
}

TEST_F(PrintWorkerTest, PrintsNulBytesAndOverlongLinesAsTheMeasuresCountThem) {
  // The explicit length keeps the bytes after the NUL, where a plain C string would end.
  const std::string nul("a\0b\n", 4);
  const std::string overlong(300, 'y');  // reads as a line of 254 bytes and one of 46
  WriteFile("in.txt", nul + overlong + "\n");
  PrintQueued({"in.txt"});
  EXPECT_EQ(ReadFile(kFirstOutput),
            nul + std::string(30, 'y') + "\n" + std::string(30, 'y') + "\n" + kStamp0);
  EXPECT_EQ(CurrentSupply().ink, 300000 - CountInk("in.txt"));
  EXPECT_EQ(CurrentSupply().paper, 99);
}

// A stop from another thread lands wherever the worker is, mid-page or in
// a pause: the job ends at a line boundary, every job queued behind it gets
// an empty file, and the supply matches what was written.
TEST_F(PrintWorkerTest, AStopFromAnotherThreadEndsAtALineBoundary) {
  const std::string content = NumberedLines(200000);
  WriteFile("big.txt", content);
  WriteFile("small.txt", "small\n");
  // Large enough for all 20000 pages, so the job cannot be refused for a shortage before the stop
  // arrives.
  SetSupply(1e6, 1e9);
  platform::JoinableThread stopper([this] {
    while (CurrentSupply().paper > 1e6 - 3) platform::YieldThread();  // a few pages in
    SetStopSignal(1);
  });
  PrintQueued({"big.txt", "small.txt", "small.txt", "small.txt"});
  stopper.Join();

  // Three sheets used means at least two pauses passed, so the later jobs carry later seconds and
  // the first output stays at index 0 in name order.
  const std::vector<std::string> outputs = OutputFiles();
  ASSERT_EQ(outputs.size(), 4u);
  const PrintedPages out = ReadPrint(ReadFile(kFirstOutput));
  // With the stamps taken out, the printed lines must be a prefix of the input; where it ends
  // depends on thread timing.
  EXPECT_EQ(content.compare(0, out.lines.size(), out.lines), 0);
  for (size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(ReadFile(outputs[i]), "") << outputs[i];
  // Exact comparison works here: whole numbers of this size have no rounding in a double.
  EXPECT_EQ(CurrentSupply().paper, 1e6 - out.stamps);
  EXPECT_EQ(CurrentSupply().ink, 1e9 - InkOf(out.lines));
  EXPECT_EQ(StopSignal(), 0);
}

// An exact match is enough, and a fraction does not count: 99.9 covers a need of 99 but not of
// 100.
TEST_F(PrintWorkerTest, SufficiencyUsesTheWholeUnitsOfTheSupply) {
  const Supply start{100, 300000};
  EXPECT_TRUE(InkEnough(300000, start));
  EXPECT_TRUE(PaperEnough(100, start));
  EXPECT_FALSE(PaperEnough(101, start));
  const Supply low{99.9, 99.9};
  EXPECT_FALSE(InkEnough(100, low));
  EXPECT_TRUE(InkEnough(99, low));
  EXPECT_FALSE(PaperEnough(100, low));
}

TEST(OutputNameTest, FormatsTheLocalTime) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 126 and 0 mean January 2026.
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(OutputFileName(t), "20260102030405.txt");
  EXPECT_EQ(OutputFileName(t, 12), "20260102030405-12.txt");
  EXPECT_EQ(PageStamp(t), "2026-01-02 03:04:05");
  // Fields past their widths and below zero are written whole, signed, as
  // "%04d" and "%02d" write them.
  const struct {
    // Raw std::tm values, so month -1 is written as 00. A minus sign counts towards the width:
    // year -5 becomes "-005".
    int year, month, day, hour, minute, second;
    const char* stamp;
  } cases[] = {
      {999 - 1900, 11, 31, 23, 59, 60, "0999-12-31 23:59:60"},
      {10000 - 1900, 0, 1, 0, 0, 0, "10000-01-01 00:00:00"},
      {-5 - 1900, -1, -1, 100, 7, 123, "-005-00--1 100:07:123"},
  };
  for (const auto& c : cases) {
    std::tm odd{};
    odd.tm_year = c.year;
    odd.tm_mon = c.month;
    odd.tm_mday = c.day;
    odd.tm_hour = c.hour;
    odd.tm_min = c.minute;
    odd.tm_sec = c.second;
    EXPECT_EQ(PageStamp(odd), c.stamp);
  }
  // A five-digit year makes the name one character longer instead of being cut.
  t.tm_year = 10000 - 1900;
  EXPECT_EQ(OutputFileName(t, 3), "100000102030405-3.txt");
}

}  // namespace

/*
 * Pins down how input text is measured and split before printing: ink, line and page counts of
 * whole files, the printed form of one line, and the reader that hands out lines chunk by chunk.
 * Expected values follow from two separate limits, a long line being read as several lines and
 * each of those being cut to 30 bytes on paper. The last test gives the reader a measured size and
 * a scripted change check, to show where it stops when the file no longer matches.
 */
#include "text/measures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/service_fixture.h"
#include "tests/support/file_measures.h"
#include "tests/support/print_form.h"

namespace {

using MeasuresTest = ServiceTest;

struct MeasureCase {
  const char* name;
  std::string content;
  // Bytes that are not spaces, newline included, within the first 30 bytes of each line as read:
  // "ab cd\n" costs 5.
  std::int64_t ink;
  std::int64_t lines;
  // Ten lines fill a page, so 10 lines give 1 page, 11 give 2 and an empty file gives 0.
  std::int64_t pages;
};

TEST_F(MeasuresTest, CountInkLinesAndPages) {
  // Each syllable takes three bytes in UTF-8, so after the "k" the 30-byte cut falls inside the
  // tenth one: the limit counts bytes, not characters.
  std::string syllables;
  for (int i = 0; i < 20; ++i) syllables += "가";
  const MeasureCase cases[] = {
      {"three lines", "ab cd\n\nxyz", 5 + 1 + 3, 3, 1},
      {"ten lines", NumberedLines(10, "line "), 9 * 6 + 7, 10, 1},
      {"eleven lines", NumberedLines(11, "line "), 9 * 6 + 2 * 7, 11, 2},
      {"forty letters", std::string(40, 'a') + "\n", 30, 1, 1},
      {"twenty-nine letters", std::string(29, 'a') + "\n", 30, 1, 1},
      {"letter then Korean", "k" + syllables + "\n", 30, 1, 1},
      {"spaces only", "   \n", 1, 1, 1},
      {"tabs count", "\t\t\n", 3, 1, 1},
      {"NUL bytes", std::string("a\0b\n", 4), 4, 1, 1},
      {"a 300-byte line reads as two", std::string(300, 'x') + "\n", 30 + 30, 2, 1},
      {"a 254-byte line and its newline", std::string(254, 'x') + "\n", 30 + 1, 2, 1},
      {"empty file", "", 0, 0, 0},
  };
  for (const MeasureCase& test : cases) {
    WriteFile("in.txt", test.content);
    EXPECT_EQ(CountInk("in.txt"), test.ink) << test.name;
    EXPECT_EQ(CountLines("in.txt"), test.lines) << test.name;
    EXPECT_EQ(CountLines("in.txt"), test.lines) << test.name << ", counted again";
    EXPECT_EQ(CountPages("in.txt"), test.pages) << test.name;
  }
}

TEST_F(MeasuresTest, AFileThatCannotBeReadMeasuresMinusOne) {
  // A directory exists under its name, so this case fails differently from the missing file, yet
  // both must give -1 and not the 0 of an empty file.
  std::filesystem::create_directory(folder / "dir.txt");
  for (const char* path : {"missing.txt", "dir.txt"}) {
    EXPECT_EQ(CountInk(path), -1) << path;
    EXPECT_EQ(CountLines(path), -1) << path;
    EXPECT_EQ(CountPages(path), -1) << path;
  }
}

TEST(PrintedFormTest, CutsAtThirtyBytesAndEndsEveryLine) {
  const struct {
    std::string line;
    int copied;
    // True when the copied bytes do not end in a newline, whether the line was cut or never had
    // one; the added newline costs no ink, as "xyz" shows with 3.
    bool addsNewline;
    int ink;
  } cases[] = {
      {"ab\n", 3, false, 3},
      {"a b\n", 4, false, 3},
      {"xyz", 3, true, 3},  // a last line without its newline
      {std::string(29, 'a') + "\n", 30, false, 30},
      {std::string(30, 'a') + "\n", 30, true, 30},
      {std::string(30, 'a'), 30, true, 30},
      {std::string(45, 'a') + "\n", 30, true, 30},
      {std::string(29, ' ') + "\n", 30, false, 1},
      {"\n", 1, false, 1},
  };
  for (const auto& test : cases) {
    // The spaces keep the bytes after the line readable, while the length passed leaves them out;
    // they must not show up in the copied count.
    const std::string readable = test.line + std::string(kPrintedFormReadBytes, ' ');
    const PrintedLine printed = PrintedForm(readable.data(), static_cast<int>(test.line.size()));
    EXPECT_EQ(printed.copied, test.copied) << test.line;
    EXPECT_EQ(printed.addsNewline, test.addsNewline) << test.line;
    EXPECT_EQ(printed.ink, test.ink) << test.line;
  }
}

// Lines of every length around the 254-byte limit, spread over several read
// chunks, come back exactly as a plain split would give them.
TEST_F(MeasuresTest, LineReaderSplitsAcrossReadChunks) {
  std::string content;
  std::vector<std::string> expected;
  // Lengths run from 0 to 599 before repeating, and 300 KB is enough to pass through all of them
  // at least once.
  for (int i = 0; content.size() < 300 * 1024; ++i) {
    const int length = i % 600;
    std::string line(static_cast<size_t>(length), static_cast<char>('a' + i % 26));
    content += line + "\n";
    // The newline counts towards the limit: a 253-byte line stays one piece, while a 254-byte line
    // leaves its newline as a piece of its own.
    for (size_t at = 0; at < line.size() + 1; at += kLineBytes) {
      expected.push_back((line + "\n").substr(at, kLineBytes));
    }
  }
  // Text without a final newline must still come out as a last line.
  content += "tail";
  expected.push_back("tail");
  WriteFile("big.txt", content);

  std::FILE* file = std::fopen("big.txt", "r");
  ASSERT_NE(file, nullptr);
  LineReader reader(file);
  std::vector<std::string> got;
  const char* line = nullptr;
  int length = 0;
  while (reader.Next(line, length)) got.emplace_back(line, static_cast<size_t>(length));
  std::fclose(file);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A source that changes once the reader has read `unchangedReads` times.
class ChangesAfter final : public SourceCheck {
 public:
  explicit ChangesAfter(int unchangedReads) : left_(unchangedReads) {}
  // The count is tested before it drops: starting from 1, the first call says unchanged and later
  // calls say changed; starting from 0, the first call already says changed.
  bool Unchanged() override { return left_-- > 0; }

 private:
  int left_;
};

// A file changed while it prints: only whole lines of the measured text
// come out, and the reader says it changed. Lines of 80 bytes, so that a
// read ends inside one.
TEST_F(MeasuresTest, LineReaderHandsOutOnlyWholeLinesOfTheMeasuredText) {
  std::string content;
  // Five-digit numbers keep the lines equal: 5 + 5 + 69 + 1 = 80 bytes, 72000 in all.
  for (int i = 0; i < 900; ++i)
    content += "line " + std::to_string(10000 + i) + std::string(69, 'x') + "\n";
  const auto measured = static_cast<std::int64_t>(content.size());
  struct Case {
    const char* what;
    std::string onDisk;  // what the file holds when it is read
    std::int64_t bytes;  // what it was measured with
    int unchangedReads;
    size_t lines;
    bool changed;
  };
  const size_t perRead = ReadBuffer::kBytes / 80;  // whole lines in the first read
  // Growth past the measured size is not a change: the reader stops at 72000 bytes and "more"
  // stays unread. A file cut to 70010 bytes yields 875 lines and withholds the 10 bytes left over.
  // When the check fails after a read, the lines of that read are withheld too, so only those of
  // earlier reads come out.
  const Case cases[] = {
      {"as measured", content, measured, 100, 900, false},
      {"grown since", content + "more\n", measured, 100, 900, false},
      {"cut inside a line of the second read", content.substr(0, 70010), measured, 100, 70010 / 80,
       true},
      {"rewritten during the second read", content, measured, 1, perRead, true},
      {"changed before the first read", content, measured, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("changing.txt", c.onDisk);
    std::FILE* file = std::fopen("changing.txt", "rb");
    ASSERT_NE(file, nullptr);
    ChangesAfter check(c.unchangedReads);
    LineReader reader(file, c.bytes, &check);
    size_t lines = 0;
    bool whole = true;
    const char* line = nullptr;
    int length = 0;
    while (reader.Next(line, length)) {
      ++lines;
      whole = whole && length == 80 && line[length - 1] == '\n';
    }
    std::fclose(file);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_TRUE(whole) << c.what << ": a fragment was handed out";
    EXPECT_EQ(reader.Changed(), c.changed) << c.what;
    // A changed source is reported apart from a failed read, even when the file ends short of its
    // measured size.
    EXPECT_FALSE(reader.ReadFailed()) << c.what;
  }
}

}  // namespace

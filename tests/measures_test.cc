#include "text/measures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/service_fixture.h"
#include "tests/support/file_measures.h"
#include "tests/support/print_form.h"
#include "text/digest.h"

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

// A file changed while it prints, told by its bytes: only whole lines of
// the measured text come out, and the reader says it changed. Lines of 80
// bytes, so that a block of the read ends inside one; a rewrite of the same
// size, which a file system's coarse clock cannot tell, is told all the
// same, and a file whose bytes are the measured ones is whole, however it
// was touched.
TEST_F(MeasuresTest, LineReaderHandsOutOnlyWholeLinesOfTheMeasuredText) {
  std::string content;
  for (int i = 0; i < 900; ++i)
    content += "line " + std::to_string(10000 + i) + std::string(69, 'x') + "\n";
  auto edited = [&content](size_t at, char to) {
    std::string text = content;
    text[at] = to;
    return text;
  };
  struct Case {
    const char* what;
    std::string onDisk;  // what the file holds when it is read
    size_t lines;
    bool changed;
  };
  const size_t perBlock = ReadBuffer::kBytes / 80;  // whole lines in the first block
  const Case cases[] = {
      {"as measured", content, 900, false},
      {"grown since", content + "more\n", 900, false},
      {"cut inside a line of the second block", content.substr(0, 70010), perBlock, true},
      {"cut at the end of the first block", content.substr(0, ReadBuffer::kBytes), perBlock, true},
      {"one byte of the second block rewritten", edited(ReadBuffer::kBytes + 100, 'y'), perBlock,
       true},
      {"the last byte rewritten", edited(content.size() - 2, 'y'), perBlock, true},
      {"the first byte rewritten", edited(0, 'L'), 0, true},
  };
  WriteFile("changing.txt", content);
  std::FILE* measuredFile = std::fopen("changing.txt", "rb");
  ASSERT_NE(measuredFile, nullptr);
  TextMeasures measures;
  ASSERT_TRUE(MeasureStream(measuredFile, measures));
  std::fclose(measuredFile);
  ASSERT_EQ(measures.digests.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("changing.txt", c.onDisk);
    std::FILE* file = std::fopen("changing.txt", "rb");
    ASSERT_NE(file, nullptr);
    LineReader reader(file, &measures);
    size_t lines = 0;
    bool whole = true;
    const char* line = nullptr;
    int length = 0;
    while (reader.Next(line, length)) {
      ++lines;
      whole = whole && length == 80 && line[length - 1] == '\n';
    }
    std::fclose(file);
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(whole) << "a fragment was handed out";
    EXPECT_EQ(reader.Changed(), c.changed);
    EXPECT_FALSE(reader.ReadFailed());
  }
}

// A text of one block is handed out from the buffer it was measured in,
// whole, whatever its file became: lines cut at 254 bytes, a last line
// without a newline, and, at a block's exact size, the block's last byte.
TEST_F(MeasuresTest, AHeldTextIsItsMeasuredLinesWhateverTheFileBecame) {
  const std::string longLine(300, 'x');
  std::string exact;
  while (exact.size() + 8 <= ReadBuffer::kBytes) exact += "1234567\n";
  exact += std::string(ReadBuffer::kBytes - exact.size(), 'e');
  const struct {
    const char* what;
    std::string text;
    bool held;
  } cases[] = {
      {"empty", "", true},
      {"lines and a last one without a newline", "ab cd\n\n" + longLine + "\nxyz", true},
      {"a block exactly", exact, true},
      {"a byte more than a block", exact + "!", false},
  };
  ReadBuffer buffer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("held.txt", c.text);
    std::FILE* file = std::fopen("held.txt", "rb");
    ASSERT_NE(file, nullptr);
    TextMeasures measures;
    ASSERT_TRUE(MeasureStream(file, measures, buffer));
    std::fclose(file);
    EXPECT_EQ(HeldWhole(measures), c.held);
    if (!c.held) continue;
    WriteFile("held.txt", "another text\n");
    LineReader reader(measures, buffer);
    std::string read;
    std::int64_t lines = 0;
    const char* line = nullptr;
    int length = 0;
    while (reader.Next(line, length)) {
      read.append(line, static_cast<std::size_t>(length));
      ++lines;
    }
    EXPECT_EQ(read, c.text);
    EXPECT_EQ(lines, measures.lines);
    EXPECT_FALSE(reader.Changed());
  }
}

// The digest tells apart texts that differ in one byte anywhere, in their
// length or in their order, at every size the tail handling meets.
TEST(DigestTest, ItTellsEveryOneByteChangeAndAgreesWithItself) {
  EXPECT_EQ(Digest("", 0), 0xEF46DB3751D8E999u) << "XXH64 of nothing, seed 0";
  for (const size_t size : {1u, 3u, 4u, 7u, 8u, 31u, 32u, 33u, 64u, 100u}) {
    std::string text(size, 'a');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::uint64_t digest = Digest(text.data(), text.size());
    EXPECT_EQ(Digest(text.data(), text.size()), digest);
    EXPECT_NE(Digest(text.data(), text.size() - 1), digest) << size;
    for (size_t i = 0; i < size; ++i) {
      std::string changed = text;
      changed[i] ^= 1;
      EXPECT_NE(Digest(changed.data(), changed.size()), digest) << size << " at " << i;
    }
    if (size >= 2) {
      std::string swapped = text;
      std::swap(swapped[0], swapped[size - 1]);
      EXPECT_NE(Digest(swapped.data(), swapped.size()), digest) << size;
    }
  }
}

}  // namespace

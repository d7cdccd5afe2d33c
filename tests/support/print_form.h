// Reading output files back, for tests and fuzzers: a file's bytes, a print
// split into its lines and its page stamps, and the print a text should give.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
/// The file at `path` read in the platform's text mode.
std::string ReadText(const std::string& path);

/// While one lives, the run's files are finished: ReadText and
/// OutputFilesIn answer again from what they read, for checks that read the
/// same outputs many times (a sweep's thousands of runs). A file the checks
/// remove is forgotten (Forget). One at a time, on one thread.
class FinishedFiles {
 public:
  FinishedFiles();
  ~FinishedFiles();
  FinishedFiles(const FinishedFiles&) = delete;
  FinishedFiles& operator=(const FinishedFiles&) = delete;
  /// `path` is gone, and with it the listing of its folder.
  static void Forget(const std::string& path);
};

/// The lines of `text`, each without its newline; a last line without a
/// newline is kept too.
std::vector<std::string> SplitLines(const std::string& text);

/// The line that `rest` starts with, without its newline; `rest` then holds
/// what follows it. Inline: the checks walk every line of every run.
inline std::string_view NextLine(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}
/// How many lines SplitLines finds in `text`.
size_t LineCount(std::string_view text);

/// True for a "YYYY-MM-DD hh:mm:ss" page stamp.
bool IsPageStamp(std::string_view line);

/// True for an output file's name: "YYYYMMDDhhmmss.txt" or
/// "YYYYMMDDhhmmss-N.txt".
bool IsOutputName(const std::string& name);

/// The output files in `folder`, earliest first: by time, then by their
/// "-N" suffix.
std::vector<std::string> OutputFilesIn(const std::string& folder);

/// An output file taken apart.
struct PrintedPages {
  std::string lines;  // the printed lines, each ended by its newline
  int stamps = 0;     // page stamp lines
  bool endsWithStamp = false;
};
PrintedPages ReadPrint(const std::string& output);

/// The ink that printing `lines` (printed lines, as PrintedPages holds them)
/// used: every byte that is not a space, and the newline of a line that was
/// not cut at the print width (a cut line's newline lay beyond it). For
/// inputs whose last line ends with a newline.
double InkOf(const std::string& lines);

/// "<prefix>1<suffix>\n" to "<prefix><count><suffix>\n": an input whose
/// every line shows where it lands.
std::string NumberedLines(int count, const std::string& prefix = "L",
                          const std::string& suffix = "");

/// What printing `text` whole writes, with a placeholder for each page stamp.
/// For texts whose lines are shorter than 254 bytes.
std::string FullPrint(const std::string& text);

/// True when `output` is `expected` cut after one of its lines, reading every
/// page stamp of `expected` as "any stamp".
bool IsPrefixAtLineBoundary(std::string_view output, std::string_view expected);
/// The same, or such a prefix whose last page is stamped after its last
/// line: what a job whose input failed or ended early leaves.
bool IsStampedPrefix(const std::string& output, const std::string& expected);

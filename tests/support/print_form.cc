/*
 * Reads printed files back and defines what a correct print looks like. ReadText and OutputFilesIn
 * go to the files, or to remembered answers while a FinishedFiles lives; the other checks work on
 * text alone, mostly taking one line at a time off a view with NextLine. FullPrint builds the
 * whole print of an input, and IsStampedPrefix decides whether an output is an acceptable cut of
 * it. Stamps are compared by shape, not by time, which is why FullPrint can put the same date on
 * each page.
 */
#include "tests/support/print_form.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "sim/testing/memory_files.h"
#include "tests/support/known_texts.h"
#include "text/line_rules.h"

// Reads the file anew each time, even while a FinishedFiles lives; only ReadText remembers.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  sim::ReadFileForTesting(path, bytes);
  return bytes;
}

namespace {

// What a FinishedFiles remembers; null while none lives.
struct Remembered {
  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<std::string>> listings;
};
// One store for the whole process, not one per thread.
Remembered* remembered = nullptr;
int finishedDepth = 0;  // FinishedFiles alive, one inside another

std::string ReadTextNow(const std::string& path) {
  std::string text;
  sim::ReadFileForTesting(path, text, platform::FileMode::kText);
  return text;
}

}  // namespace

FinishedFiles::FinishedFiles() {
  // Only the outermost object makes the store; inner ones share it, and it goes when the last of
  // them does.
  if (finishedDepth++ == 0) remembered = new Remembered;
}

FinishedFiles::~FinishedFiles() {
  if (--finishedDepth > 0) return;
  delete remembered;
  remembered = nullptr;
}

void FinishedFiles::Forget(const std::string& path) {
  if (remembered == nullptr) return;
  remembered->texts.erase(path);
  // The folder's listing goes too, since the file may be new or gone. It is looked up by spelling:
  // forgetting "out/a.txt" drops the listing that was asked for as "out".
  remembered->listings.erase(std::filesystem::path(path).parent_path().string());
}

std::string ReadText(const std::string& path) {
  if (remembered == nullptr) return ReadTextNow(path);
  const auto found = remembered->texts.find(path);
  if (found != remembered->texts.end()) return found->second;
  return remembered->texts.emplace(path, ReadTextNow(path)).first->second;
}

size_t LineCount(std::string_view text) {
  size_t lines = 0;
  while (!text.empty()) {
    NextLine(text);
    ++lines;
  }
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view rest = text; !rest.empty();) lines.emplace_back(NextLine(rest));
  return lines;
}

bool IsPageStamp(std::string_view line) {
  // Here d stands for a digit and any other character for itself. Ranges are not checked, so a
  // month of 99 passes.
  constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
  if (line.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

std::vector<std::string> OutputFilesIn(const std::string& folder) {
  if (remembered != nullptr) {
    const auto found = remembered->listings.find(folder);
    if (found != remembered->listings.end()) return found->second;
  }
  std::vector<std::string> names;
  for (const std::string& name : sim::FileNamesForTesting(folder)) {
    if (IsOutputName(name)) names.push_back(name);
  }
  // Sorts by the 14 digits, then by the suffix as a number: "-10" comes after "-2", which plain
  // text order would reverse. A name without a dash counts as suffix 0 and comes first; atoi stops
  // at the ".txt".
  auto key = [](const std::string& name) {
    const size_t dash = name.find('-');
    const int suffix = dash == std::string::npos ? 0 : std::atoi(name.c_str() + dash + 1);
    return std::make_pair(name.substr(0, 14), suffix);
  };
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  if (remembered != nullptr) remembered->listings[folder] = names;
  return names;
}

PrintedPages ReadPrint(const std::string& output) {
  PrintedPages pages;
  pages.lines.reserve(output.size());
  for (std::string_view rest = output; !rest.empty();) {
    const std::string_view line = NextLine(rest);
    // Overwritten at each line, so at the end it tells about the last one. It stays as
    // PrintedPages sets it when the output is empty.
    pages.endsWithStamp = IsPageStamp(line);
    if (pages.endsWithStamp) {
      ++pages.stamps;
    } else {
      pages.lines.append(line.data(), line.size()).push_back('\n');
    }
  }
  return pages;
}

double InkOf(const std::string& lines) {
  double ink = 0;
  for (std::string_view rest = lines; !rest.empty();) {
    const std::string_view line = NextLine(rest);
    // One unit for each byte that is not a space, and one more for a line shorter than
    // kPrintWidth. So "a b" takes 2 units, or 3 if it is shorter than that width.
    for (char c : line) ink += c != ' ';
    ink += line.size() < kPrintWidth;
  }
  return ink;
}

bool IsOutputName(const std::string& name) {
  auto digits = [&](size_t from, size_t to) {
    // An empty range is refused, so a dash must have a digit after it.
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
  };
  // 18 is 14 digits and ".txt". "20260304050607.txt" and "20260304050607-2.txt" pass,
  // "20260304050607-.txt" does not. The length is tested first, which keeps the later indexing
  // within the name.
  if (name.size() < 18 || name.compare(name.size() - 4, 4, ".txt") != 0 || !digits(0, 14)) {
    return false;
  }
  return name.size() == 18 || (name[14] == '-' && digits(15, name.size() - 4));
}

bool IsPrefixAtLineBoundary(std::string_view output, std::string_view expected) {
  // A last line without its newline was cut inside the line, not after it.
  if (!output.empty() && output.back() != '\n') return false;
  while (!output.empty()) {
    // The output has more lines than the print. The reverse, lines of the print left over, is what
    // a cut looks like and is accepted.
    if (expected.empty()) return false;
    const std::string_view got = NextLine(output);
    const std::string_view want = NextLine(expected);
    if (IsPageStamp(want) ? !IsPageStamp(got) : got != want) return false;
  }
  return true;
}

// Accepts a plain cut, or one whose unfinished last page was stamped early. For a print of a, b
// and a stamp, the output a and a stamp fails the first test, because b is expected there. The
// stamp is then split off, and a alone passes.
bool IsStampedPrefix(const std::string& output, const std::string& expected) {
  if (IsPrefixAtLineBoundary(output, expected)) return true;
  // The search starts before the final newline, to find the one that ends the line before the
  // stamp. With fewer than two characters the subtraction would wrap around. A lone stamp has no
  // such newline and is refused.
  const size_t last = output.size() < 2 ? std::string::npos : output.rfind('\n', output.size() - 2);
  if (last == std::string::npos) return false;
  const std::string_view unstamped(output.data(), last + 1);
  const std::string_view stamp(output.data() + last + 1, output.size() - last - 1);
  const std::string_view body = unstamped.substr(0, unstamped.size() - 1);
  const size_t cut = body.rfind('\n');
  const std::string_view lastLine = cut == std::string_view::npos ? body : body.substr(cut + 1);
  // The line before the early stamp must not be a stamp itself, or a finished page could be
  // stamped twice.
  return IsPageStamp(stamp.substr(0, stamp.size() - 1)) && !IsPageStamp(lastLine) &&
         IsPrefixAtLineBoundary(unstamped, expected);
}

std::string FullPrint(const std::string& text) {
  // A sweep asks it of the same few inputs for every seed, one after
  // another: the answers for the last few are kept, a thread's own.
  thread_local KnownTexts<std::string, 8> kept;
  return kept.Of(text, [&] {
    std::string print;
    size_t lines = 0;
    for (std::string_view rest = text; !rest.empty();) {
      print.append(NextLine(rest).substr(0, 30)).append("\n");
      // A stamp follows each tenth line and the last one, but a line that is both gets only one:
      // 12 lines give 2 stamps, and so do 20. Empty text gives an empty print with no stamp.
      if (++lines % 10 == 0 || rest.empty()) print += "2026-01-01 00:00:00\n";
    }
    return print;
  });
}

std::string NumberedLines(int count, const std::string& prefix, const std::string& suffix) {
  std::string text;
  // Counts from 1, and a count of 0 gives empty text.
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + suffix + "\n";
  return text;
}

#include "tests/support/whole_run_check.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/testing/memory_files.h"
#include "tests/support/print_form.h"

namespace {

// Id("2.2", 3) gives "QUARV_ZUV_2.2_003".
std::string Id(const char* suite, int number) {
  char id[32];
  std::snprintf(id, sizeof id, "QUARV_ZUV_%s_%03d", suite, number);
  return id;
}

// The lines the runner itself prints, in order.
std::vector<std::string> MakeSuiteLines() {
  const std::string executed = "Print(UserName, FileName) 실행      STOP_SIGNAL = 0";
  const std::string notExecuted = "Print(UserName, FileName) 실행되지 않음    STOP_SIGNAL = 1";
  std::vector<std::string> lines = {"=====PRINT_CONTROL_UNIT_TEST====="};
  for (int i = 0; i < 8; ++i) lines.push_back(Id("2.2", i));
  for (const char* suite : {"2.7", "2.8"}) {
    lines.push_back(suite == std::string("2.7") ? "=====STOP_UNIT_TEST====="
                                                : "=====PRINT_UNIT_TEST=====");
    for (int i = 0; i < 7; ++i) {
      // These ids carry a trailing space and those of 2.2 do not. The comparison is exact, so the
      // space matters.
      lines.push_back(Id(suite, i) + " ");
      lines.push_back(i == 0 ? executed : notExecuted);
    }
  }
  const struct {
    const char* suite;
    const char* verdicts;
  } reports[] = {{"2.1", "TTTTTTTF"},
                 {"2.3", "TTTTT"},
                 {"2.4", "FTTFFFT"},
                 {"2.5", "TFTTTT"},
                 {"2.6", "TTFFTFFFF"}};
  for (const auto& report : reports) {
    for (int i = 0; report.verdicts[i] != '\0'; ++i) {
      std::string line = Id(report.suite, i) + " : " + report.verdicts[i];
      // Gives "0QUARV_ZUV_2.6_000 : T" for the first of them; the F lines of that suite have no
      // such 0.
      if (report.verdicts[i] == 'T' && std::string(report.suite) == "2.6") line = "0" + line;
      lines.push_back(line);
    }
  }
  return lines;
}

// Made once: a sweep checks thousands of runs against them.
const std::vector<std::string>& ExpectedSuiteLines() {
  static const std::vector<std::string> lines = MakeSuiteLines();
  return lines;
}

// The control suite's refused requests, each said on the line after its ID.
const std::vector<std::string>& RefusedIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> made;
    for (int i = 1; i < 8; ++i) made.push_back(Id("2.2", i));
    return made;
  }();
  return ids;
}

bool IsSuiteLine(std::string_view line) {
  return line.substr(0, 5) == "=====" || line.find("QUARV_ZUV_") != std::string_view::npos ||
         line.substr(0, 14) == "Print(UserName";
}

// What the print threads may say between the runner's lines.
bool IsPrintPathMessage(std::string_view line) {
  for (const char* message :
       {"", "없는 사용자입니다.", "userA", "abc.txt", "userA abc.txt", "1", "2", "3", "4", "5",
        "대기 1번입니다", "대기 2번입니다", "대기 3번입니다", "대기 4번입니다"}) {
    if (line == message) return true;
  }
  return false;
}

// Days from 1970-01-01 to the civil date, in the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, long long m, long long d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Days before the month, with March as 0: April is 1 and gives (153 + 2) / 5 = 31.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 the sum is 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> WholeRunInputs() {
  // Four pages, as the sample's: a stop's race can end its job after any.
  // Made once: every swept seed writes them.
  static const std::vector<std::pair<std::string, std::string>> inputs = [] {
    std::string abc = std::string(40, '#') + "\n한국어 줄\n\n";
    abc += NumberedLines(30, "line ");
    return std::vector<std::pair<std::string, std::string>>{
        {"abc.txt", abc}, {"nts.txt", "nts\n"}, {"asdf.txt", "asdf\n"}};
  }();
  return inputs;
}

std::string WriteWholeRunInputs(const std::string& folder) {
  const auto inputs = WholeRunInputs();
  for (const auto& input : inputs) {
    sim::WriteFileForTesting(folder + "/" + input.first, input.second);
  }
  return inputs.front().second;
}

// One pass over the transcript's lines in place: a sweep checks every run's,
// and the words of a problem are made only when there is one.
std::vector<std::string> WholeRunTranscriptProblems(const std::string& transcript) {
  std::vector<std::string> problems;
  const std::vector<std::string>& expected = ExpectedSuiteLines();
  const std::vector<std::string>& refusedIds = RefusedIds();
  std::string misplaced;  // the first report line out of place, said
  size_t suiteLines = 0;
  std::string_view first;
  std::string_view last;
  bool any = false;
  // Of each refused ID, whether its first line was followed by the refusal;
  // `pending` is the ID whose next line is to be seen.
  std::vector<bool> refused(refusedIds.size(), false);
  std::vector<bool> seen(refusedIds.size(), false);
  size_t pending = refusedIds.size();
  for (std::string_view rest = transcript; !rest.empty();) {
    const std::string_view line = NextLine(rest);
    if (!any) first = line;
    any = true;
    last = line;
    if (pending < refusedIds.size()) {
      refused[pending] = line == "없는 사용자입니다.";
      pending = refusedIds.size();
    }
    for (size_t i = 0; i < refusedIds.size(); ++i) {
      if (!seen[i] && line == refusedIds[i]) {
        seen[i] = true;
        pending = i;
        break;
      }
    }
    if (IsSuiteLine(line)) {
      if (misplaced.empty() && (suiteLines >= expected.size() || line != expected[suiteLines])) {
        misplaced = "report line " + std::to_string(suiteLines + 1) + " is \"" + std::string(line) +
                    "\", not \"" +
                    (suiteLines < expected.size() ? expected[suiteLines] : std::string("(none)")) +
                    "\"";
      }
      ++suiteLines;
    } else if (!IsPrintPathMessage(line)) {
      problems.push_back("a line no job says: \"" + std::string(line) + "\"");
    }
  }
  if (misplaced.empty() && suiteLines < expected.size()) {
    misplaced = "report line " + std::to_string(suiteLines + 1) + " is \"(none)\", not \"" +
                expected[suiteLines] + "\"";
  }
  if (!misplaced.empty()) problems.push_back(misplaced);
  if (!any || first != expected.front()) {
    problems.push_back("the transcript does not start with the first banner");
  }
  if (!any || last != expected.back()) {
    problems.push_back("the transcript does not end with the last report line");
  }
  // Each refused request of the control suite says so on the next line.
  for (size_t i = 0; i < refusedIds.size(); ++i) {
    if (!refused[i]) problems.push_back(refusedIds[i] + " is not followed by its refusal");
  }
  return problems;
}

std::vector<std::string> WholeRunOutputProblems(const std::string& folder, const std::string& abc,
                                                bool exactPacing) {
  std::vector<std::string> problems;
  const std::string fullPrint = FullPrint(abc);
  const std::vector<std::string> outputs = OutputFilesIn(folder);
  if (outputs.size() != 3) {
    problems.push_back(std::to_string(outputs.size()) + " output files, not 3");
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string& name = outputs[i];
    const std::string printed = ReadText(folder + "/" + name);
    const bool cut = IsPrefixAtLineBoundary(printed, fullPrint);
    if (!cut) problems.push_back(name + " is not abc.txt's print cut after a line");
    // A print cut after a line is whole when it is as long as the whole.
    const bool whole =
        cut ? printed.size() == fullPrint.size() : LineCount(printed) == LineCount(fullPrint);
    if (i == 0 && !whole) problems.push_back(name + ", the first job, is not printed whole");
    if (!exactPacing) continue;
    long long previous = -1;
    for (std::string_view rest = printed; !rest.empty();) {
      const std::string_view view = NextLine(rest);
      if (!IsPageStamp(view)) continue;
      const std::string line(view);
      const long long at = StampSeconds(line);
      if (previous >= 0 && at != previous + 1) {
        problems.push_back(name + ": the stamp " + line + " is not 1 s after the page before");
      }
      if (previous < 0 && at < StampSeconds(name)) {
        problems.push_back(name + ": the first stamp comes before the name's time");
      }
      previous = at;
    }
  }
  return problems;
}

long long StampSeconds(const std::string& stamp) {
  // Read in place: the checks read every stamp of every swept seed.
  int digits[14];
  size_t count = 0;
  for (const char c : stamp) {
    if (c >= '0' && c <= '9' && count < 14) digits[count++] = c - '0';
  }
  if (count != 14) return -1;
  auto field = [&](size_t at, size_t size) {
    long long value = 0;
    for (size_t i = at; i < at + size; ++i) value = value * 10 + digits[i];
    return value;
  };
  return DaysFromCivil(field(0, 4), field(4, 2), field(6, 2)) * 86400 + field(8, 2) * 3600 +
         field(10, 2) * 60 + field(12, 2);
}

// The length of the clock reading that starts at `at` in `text`, as a
// report line ("2024-01-02 03:04:05") or an output's name (14 digits) writes
// it; 0 where none starts.
std::size_t StampAt(const std::string& text, std::size_t at) {
  auto fits = [&](const char* pattern) {
    std::size_t i = 0;
    for (; pattern[i] != '\0'; ++i) {
      // Checked at each step, so a pattern that would run past the end of the text does not fit.
      if (at + i >= text.size()) return false;
      const char c = text[at + i];
      const bool digit = c >= '0' && c <= '9';
      if (pattern[i] == 'd' ? !digit : c != pattern[i]) return false;
    }
    return true;
  };
  if (fits("dddd-dd-dd dd:dd:dd")) return 19;
  if (fits("dddddddddddddd")) return 14;
  return 0;
}

std::string RelativeTimes(const std::string& text, long long origin) {
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = StampAt(text, at);
    if (length == 0) {
      result += text[at++];
      continue;
    }
    // With the origin at 03:04:00 of the same day, a reading of 03:04:05 becomes "+5".
    result += "+" + std::to_string(StampSeconds(text.substr(at, length)) - origin);
    at += length;
  }
  return result;
}

std::string PagesPerFile(const std::string& folder) {
  std::string pages;
  for (const std::string& name : OutputFilesIn(folder)) {
    const PrintedPages printed = ReadPrint(ReadText(folder + "/" + name));
    if (!pages.empty()) pages += "/";
    pages += std::to_string(printed.stamps);
    // Printed lines with no stamp after them mean an unfinished page: two stamps and then loose
    // lines give "2+cut". A file with no lines gets no mark.
    if (!printed.lines.empty() && !printed.endsWithStamp) pages += "+cut";
  }
  return pages;
}

// Holds each name WholeRunClass can return, so a class added there belongs here too.
const char* const kWholeRunClasses[6] = {"A", "B", "C", "D", "E", "other"};

std::string WholeRunClass(const std::string& folder) {
  const std::string pages = PagesPerFile(folder);
  // One cut file is enough, whatever the page counts are: "4/2+cut/2" gives E.
  if (pages.find("+cut") != std::string::npos) return "E";
  // The counts stand in the order of OutputFilesIn, earliest first, so "4/1/4" is not A but other.
  if (pages == "4/4/1") return "A";
  if (pages == "4/2/2") return "B";
  if (pages == "4/3/2") return "C";
  if (pages == "4/4/2") return "D";
  return "other";
}

/*
 * Reads the run options one argument at a time into Options, then judges them as a set. ReadOption
 * matches the name, notes it in Options::given to refuse a repeat, and has ReadOptionValue fetch
 * the value; the index is left on the last argument used, so the caller's own step moves past it.
 * CheckOptions compares options with each other, so it needs the whole command line read first.
 * Refusals are reported where they are found, and callers get just the outcome.
 */
#include "run/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "platform/standard_output.h"

namespace run {
namespace {

constexpr char kMissingValue[] = "값이 없습니다: %s";
constexpr char kWrongValue[] = "'%s' 은(는) 받을 수 없습니다: %s";
constexpr char kTakesSeed[] = "0부터 18446744073709551615까지의 십진 정수를 주세요";
constexpr char kTakesFile[] = "파일 이름을 주세요 (--로 시작하는 이름은 ./ 를 앞에 붙여서)";
constexpr char kSeedAlone[] = "--virtual-time 과 함께만 쓸 수 있습니다";
constexpr char kGivenTwice[] = "한 번만 줄 수 있습니다";
constexpr char kSameFile[] = "같은 파일에 둘을 쓸 수 없습니다: %s, %s";
constexpr char kReadsFile[] = "'%s' 은(는) 이 실행이 읽는 입력 파일이라 덮어쓸 수 없습니다";
constexpr char kOwnStream[] =
    "'%s' 은(는) 이 프로그램의 표준 출력이나 표준 오류라 섞여서 쓸 수 없습니다";

// Says "<program>: <option>: <reason>" with the reason formatted.
void SayOption(const char* option, const char* format, const char* a, const char* b = "") {
  char reason[512];
  // A format with one %s leaves b unread, which printf allows; a reason over 511 bytes is cut.
  std::snprintf(reason, sizeof reason, format, a, b);
  platform::ReportFailure(option, reason);
}

}  // namespace

// Option values are not skipped, so a -h standing right after --trace still asks for help.
Asked FindInfoAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return Asked::kHelp;
    }
    if (std::strcmp(argv[i], "--version") == 0) return Asked::kVersion;
  }
  return Asked::kRun;
}

std::string OptionName(const char* argument) {
  const char* equals = std::strncmp(argument, "--", 2) == 0 ? std::strchr(argument, '=') : nullptr;
  return equals == nullptr ? std::string(argument) : std::string(argument, equals);
}

bool NoteGiven(Options& options, const std::string& name) {
  for (const std::string& given : options.given) {
    if (given == name) {
      platform::ReportFailure(name, kGivenTwice);
      return false;
    }
  }
  options.given.push_back(name);
  return true;
}

bool ReadOptionValue(int argc, char** argv, int& i, const char* takes, const char*& value) {
  const std::string name = OptionName(argv[i]);
  // A shorter name means an = was found: for --seed=7 the name has 6 characters and the value
  // starts at index 7. An empty value after the = still returns true, so callers judge it.
  if (name.size() < std::strlen(argv[i])) {
    value = argv[i] + name.size() + 1;
    return true;
  }
  // A single dash passes, so --seed -5 gets as far as ParseSeed, which refuses it.
  if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
    SayOption(argv[i], kMissingValue, takes);
    return false;
  }
  value = argv[++i];
  return true;
}

void SayWrongValue(const char* option, const char* value, const char* takes) {
  SayOption(option, kWrongValue, value, takes);
}

OptionRead ReadOption(int argc, char** argv, int& i, Options& options) {
  const std::string argument = OptionName(argv[i]);
  const bool valued = argument.size() < std::strlen(argv[i]);
  const char* value = nullptr;
  // With =value attached, this falls through to kNotOurs.
  if (argument == "--virtual-time" && !valued) {
    if (!NoteGiven(options, argument)) return OptionRead::kWrong;
    options.virtualTime = true;
    return OptionRead::kTaken;
  }
  if (argument == "--seed") {
    if (!NoteGiven(options, argument)) return OptionRead::kWrong;
    if (!ReadOptionValue(argc, argv, i, kTakesSeed, value)) return OptionRead::kWrong;
    if (!ParseSeed(value, options.seed)) {
      SayWrongValue("--seed", value, kTakesSeed);
      return OptionRead::kWrong;
    }
    // Tells an explicit --seed 1 from the default of 1, which CheckOptions relies on.
    options.seedGiven = true;
    return OptionRead::kTaken;
  }
  if (argument == "--trace" || argument == "--timeline") {
    if (!NoteGiven(options, argument)) return OptionRead::kWrong;
    if (!ReadOptionValue(argc, argv, i, kTakesFile, value)) return OptionRead::kWrong;
    // An empty name stored here would read as no file asked for.
    if (value[0] == '\0') {
      SayWrongValue(argument.c_str(), value, kTakesFile);
      return OptionRead::kWrong;
    }
    (argument == "--trace" ? options.trace : options.timeline) = value;
    return OptionRead::kTaken;
  }
  return OptionRead::kNotOurs;
}

namespace {

// A target that clashes with what the run reads or prints, said under its
// option.
bool CheckTarget(const char* option, const std::string& target,
                 const std::vector<std::string>& inputs) {
  if (target.empty()) return true;
  for (const std::string& input : inputs) {
    if (platform::SameFile(target, input)) {
      SayOption(option, kReadsFile, target.c_str());
      return false;
    }
  }
  if (platform::IsOwnStandardStream(target)) {
    SayOption(option, kOwnStream, target.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool CheckOptions(const Options& options, const std::vector<std::string>& inputs) {
  // A seed without virtual time would choose nothing.
  if (options.seedGiven && !options.virtualTime) {
    platform::ReportFailure("--seed", kSeedAlone);
    return false;
  }
  // One file cannot hold both: the picture would replace the trace.
  if (!options.trace.empty() && !options.timeline.empty() &&
      platform::SameFile(options.trace, options.timeline)) {
    SayOption("--trace, --timeline", kSameFile, options.trace.c_str(), options.timeline.c_str());
    return false;
  }
  // Stops at the first clash, so only one is reported.
  return CheckTarget("--trace", options.trace, inputs) &&
         CheckTarget("--timeline", options.timeline, inputs);
}

bool ParseSeed(const char* text, std::uint64_t& seed) {
  // strtoull would skip leading spaces and accept a sign, turning -1 into 18446744073709551615;
  // the digit test refuses those and empty text.
  if (*text < '0' || *text > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // 18446744073709551616 sets ERANGE and 12x leaves end at the x; either way seed keeps its old
  // value.
  if (errno != 0 || *end != '\0') return false;
  seed = value;
  return true;
}

}  // namespace run

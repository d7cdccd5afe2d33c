#include "platform/line_input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif
#if defined(PRINTSIM_HAVE_LIBEDIT)
#include <editline/readline.h>
#include <langinfo.h>

#include <clocale>
#endif

#include "platform/standard_output.h"

namespace platform {
namespace {

constexpr char kStandardInput[] = "표준 입력";

// Reads a line with stdio, skipping the rest of one longer than `maxBytes`.
LineRead ReadPlainLine(const char* prompt, size_t maxBytes, std::string& line) {
  if (prompt != nullptr) PlainOutput("%s", prompt);
  FlushOutput();
  line.clear();
  bool tooLong = false;
  errno = 0;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
    if (line.size() < maxBytes) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  if (c == EOF && std::ferror(stdin) != 0) {
    ReportFailure(kStandardInput, ErrorText(errno != 0 ? errno : EIO));
    return LineRead::kFailed;
  }
  if (c == EOF && line.empty() && !tooLong) return LineRead::kEnd;
  if (!line.empty() && line.back() == '\r') line.pop_back();  // a CRLF file on Linux
  return tooLong ? LineRead::kTooLong : LineRead::kLine;
}

#if defined(PRINTSIM_HAVE_LIBEDIT)
// libedit decodes the prompt and the typed line by the character type of the
// locale, and crashes on the UTF-8 prompt in the C locale. The program's
// texts are UTF-8 here, so the terminal's locale is taken, or C.UTF-8 when
// that is not UTF-8. Set once, before the first command starts a thread.
void UseUtf8CharacterType() {
  // Not thread-safe, and needs not be: it runs before the session's first
  // command, so before any print thread exists.
  static const bool done = [] {
    std::setlocale(LC_CTYPE, "");                // NOLINT(concurrency-mt-unsafe)
    const char* codeset = nl_langinfo(CODESET);  // NOLINT(concurrency-mt-unsafe)
    if (std::strcmp(codeset, "UTF-8") != 0) {
      std::setlocale(LC_CTYPE, "C.UTF-8");  // NOLINT(concurrency-mt-unsafe)
    }
    return true;
  }();
  (void)done;
}
#endif

}  // namespace

bool StandardInputIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

LineRead ReadInputLine(const char* prompt, size_t maxBytes, std::string& line) {
#if defined(PRINTSIM_HAVE_LIBEDIT)
  if (prompt != nullptr && StandardInputIsTerminal()) {
    UseUtf8CharacterType();
    FlushOutput();
    char* edited = readline(prompt);
    if (edited == nullptr) return LineRead::kEnd;
    const size_t length = std::strlen(edited);
    if (length > 0) add_history(edited);
    const bool tooLong = length > maxBytes;
    line.assign(edited, tooLong ? 0 : length);
    std::free(edited);
    return tooLong ? LineRead::kTooLong : LineRead::kLine;
  }
#endif
  return ReadPlainLine(prompt, maxBytes, line);
}

}  // namespace platform

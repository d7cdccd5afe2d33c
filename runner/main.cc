// printsim: runs the print service's own test suites, one report line a case.
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "runner/run_tests.h"
#include "service/print_request.h"

namespace {

constexpr char kUsage[] =
    "사용법: printsim [--help]\n"
    "프린터 서비스의 단위 테스트를 실행하고 테스트마다 결과를 한 줄씩 출력합니다.\n"
    "현재 폴더의 abc.txt 를 인쇄하여 출력 파일(YYYYMMDDhhmmss.txt)을 현재 폴더에 "
    "만듭니다. 입력 파일만 있는 폴더에서 실행하세요.\n";

}  // namespace

int main(int argc, char** argv) {
  platform::OpenClosedStandardStreams();
  // Any argument but --help is refused, so that no run starts by accident
  // in a folder it would fill.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const int status = RunTests();
  // Print threads finish their files before the process's state goes away.
  DrainPrintThreads();
  platform::FlushConsole();
  return platform::ConsoleOutputFailed() ? 1 : status;
}

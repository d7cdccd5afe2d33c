// printsim: runs the print service's own test suites, one report line a case.
#include <cstdio>
#include <cstring>

#include "platform/standard_output.h"
#include "runner/run_tests.h"
#include "service/print_request.h"

namespace {

constexpr char kProgram[] = "printsim";
constexpr char kUsage[] =
    "사용법: printsim [-h|--help] [--version]\n"
    "프린터 서비스의 단위 테스트를 실행하고 테스트마다 결과를 한 줄씩 출력합니다.\n"
    "현재 폴더의 abc.txt 를 인쇄하여 출력 파일(YYYYMMDDhhmmss.txt)을 현재 폴더에 "
    "만듭니다. 입력 파일만 있는 폴더에서 실행하세요.\n"
    "끝낸 상태: 0 실행을 마침, 1 출력 파일이나 표준 출력에 쓰지 못함 (표준 오류에 까닭을\n"
    "씀), 2 잘못된 인수.\n";

}  // namespace

int main(int argc, char** argv) {
  platform::SetProgramName(kProgram);
  const bool outputOpen = platform::OpenClosedStandardStreams();
  // Any argument but the help and the version is refused, so that no run
  // starts by accident in a folder it would fill.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", kProgram, PRINTSIM_VERSION);
    return 0;
  }
  if (argc > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Without standard output the transcript, the point of a run, is lost.
  if (!outputOpen) {
    platform::ReportClosedStandardOutput();
    return 1;
  }
  const int status = RunTests();
  // Print threads finish their files before the process's state goes away.
  DrainPrintThreads();
  platform::FlushOutput();
  return platform::RunFailed() ? 1 : status;
}

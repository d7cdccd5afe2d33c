// printsim: runs the print service's own test suites, one report line a case.
#include <cstdio>

#include "run/program.h"
#include "run/run.h"
#include "runner/print_suites.h"
#include "runner/run_tests.h"
#include "service/print_request.h"

namespace {

// Turns the command line into run options, starts the run under them, runs the suites once and
// ends with an exit status. Argument reading is handed to BeginProgram as a callback, and its
// result decides whether the process stops before any suite runs. After that the order is fixed:
// start, suites, drain of the print threads, end.
constexpr char kProgram[] = "printsim";
constexpr char kUsage[] =
    "사용법: printsim [--virtual-time [--seed N]] [--trace 파일] [--timeline 파일.svg]\n"
    "                [-h|--help] [--version]\n"
    "프린터 서비스의 단위 테스트를 실행하고 테스트마다 결과를 한 줄씩 출력합니다.\n"
    "현재 폴더의 abc.txt 를 인쇄하여 출력 파일(YYYYMMDDhhmmss.txt)을 현재 폴더에 "
    "만듭니다. 입력 파일만 있는 폴더에서 실행하세요.\n"
    "\n"
    "  --virtual-time  가상 시간으로 실행합니다: 시계는 지금 시각에서 시작하여 모든\n"
    "                  스레드가 기다릴 때에만 가장 이른 시한으로 건너뛰므로, 20초 걸리는\n"
    "                  실행이 눈 깜짝할 새에 끝납니다. 스레드는 한 번에 하나씩 돕니다.\n"
    "  --seed N        어느 스레드가 다음에 돌지 고르는 씨앗 (기본 1). 같은 씨앗은 같은\n"
    "                  순서, 같은 출력을 냅니다 (이름과 찍은 시각의 시작만 다름).\n"
    "  --trace 파일    실행을 Trace Event 형식 JSON 으로 씁니다 (Perfetto, speedscope).\n"
    "  --timeline 파일.svg  실행을 한 장의 SVG 그림으로 그립니다: 스레드의 띠 (때가 겹치지\n"
    "                  않는 스레드들은 한 띠를 나눠 씀), 대기열, 종이와 잉크.\n"
    "                  둘 다 실행이 끝날 때, 끊기거나 교착 상태로 끝날 때에도 씁니다.\n"
    "\n"
    "끝낸 상태: 0 실행을 마침, 1 입력 파일을 읽지 못함, 출력 파일이나 표준 출력에 쓰지\n"
    "못함, 또는 인쇄 스레드를 시작하지 못해 요청을 잃음 (표준 오류에 까닭을 씀), 2 잘못된\n"
    "인수, 3 가상 시간에서 교착 상태 (표준 오류에 스레드마다 기다리는 것을 씀).\n";

constexpr char kBadArgument[] = "printsim: 알 수 없는 인수입니다: %s\n";

void PrintUsage(std::FILE* stream) { std::fputs(kUsage, stream); }

run::Asked ReadArguments(int argc, char** argv, run::Options& options) {
  // Looked for before any option is read, so an answer other than kRun leaves `options` untouched.
  const run::Asked info = run::FindInfoAsked(argc, argv);
  if (info != run::Asked::kRun) return info;
  for (int i = 1; i < argc; ++i) {
    // The `continue` below belongs to the for loop, not the switch; both other results end the
    // reading at the first bad argument.
    switch (run::ReadOption(argc, argv, i, options)) {
      case run::OptionRead::kTaken:
        continue;
      case run::OptionRead::kWrong:
        return run::Asked::kWrong;
      case run::OptionRead::kNotOurs:
        std::fprintf(stderr, kBadArgument, argv[i]);
        PrintUsage(stderr);
        return run::Asked::kWrong;
    }
  }
  // Checked once the whole line has been read, against the input names the print suites use.
  return run::CheckOptions(options, PrintSuiteFiles()) ? run::Asked::kRun : run::Asked::kWrong;
}

}  // namespace

int main(int argc, char** argv) {
  run::Options options;
  const int refused =
      run::BeginProgram({kProgram, PrintUsage, [&] { return ReadArguments(argc, argv, options); }});
  // Zero is itself an exit status, so only a negative value lets the run go on.
  if (refused >= 0) return refused;
  if (!run::Start(kProgram, "runner", options)) return 1;
  // The status is held while print threads may still run: the drain waits up to 5 s, then raises
  // the stop and waits up to 10 s more.
  const int status = RunTests();
  // Print threads finish their files before the process's state goes away.
  DrainPrintThreads();
  return run::EndProgram(status);
}

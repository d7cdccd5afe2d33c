#include "console/texts.h"

namespace console_texts {

const char kUsage[] =
    "사용법: printsim-console [--help]\n"
    "프린터 서비스를 직접 조작합니다: 표준 입력에서 명령을 한 줄에 하나씩 읽습니다.\n"
    "인쇄하는 파일은 현재 폴더에서 읽고, 출력 파일(YYYYMMDDhhmmss.txt)은 현재 폴더에 "
    "만듭니다.\n";
const char kGreeting[] = "printsim 프린터 콘솔입니다. 명령어는 help 로 볼 수 있습니다.\n";
const char kPrompt[] = "프린터> ";
const char kHelp[] =
    "print 사용자 파일        파일을 인쇄합니다 (요청마다 2초 기다립니다)\n"
    "stop                     인쇄 중인 문서를 멈추고 대기열을 비웁니다\n"
    "cancel                   요청을 취소합니다\n"
    "status                   인쇄 상태, 종이와 잉크, 대기열, 인쇄 중인 쪽을 봅니다\n"
    "help                     이 도움말을 봅니다\n"
    "Admin Show UserList      등록된 사용자를 봅니다\n"
    "Admin Reg 아이디         사용자를 등록합니다\n"
    "Admin Del 아이디         사용자를 지웁니다\n"
    "Admin A4 양              종이를 충전합니다\n"
    "Admin ink 양             잉크를 충전합니다\n"
    "5                        콘솔을 끝냅니다 (입력이 끝나도 끝납니다)\n";
const char kPrintUsage[] = "사용법: print 사용자 파일\n";
const char kLineTooLong[] = "입력이 너무 깁니다: 한 줄은 %d바이트까지입니다\n";
const char kLevels[] = "종이: %f장, 잉크: %f\n";
const char kQueueEmpty[] = "대기열: 비어 있음\n";
const char kQueueHeader[] = "대기열: %d건\n";
const char kQueueEntry[] = "  %d. %s %s\n";
const char kJobProgress[] = "인쇄 중: %s (%lld쪽 중 %lld쪽)\n";

}  // namespace console_texts

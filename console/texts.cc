/*
 * Holds the console's wording as constant character arrays, some plain text and some printf
 * formats whose arguments must match the conversions in order and type. The header's extern
 * declarations give these const arrays external linkage, which namespace-scope constants lack by
 * default in C++. The usage and help come in pieces to be shown in sequence. Limits and defaults
 * quoted in them are literal text, so a changed value has to be edited here as well.
 */
#include "console/texts.h"

namespace console_texts {

// Ends with a blank line so that the commands' help can follow directly; kUsageEnd opens with
// another one to close that list.
const char kUsage[] =
    "사용법: printsim-console [--paper 장수] [--ink 양] [--virtual-time [--seed N]]\n"
    "                        [--trace 파일] [--timeline 파일.svg] [-h|--help] [--version]\n"
    "프린터 서비스를 직접 조작합니다: 표준 입력에서 명령을 한 줄에 하나씩 읽습니다.\n"
    "인쇄하는 파일은 현재 폴더에서 읽고, 출력 파일(YYYYMMDDhhmmss.txt)은 현재 폴더에 "
    "만듭니다.\n"
    "입력이 끝나면 (또는 5) 받아들인 인쇄가 모두 끝날 때까지 기다립니다.\n"
    "\n"
    "  --paper 장수   처음 종이 양 (기본 100)\n"
    "  --ink 양       처음 잉크 양 (기본 300000)\n"
    "충전은 종이 100장, 잉크 3000까지만 됩니다. 기본값으로 시작하면 잉크가 이미 3000을\n"
    "넘어 모든 충전이 거절됩니다. 충전하려면 --paper 와 --ink 로 적게 시작하세요.\n"
    "  --virtual-time 가상 시간으로 실행합니다: 기다림(요청마다 2초, 쪽마다 1초, 충전)이\n"
    "                 실제 시간을 들이지 않고, 스레드는 한 번에 하나씩 돕니다. 입력 줄을\n"
    "                 기다리는 동안 가상 시계는 멈춰 있고 인쇄도 멈춥니다: 파이프로 명령을\n"
    "                 주면 실제 시간과 같은 출력이 곧바로 나옵니다.\n"
    "  --seed N       어느 스레드가 다음에 돌지 고르는 씨앗 (기본 1)\n"
    "  --trace 파일   세션을 Trace Event 형식 JSON 으로 씁니다 (Perfetto, speedscope)\n"
    "  --timeline 파일.svg  세션을 한 장의 SVG 그림으로 그립니다: 스레드의 띠 (때가\n"
    "                 겹치지 않는 스레드들은 한 띠를 나눠 씀), 대기열, 종이와 잉크\n"
    "                 둘 다 끝날 때, Ctrl-C 로 끊길 때에도 씁니다.\n"
    "\n";
const char kUsageEnd[] =
    "\n"
    "끝낸 상태: 0 받아들인 인쇄를 모두 마침, 1 표준 입력이나 입력 파일을 읽지 못함, 출력\n"
    "파일이나 표준 출력에 쓰지 못함, 또는 인쇄 스레드를 시작하지 못해 요청을 잃음 (표준\n"
    "오류에 까닭을 씀), 2 잘못된 인수, 3 가상 시간에서 교착 상태. Ctrl-C 로 끝내면\n"
    "인쇄 중인 문서는 다 찍은 쪽까지 남습니다.\n";
const char kBadOption[] = "printsim-console: 알 수 없는 인수입니다: %s\n";
// A fragment with no newline, unlike kBadOption above it: the code that shows it has to end the
// line.
const char kTakesAmount[] = "0 이상 1000000000000000 이하의 십진수를 주세요 (50, 12.5)";
const char kGreeting[] = "printsim 프린터 콘솔입니다. 명령어는 help 로 볼 수 있습니다.\n";
const char kPrompt[] = "프린터> ";
// The 255 is fixed text here, while kLineTooLong receives its limit as an argument; the two must
// be kept equal by hand.
const char kHelpHead[] = "명령은 한 줄에 하나, 한 줄은 255바이트까지입니다.\n";
// Explanations begin after 25 display columns, a Hangul syllable counting as two: "print 사용자 파일"
// fills 17 and gets 8 spaces, "stop" fills 4 and gets 21.
const char kHelpPrint[] =
    "print 사용자 파일        파일을 인쇄합니다 (요청마다 2초 기다립니다). 파일은 사용자\n"
    "                         뒤의 나머지 전부로, 공백이 있어도 되고 읽을 수 있는 어떤\n"
    "                         경로든 (현재 폴더에서) 됩니다\n";
const char kHelpStop[] = "stop                     인쇄 중인 문서를 멈추고 대기열을 비웁니다\n";
const char kHelpCancel[] =
    "cancel                   취소 요청: \"취소\"라고 답할 뿐 아무것도 바꾸지 않습니다\n";
const char kHelpStatus[] =
    "status                   인쇄 상태, 종이와 잉크, 대기열, 인쇄 중인 쪽을 봅니다\n";
const char kHelpHelp[] = "help                     이 도움말을 봅니다\n";
const char kHelpAdmin[] =
    "Admin Show UserList      등록된 사용자를 봅니다\n"
    "Admin Reg 아이디         사용자를 등록합니다 (아이디는 9바이트까지)\n"
    "Admin Del 아이디         사용자를 지웁니다\n"
    "Admin A4 양              종이를 충전합니다 (양은 4자리까지)\n"
    "Admin ink 양             잉크를 충전합니다 (양은 4자리까지)\n"
    "5                        콘솔을 끝냅니다 (입력이 끝나도 끝납니다)\n"
    "관리자 명령은 19바이트까지입니다.\n";
const char kPrintUsage[] = "사용법: print 사용자 파일\n";
const char kEmptyId[] = "아이디가 비어 있습니다: Admin Reg 아이디\n";
const char kLineTooLong[] = "입력이 너무 깁니다: 한 줄은 %d바이트까지입니다\n";
const char kRechargeProgress[] = "충전 중: 종이 %d/%d장, 잉크 %d/%d, 남은 시간 %d초";
const char kLineHasNul[] = "입력에 NUL 바이트가 있어 실행하지 않습니다\n";
// Both values are doubles, shown with six decimals: 12.5 sheets read as 12.500000장.
const char kLevels[] = "종이: %f장, 잉크: %f\n";
const char kQueueEmpty[] = "대기열: 비어 있음\n";
const char kQueueHeader[] = "대기열: %d건\n";
const char kQueueEntry[] = "  %d. %s %s\n";
// The total comes before the current page, as Korean word order wants: page 3 of 10 is passed as
// 10, then 3.
const char kJobProgress[] = "인쇄 중: %s (%lld쪽 중 %lld쪽)\n";
const char kWaiting[] = "printsim-console: 받아들인 인쇄가 끝나기를 기다립니다 (Ctrl-C 로 멈춤)\n";

}  // namespace console_texts

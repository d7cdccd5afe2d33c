#include "service/admin.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/standard_output.h"
#include "service/events.h"
#include "service/recharge.h"
#include "service/registry.h"

using platform::PlainOutput;

const char kShowCommand[] = "Admin Show UserList";
const char kDeletePrefix[] = "Admin Del ";
const char kRegisterPrefix[] = "Admin Reg ";
const char kPaperPrefix[] = "Admin A4 ";
const char kInkPrefix[] = "Admin ink ";

namespace {

constexpr char kCommandTooLongMessage[] = "입력을 다시 해주세요\n";
constexpr char kLengthLimitMessage[] = "id는 최대 9글자 // 명령어는 최대 19글자 입니다\n";
constexpr char kAmountTooLongMessage[] = "충전양은 4자리 이내로 입력하세요\n";
constexpr char kUnknownCommandMessage[] = "다시 입력하세요\n";

constexpr char kQuitCommand[] = "5";
constexpr size_t kMaxPaperCommandLength = 13;  // bytes: an amount of at most 4
constexpr size_t kMaxInkCommandLength = 14;

// What follows a prefix command's prefix.
struct Operand {
  const char* text;
  // The whole command's length, not the operand's: an amount's limit is a
  // limit on the command that carries it.
  size_t wholeCommandLength;
};

void DeleteCommand(Operand id, UserEntries& list, SupplyTarget, int& count) {
  DeleteUser(list, id.text, count);
}

void RegisterCommand(Operand id, UserEntries& list, SupplyTarget, int& count) {
  RegisterUser(list, id.text, count);
}

// An amount is at most 4 bytes; a longer one would not fit the request.
bool AmountFits(Operand amount, size_t maxCommandLength) {
  if (amount.wholeCommandLength <= maxCommandLength) return true;
  PlainOutput("%s", kAmountTooLongMessage);
  return false;
}

void PaperCommand(Operand amount, UserEntries&, SupplyTarget target, int&) {
  if (!AmountFits(amount, kMaxPaperCommandLength)) return;
  Supply refill{ParseAmount(amount.text), 0};
  Refill(target, refill);
}

void InkCommand(Operand amount, UserEntries&, SupplyTarget target, int&) {
  if (!AmountFits(amount, kMaxInkCommandLength)) return;
  Supply refill{0, ParseAmount(amount.text)};
  Refill(target, refill);
}

struct PrefixRule {
  const char* prefix;  // compared byte for byte, trailing space included
  void (*run)(Operand operand, UserEntries& list, SupplyTarget target, int& count);
};

// In the order they are tried.
const PrefixRule kPrefixRules[] = {
    {kDeletePrefix, DeleteCommand},
    {kRegisterPrefix, RegisterCommand},
    {kPaperPrefix, PaperCommand},
    {kInkPrefix, InkCommand},
};

size_t SkipDigits(const char* text, size_t at) {
  while (std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

double ParseAmount(const char* text) {
  // Only plain decimal numbers: strtod alone would also take hexadecimal,
  // "inf" and "nan".
  size_t start = 0;
  while (std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  size_t at = start;
  if (text[at] == '+' || text[at] == '-') ++at;
  const size_t integerEnd = SkipDigits(text, at);
  size_t end = integerEnd;
  bool digits = integerEnd > at;
  if (text[end] == '.') {
    const size_t fractionEnd = SkipDigits(text, end + 1);
    digits = digits || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!digits) return 0;
  if (text[end] == 'e' || text[end] == 'E') {
    size_t exponent = end + 1;
    if (text[exponent] == '+' || text[exponent] == '-') ++exponent;
    const size_t exponentEnd = SkipDigits(text, exponent);
    if (exponentEnd > exponent) end = exponentEnd;
  }
  const std::string number(text + start, end - start);
  return std::strtod(number.c_str(), nullptr);
}

int AdminCommand(const char* command, UserEntries& list, SupplyTarget target, int& count) {
  if (ServiceWatcher* watcher = Watcher()) watcher->AdminCommandRun(command);
  const size_t length = std::strlen(command);
  if (length > kMaxCommandLength) {
    PlainOutput("%s", kCommandTooLongMessage);
    PlainOutput("%s", kLengthLimitMessage);
    return 1;
  }
  if (std::strcmp(command, kShowCommand) == 0) {
    ShowUserList(list, count);
    return 1;
  }
  for (const PrefixRule& rule : kPrefixRules) {
    if (!StartsWith(command, rule.prefix)) continue;
    // The length check above keeps an id within 9 bytes.
    rule.run(Operand{command + std::strlen(rule.prefix), length}, list, target, count);
    return 1;
  }
  if (std::strcmp(command, kQuitCommand) == 0) return 0;
  PlainOutput("%s", kUnknownCommandMessage);
  return 1;
}

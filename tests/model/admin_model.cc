/*
 * Works out the answer to one administrator command from its text and the model alone. AnswerAdmin
 * tells commands apart by how they begin, edits the user list in place, and hands a recharge to
 * Refill, which asks RefillStarts before it moves the levels and the clock. RefillStarts and
 * RefillLevels also serve a caller that runs a recharge step by step, with RefillAsked to read its
 * amounts.
 */
#include "tests/model/admin_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Formatted(const char* format, double value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A recharge's amount: leading white space, a sign, digits with a fraction,
// an exponent; the longest such start of the text, or 0 when it has none.
double Amount(const std::string& text) {
  std::size_t at = 0;
  // strchr also finds the NUL that ends its list, so a NUL in the text must be ruled out by itself
  // or it would count as white space.
  while (at < text.size() && std::strchr(" \t\n\v\f\r", text[at]) != nullptr && text[at] != '\0') {
    ++at;
  }
  const std::size_t start = at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  auto digitsFrom = [&text](std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end;
  };
  std::size_t end = digitsFrom(at);
  bool any = end > at;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction = digitsFrom(end + 1);
    any = any || fraction > end + 1;
    end = fraction;
  }
  if (!any) return 0;
  // The exponent counts only with a digit in it: "1e+" reads as 1.
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponentEnd = digitsFrom(exponent);
    if (exponentEnd > exponent) end = exponentEnd;
  }
  // strtod sees only the span chosen above, so the other forms it knows stay out: "0x10" stops at
  // the x and gives 0.
  return std::strtod(text.substr(start, end - start).c_str(), nullptr);
}

// Both bounds are open, which leaves exactly the range of a 32-bit int; a NaN or an infinity fails
// as well.
bool Whole(double amount) {
  return amount > -2147483649.0 && amount < 2147483648.0 && amount == std::trunc(amount);
}

std::string DateLine(std::time_t when) {
  std::tm t{};
#if defined(_WIN32)
  gmtime_s(&t, &when);
#else
  gmtime_r(&when, &t);
#endif
  char text[128];
  std::snprintf(text, sizeof text, "%d년 %d월 %d일 %d시 %d분 %d초\n", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// The milliseconds `count` takes in steps of `step`: a second a full step,
// the rest its share of one.
long long StepsMs(long long count, long long step) {
  // 25 sheets in steps of 10 take 2 * 1000 + 5 * 1000 / 10 = 2500 ms; multiplying before dividing
  // keeps the share of a short step.
  return count / step * 1000 + count % step * 1000 / step;
}

std::string Refill(AdminModel& model, double paper, double ink, std::time_t start) {
  std::string text;
  if (!RefillStarts(paper, ink, model.paper, model.ink, text)) return text;
  text += DateLine(start + model.clockMs / 1000);
  model.paper += paper;
  model.ink += ink;
  // The end line below needs the clock already moved: 2500 ms from a clock at 0 is told as 2
  // seconds after the start.
  model.clockMs +=
      StepsMs(static_cast<long long>(paper), 10) + StepsMs(static_cast<long long>(ink), 100);
  text += "충전 종료 시간\n" + DateLine(start + model.clockMs / 1000);
  return text + RefillLevels(model.paper, model.ink);
}

bool Begins(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool RefillStarts(double paper, double ink, double levelPaper, double levelInk, std::string& text) {
  if (paper < 0 || ink < 0 || !Whole(paper) || !Whole(ink)) {
    text = "충전양이 잘못되었습니다\n";
    return false;
  }
  // A level may reach its limit but not pass it: at 40 sheets, 60 more are let through and 61 are
  // not.
  if (levelPaper + paper > 100 || levelInk + ink > 3000) {
    text = "*******충전 가능양을 초과했습니다*******\n" +
           Formatted("종이 충전 가능 양 : %f\n", 100 - levelPaper) +
           Formatted("잉크 충전 가능 양 : %f\n", 3000 - levelInk) +
           "****************************************\n";
    return false;
  }
  // Comparisons with a NaN are false, so a NaN level gets past the test above and is caught only
  // by this negated one.
  if (!(levelPaper + paper <= 100 && levelInk + ink <= 3000)) {
    text = "잘못 입력하셨습니다\n";
    return false;
  }
  text = "충전 시작 시간\n";
  return true;
}

std::string RefillLevels(double paper, double ink) {
  return Formatted("현재 종이 양 : %f\n", paper) + Formatted("현재 잉크 양 : %f\n", ink);
}

bool RefillAsked(const std::string& whole, double& paper, double& ink) {
  const std::string command = whole.substr(0, whole.find('\0'));
  // Set before any return, so both amounts are 0 also when the answer is false.
  paper = 0;
  ink = 0;
  if (command.size() >= 20) return false;
  // The start is 9 characters, so a length under 14 leaves at most 4 for the amount.
  if (Begins(command, "Admin A4 ") && command.size() < 14) {
    paper = Amount(command.substr(9));
    return true;
  }
  if (Begins(command, "Admin ink ") && command.size() < 15) {
    ink = Amount(command.substr(10));
    return true;
  }
  return false;
}

AdminAnswer AnswerAdmin(const std::string& whole, AdminModel& model, std::time_t start) {
  const std::string command = whole.substr(0, whole.find('\0'));
  AdminAnswer answer;
  std::vector<std::string>& users = model.users;
  // Tested before any start is matched: the 10 characters of "Admin Reg " leave at most 9 for the
  // id.
  if (command.size() >= 20) {
    answer.text = "입력을 다시 해주세요\nid는 최대 9글자 // 명령어는 최대 19글자 입니다\n";
  } else if (command == "Admin Show UserList") {
    answer.text = "-UserList-\n";
    if (users.empty()) answer.text += "등록 유저가 없습니다\n";
    for (const std::string& user : users) answer.text += user + "\n";
  } else if (Begins(command, "Admin Del ")) {
    const std::string id = command.substr(10);
    bool found = false;
    for (const std::string& user : users) found = found || user == id;
    if (!found) {
      answer.text = "등록된 유저가 아닙니다\n";
    } else {
      // The walk goes on past a removal: the entry moved into its place is
      // not looked at again.
      for (std::size_t j = 0; j < users.size(); ++j) {
        if (users[j] != id) continue;
        answer.text += "유저 " + id + " 를 지웠습니다\n";
        users.erase(users.begin() + static_cast<long>(j));
      }
    }
  } else if (Begins(command, "Admin Reg ")) {
    const std::string id = command.substr(10);
    bool found = false;
    for (const std::string& user : users) {
      if (user != id) continue;
      answer.text += "이미 등록된 id 입니다\n";
      found = true;
    }
    // A full list refuses only new names; one already there has had its answer above.
    if (!found && users.size() >= 100) {
      answer.text = "더 이상 유저를 등록할 수 없습니다 (최대 100명)\n";
    } else if (!found) {
      answer.text = "유저 " + id + "를 등록했습니다\n";
      users.push_back(id);
    }
  } else if (Begins(command, "Admin A4 ")) {
    answer.text = command.size() >= 14 ? "충전양은 4자리 이내로 입력하세요\n"
                                       : Refill(model, Amount(command.substr(9)), 0, start);
  } else if (Begins(command, "Admin ink ")) {
    answer.text = command.size() >= 15 ? "충전양은 4자리 이내로 입력하세요\n"
                                       : Refill(model, 0, Amount(command.substr(10)), start);
  } else if (command == "5") {
    answer.result = 0;
  } else {
    answer.text = "다시 입력하세요\n";
  }
  return answer;
}

// The administrator's commands written a second time, from the service's
// rules and as plainly as they go, sharing no code with service/: given one
// command, the registry and a supply, what the console must show, what the
// call returns, and the registry and supply after it. A check holds the
// service to it answer by answer.
#pragma once

#include <ctime>
#include <string>
#include <vector>

struct AdminModel {
  std::vector<std::string> users;  // the registered names, in order
  double paper = 0;
  double ink = 0;
  long long clockMs = 0;  // how far the fake clock has gone since `start`
};

struct AdminAnswer {
  int result = 1;    // 0 for "5", else 1
  std::string text;  // every byte the console shows
};

/// The amounts `command` asks a recharge of, for a paper or an ink command
/// that reaches the recharge (short enough for its amount); false for any
/// other command, which answers whole at once.
bool RefillAsked(const std::string& command, double& paper, double& ink);
/// What a recharge of `paper` and `ink` says before its first step, from
/// levels `levelPaper` and `levelInk`: its refusal (false), or its start line
/// (true), the date line after it left to the caller.
bool RefillStarts(double paper, double ink, double levelPaper, double levelInk, std::string& text);
/// The two lines that end a recharge: the levels it left.
std::string RefillLevels(double paper, double ink);

/// The answer to `command` (read up to a NUL, as the service reads it),
/// with `model` changed as the command changes the service; the clock
/// starts at `start` and tells local time as UTC.
AdminAnswer AnswerAdmin(const std::string& command, AdminModel& model, std::time_t start);

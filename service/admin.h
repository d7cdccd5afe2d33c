// The administrator command interpreter: one command string becomes a
// registry operation or a recharge. The rules are tried in a fixed order and
// the first that applies decides.
#pragma once

#include "service/recharge.h"
#include "service/state.h"

constexpr int kMaxCommandLength = 19;  // bytes; 20 and more are refused

/// Runs `command` against the registry (`list`, `count`) and the supply of
/// `target`. Returns 0 for the command "5" and 1 for every other input.
int AdminCommand(const char* command, UserEntries& list, SupplyTarget target, int& count);

/// True when `text` begins with `prefix`, byte for byte.
bool StartsWith(const char* text, const char* prefix);

/// The leading decimal number of `text`: white space skipped, an optional
/// sign, digits with an optional fraction and exponent. No number gives 0.
double ParseAmount(const char* text);

// The command keywords, compared byte for byte (prefixes with their trailing space).
extern const char kShowCommand[];
extern const char kDeletePrefix[];
extern const char kRegisterPrefix[];
extern const char kPaperPrefix[];
extern const char kInkPrefix[];

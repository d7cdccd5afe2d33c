// Probes: silent mirrors of service operations that answer with a Verdict, so
// the runner can report on the registry, command and recharge logic. They work
// on the registry passed to them, which the suites point at their own texts.
#pragma once

#include "runner/report.h"
#include "service/state.h"

/// 'T' when `command` is one that AdminCommand handles by one of its length,
/// show, delete, register, paper or ink rules.
Verdict TestCommand(const char* command, const UserEntries& list, const Supply& supply, int count);

/// 'T' when all 100 entries refer to strings that read back unchanged.
Verdict TestUserList(const UserEntries& list);

/// Removes the entries equal to `id` by moving references down; 'T' when
/// `id` was present and none is left.
Verdict TestDelete(UserEntries& list, const char* id, int& count);

/// Appends a reference to `id` itself; 'T' when it was absent and is found
/// after. 'F' on a full registry, which is left unchanged.
Verdict TestRegister(UserEntries& list, char* id, int& count);

/// Recharges `supply` by `refill` with Refill's checks and pacing, silently;
/// prints the measured seconds and answers 'T' when they match the expected
/// time and the levels match the request. `refill` is left as it was.
Verdict TestRefill(Supply& supply, const Supply& refill);

// Paper and ink recharge: the checks on a request, the paced rise of the
// levels (10 sheets or 100 ink units a second) and Refill, which does both
// with its console messages and date lines.
#pragma once

#include "service/state.h"

constexpr double kPaperCeiling = 100;  // sheets a recharge may fill up to
constexpr double kInkCeiling = 3000;   // ink units a recharge may fill up to

/// Whose levels a recharge reads and raises: the printer's own, under the
/// service lock, or a record that belongs to the caller alone (a probe's, a
/// test's).
struct SupplyTarget {
  static SupplyTarget Printer() { return SupplyTarget{nullptr}; }
  static SupplyTarget Record(Supply& record) { return SupplyTarget{&record}; }

  Supply* record;  // the caller's record; null for the printer's own
};

enum class RefillCheck {
  kAccepted,
  kWrongAmount,  // negative or not a whole number of the signed 32-bit range
  kExceeded,     // would pass a ceiling
  kWrongInput,   // a supply level is not a number
};

/// True when `amount` is a whole number that a signed 32-bit integer holds.
/// NaN, infinities and values beyond that range count as fractional.
bool IsWholeAmount(double amount);

/// Judges `refill` against `supply` without changing either.
RefillCheck CheckRefill(const Supply& supply, const Supply& refill);

/// Raises `target` by an accepted `refill` in paced steps: paper 10 sheets per
/// 1000 ms and the rest at 100 ms a sheet, then ink 100 units per 1000 ms and
/// the rest at 10 ms a unit.
void RaiseSupply(SupplyTarget target, const Supply& refill);

/// How far a paced recharge has come: what it added of what it adds, and
/// the time it has still to go; `done` once it ended.
struct RechargeProgress {
  Supply added;
  Supply wanted;
  int msLeft = 0;
  bool done = false;
};

/// Has `show` told of each step of a recharge of the printer's own levels
/// as it starts, and of its end, on the recharging thread; null for none.
void ShowRechargeProgress(void (*show)(const RechargeProgress& progress));

/// Recharges `target` by `refill`, printing the outcome; clears `refill`.
void Refill(SupplyTarget target, Supply& refill);

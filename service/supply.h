// The supply as a value, apart from the state that holds it: what a
// watcher of the service is told.
#pragma once

/// Paper in sheets and ink in units; a level or a recharge request.
struct Supply {
  double paper;
  double ink;
};

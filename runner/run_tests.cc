/*
 * Runs the print suites before the probe suites, all on one registry whose row storage lives in
 * this function's RunnerData.
 */
#include "runner/run_tests.h"

#include "runner/print_suites.h"
#include "runner/probe_suites.h"

int RunTests() {
  RunnerData data;
  SetUpRegistry(data);

  PrintControlUnitTest();
  StopUnitTest();
  PrintUnitTest();

  data.sample3 = Supply{0, 0};
  data.refill = Supply{0, 0};
  data.id[0] = '\0';

  CommandSuite(data);
  ListSuite(data);
  DeleteSuite(data);
  RegisterSuite(data);
  RefillSuite(data);
  return 0;
}

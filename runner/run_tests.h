// The runner's entry: completes the service's set-up with the registry
// storage, runs the suites in their fixed order and returns 0.
#pragma once

int RunTests();

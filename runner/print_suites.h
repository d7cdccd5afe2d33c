// The print-path suites: scripted requests through Print that start real
// print threads, queue jobs and write output files while the runner goes on.
#pragma once

#include <string>
#include <vector>

/// The four condition flags of the stop and print suites; each 'F' at start.
extern char cond[4];

void PrintControlUnitTest();  // suite 2.2
void StopUnitTest();          // suite 2.7
void PrintUnitTest();         // suite 2.8

/// Every file name the suites hand to Print: the inputs a run may read.
std::vector<std::string> PrintSuiteFiles();

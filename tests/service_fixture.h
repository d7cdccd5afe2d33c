// A fresh service for each test: start values, a registry of its own rows,
// simulated time, captured console output and an empty working folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "service/state.h"
#include "tests/support/fake_env.h"
#include "tests/support/registry_rows.h"
#include "tests/support/scratch_folder.h"

// The fake clock's start, as a page stamp and as the first output file name.
constexpr char kStamp0[] = "2026-03-04 05:06:07\n";
constexpr char kStamp1[] = "2026-03-04 05:06:08\n";
constexpr char kFirstOutput[] = "20260304050607.txt";

/// Queues the jobs for userA and runs the worker on this thread, as a print
/// thread would, capturing only what the worker prints. Not a member: UBSan
/// could not check a test object's type while a test runs out of
/// descriptors.
void PrintQueued(const std::vector<std::string>& files);

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Registers exactly `names`, in rows of the fixture's own storage.
  void SetUsers(const std::vector<std::string>& names);
  /// The first userCount registered names.
  std::vector<std::string> Users() const;

  /// The console text written so far.
  std::string Console() const;

  /// Writes `content` byte for byte to `name` in the working folder.
  void WriteFile(const std::string& name, const std::string& content) const;
  /// The text of `name` in the working folder, read in the platform's text
  /// mode, as the printer writes it (on Windows a CRLF reads as a newline).
  std::string ReadFile(const std::string& name) const;
  /// Names of the files in the working folder, sorted, except those written
  /// by WriteFile.
  std::vector<std::string> OutputFiles() const;

  /// Runs this test's threads, and the print threads it starts, one at a
  /// time in virtual time from FakeEnv::kStart, in the order `seed` chooses.
  /// Until the end of the test.
  void RunThreadsInVirtualTime(std::uint64_t seed = 1);
  /// Ends the threads' virtual time before the test does; the fake clock is
  /// the test's again.
  void StopThreadsInVirtualTime();

  void SetSupply(double paper, double ink);
  Supply CurrentSupply();

  ScopedFakeEnv env;
  RegistryStorage rows = {};
  std::filesystem::path folder;  // the working folder, entered for the test

 private:
  std::unique_ptr<ScratchFolder> scratch_;
  mutable std::vector<std::string> inputs_;
};

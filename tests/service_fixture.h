// A fresh service for each test: start values, a registry of its own rows,
// simulated time, captured console output and an empty working folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service/state.h"
#include "tests/fake_env.h"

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

  /// Writes `content` to `name` in the working folder.
  void WriteFile(const std::string& name, const std::string& content) const;
  /// The bytes of `name` in the working folder.
  std::string ReadFile(const std::string& name) const;
  /// Names of the files in the working folder, sorted, except those written
  /// by WriteFile.
  std::vector<std::string> OutputFiles() const;

  void SetSupply(double paper, double ink);
  Supply CurrentSupply();

  ScopedFakeEnv env;
  char rows[kMaxUsers][kUserNameSize] = {};
  std::filesystem::path folder;

 private:
  std::filesystem::path previousFolder_;
  mutable std::vector<std::string> inputs_;
};

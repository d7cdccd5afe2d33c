// Running one of the programs as a process, for the tests that only a
// process shows: through the shell, so that a test can rearrange its
// standard streams. POSIX only.
#pragma once

#include <filesystem>
#include <string>

struct ProgramRun {
  std::string output;  // what the shell's standard output received
  int status = -1;     // the exit status, or -1 when the program did not exit
};

/// Runs `program` with `arguments` in `folder`, its standard input taken
/// from `input` (a file name relative to the folder, or /dev/null), then
/// `redirects` (shell redirections).
ProgramRun RunProgramIn(const std::filesystem::path& folder, const std::string& program,
                        const std::string& arguments, const std::string& input,
                        const std::string& redirects = "");

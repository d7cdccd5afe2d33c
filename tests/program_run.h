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

/// Redirections that close the descriptors above standard error that the
/// test process may pass on, so that a descriptor limit counts only the
/// program's own.
constexpr char kCloseInherited[] = "3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-";

/// True when a program under a descriptor limit can run as it would: the
/// sanitizers' runtime needs descriptors of its own.
#if defined(PRINTSIM_SANITIZED)
constexpr bool kDescriptorLimitsHold = false;
#else
constexpr bool kDescriptorLimitsHold = true;
#endif
/// The same for a limit on threads, or a user who may not read the
/// process's own /proc entries: the leak checker then cannot run.
constexpr bool kProcessLimitsHold = kDescriptorLimitsHold;

/// Runs `program` with `arguments` in `folder`, its standard input taken
/// from `input` (a file name relative to the folder, or /dev/null), then
/// `redirects` (shell redirections).
ProgramRun RunProgramIn(const std::filesystem::path& folder, const std::string& program,
                        const std::string& arguments, const std::string& input,
                        const std::string& redirects = "");

/// The words that run a command as an unprivileged user (setpriv, as
/// nobody) when the tests run as root: a limit on threads and the file
/// modes hold only for such a user. Empty when the tests are not root, or
/// when no way to drop root is at hand.
std::string UnprivilegedCommand();

/*
 * Builds one shell command line, runs it through popen and gathers the output until the pipe
 * closes, then takes the exit status from pclose.
 */
#include "tests/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

ProgramRun RunProgramIn(const std::filesystem::path& folder, const std::string& program,
                        const std::string& arguments, const std::string& input,
                        const std::string& redirects) {
  // exec puts the program in the shell's place, so a signal that ends it shows in the status below
  // and leaves -1. The single quotes hold only for paths without a single quote of their own.
  const std::string command = "cd '" + folder.string() + "' && exec '" + program + "' " +
                              arguments + " <'" + input + "' " + redirects;
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, got);
  }
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

std::string UnprivilegedCommand() {
  if (geteuid() != 0) return "";
  if (std::system("setpriv --help >/dev/null 2>&1") != 0) return "";
  return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

// Runs a program in a folder and reports its wall time, CPU time (user plus
// system, then each apart: what is the program's and what the kernel's) and
// peak resident memory, as one line of figures. Its standard
// input is /dev/null, or the file RUN_TIMER_INPUT names.
// Usage: run_timer <folder> <program> [argument...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder> <program> [argument...]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const char* input = std::getenv("RUN_TIMER_INPUT");
    const int in = open(input != nullptr ? input : "/dev/null", O_RDONLY);
    const int null = open("/dev/null", O_RDWR);
    if (chdir(argv[1]) != 0 || null < 0 || in < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 2;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  const double user = seconds(usage.ru_utime);
  const double system = seconds(usage.ru_stime);
  std::printf("wall %.3f s  cpu %.1f ms (user %.1f, system %.1f)  peak memory %.1f MB  exit %d\n",
              wall, (user + system) * 1000, user * 1000, system * 1000,
              static_cast<double>(usage.ru_maxrss) / 1024,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// A session of the printer console: the service set up as the runner sets
// it up, then one command per line from standard input until its end or the
// command "5".
#pragma once

#include <string>

/// Runs a session. `interactive` shows a greeting and a prompt.
void RunSession(bool interactive);

/// The commands' help, as `help` shows it and the usage lists it.
std::string SessionHelp();

// A session of the printer console: the service set up as the runner sets
// it up, then one command per line from standard input until its end or the
// command "5".
#pragma once

/// Runs a session. `interactive` shows a greeting and a prompt.
void RunSession(bool interactive);

// The program's standard output and its standard streams. Every message
// goes through PlainOutput or LineOutput, one whole call at a time even when
// print threads and the runner write together, and reaches standard output
// line by line; tests capture the text instead. Failures are said on
// standard error under the program's name.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Writes the formatted text unchanged.
void PlainOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes the formatted text, then one newline.
void LineOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes out anything standard output still buffers.
void FlushOutput();

/// Ends the line when the last text written did not end one, so that what
/// comes next starts on a line of its own.
void EndLine();

/// The name that the program's messages on standard error start with.
void SetProgramName(const char* name);

/// True once a write to standard output failed (a full disk, /dev/full, a
/// closed pipe); the first failure is reported once on standard error.
bool StandardOutputFailed();

/// Says on standard error "<program>: <subject>: <reason>" and remembers
/// that the run failed.
void ReportFailure(const std::string& subject, const std::string& reason);
/// Says on standard error "<program>: <subject>: <reason>" of something
/// the user should know that is no failure of the run.
void ReportNotice(const std::string& subject, const std::string& reason);
/// The system's text for the error number `error`.
std::string ErrorText(int error);
/// True once a failure was reported or standard output failed.
bool RunFailed();

/// Opens /dev/null on each of standard input, output and error that is
/// closed, so that no file the program opens later takes their place, and
/// makes a write to a pipe whose reader has gone a failed write instead of
/// a signal that ends the program. Call first thing in main. True when
/// standard output was open.
bool OpenClosedStandardStreams();
/// Says on standard error that standard output is not open.
void ReportClosedStandardOutput();

/// True when standard output is a terminal that can redraw a line in
/// place (not a pipe, a file or a dumb terminal).
bool ProgressLineSupported();
/// Shows `text` on a line of its own at the foot of the transcript,
/// redrawn in place by the next call; what the program prints meanwhile
/// clears it first, so the transcript stays as it would be without it.
/// While it shows, typed keys are not echoed (they still wait, in order, to
/// be read). Nothing where ProgressLineSupported is false.
void ShowProgressLine(const std::string& text);
/// Clears the line that ShowProgressLine showed, and echoes typed keys again.
void ClearProgressLine();

/// Notes the settings of the terminal on standard input, if it is one that
/// this process may set, as they are at the program's start; call first
/// thing in main.
void KeepTerminalSettings();
/// True when KeepTerminalSettings noted a terminal's settings.
bool TerminalSettingsKept();
/// Puts back the settings KeepTerminalSettings noted, however the program
/// changed them meanwhile (its echo stopped, the line editor's raw mode),
/// so that the shell gets its terminal back as it was: for every end, by
/// a signal too. Takes no lock; async-signal-safe.
void RestoreTerminalSettings();

/// Drops console input that was typed but not read. Only a terminal has such
/// input, and only a process in the terminal's foreground may drop it: a pipe
/// or file on standard input, and a terminal owned by a foreground job other
/// than this one, are left alone. Whether standard input is a terminal is
/// asked once (the program never replaces it, so the answer cannot change),
/// whether this process is in its foreground at every call (a shell's fg
/// and bg change it).
void DiscardConsoleInput();
/// Says that standard input was replaced (a test that points it at a
/// terminal of its own): DiscardConsoleInput asks again what it is.
void StandardInputReplaced();

// For testing.

/// Sends all later output to a buffer instead of standard output.
void StartOutputCapture();
/// The text captured so far.
std::string CapturedOutput();
/// Ends the capture and returns what it held.
std::string StopOutputCapture();

/// Sends later messages for standard error to a buffer instead, and forgets
/// the failures said so far: the test's run starts as a fresh program's.
void StartErrorCapture();
/// Ends that capture and returns what it held.
std::string StopErrorCapture();

/// Hands each text the captures take to `tap` too (`error`: one for
/// standard error), on the thread that writes it and under the output's
/// lock, so that a test can tell which thread said what and in which order.
/// The tap must print nothing. Null: none.
using CaptureTap = void (*)(bool error, std::string_view text);
void SetCaptureTap(CaptureTap tap);

// Each half's own.

/// Stops (true) or restarts (false) the terminal's echo of typed keys, when
/// standard input is a terminal this process may set; the keys still wait
/// to be read.
void QuietTerminalEcho(bool quiet);
/// The columns of the terminal that standard output is; 0 when unknown.
std::size_t TerminalColumns();

}  // namespace platform

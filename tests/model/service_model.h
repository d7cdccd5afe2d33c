// The whole print service written a second time, from its rules and as
// plainly as they go, sharing no code with service/ or text/: runners that
// give commands, print threads that queue their jobs or become the worker,
// and the worker that prints them, each a thread of small atomic steps. A
// step says what the service shows for it, as its history records it: the
// console's bytes, standard error's, and the events of the story, so that a
// check can look for an order of the steps that explains a run (see
// tests/sweep/history.h). The model has no clock: it tells no dates or page
// stamps, only where they stand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace model {

/// How the history writes what a step shows: console text as it is;
/// standard error's text between kErrorOpen and kErrorClose; an event of
/// the story as kEvent, its words, and a newline.
constexpr char kEvent = '\x01';
constexpr char kErrorOpen = '\x02';
constexpr char kErrorClose = '\x03';
/// What a date line of a recharge and a page stamp read as, here and in the
/// history: the model keeps no clock.
constexpr char kDateLine[] = "<date>\n";
constexpr char kStampLine[] = "<stamp>\n";

/// One event of the story, as the history writes it.
std::string Event(const std::string& words);
/// The event of the levels after a change: exact, and quick to write.
std::string LevelsEvent(double paper, double ink);

/// A command a runner gives.
struct Command {
  enum class Kind : std::uint8_t {
    kAdmin,   // `text`: an administrator's command line
    kPrint,   // Print(`text`, `file`), the current request set to them first
    kStatus,  // the console's status display
    kCut,     // the file `file` cut to its first `cutTo` bytes, as a user's editor might
  };
  Kind kind = Kind::kStatus;
  std::string text;
  std::string file;
  std::size_t cutTo = 0;
};

/// "print userA abc.txt", "Admin A4 10", "status", "cut abc.txt 12": the
/// command's call as the history writes it.
std::string Describe(const Command& command);

/// A file of the folder the service prints from.
struct File {
  std::string name;
  std::string bytes;
  bool exists = true;
  int openError = 0;  // an open of it fails with this error number; 0: it opens
};

struct Job {
  std::string user;
  std::string file;
  int request = 0;
};

enum class Printer : std::uint8_t { kIdle, kWorking, kPrinting };

/// Where a thread of the model is.
enum class Phase : std::uint8_t {
  kCall,        // a runner, before its next command's call
  kDo,          // a runner, giving it
  kRefillStep,  // a runner, raising the supply a step at a time
  kRefillEnd,
  kRefillLevels,
  kBegin,  // a print thread, begun
  kEnqueue,
  kTake,  // the worker
  kMeasure,
  kLevels,
  kAdmit,
  kFirstStop,
  kLine,
  kSheet,
  kPause,
  kFinish,
  kDone,
};

/// What an output file holds so far: the pieces appended, each after the
/// ones before it, shared between the states a search keeps, so that a
/// copy of a state copies no text.
struct Piece {
  std::string text;
  std::shared_ptr<const Piece> before;
  std::uint64_t hash = 0;  // of the whole text up to and with this piece
};
using Printed = std::shared_ptr<const Piece>;
/// The whole text of `printed`.
std::string TextOf(const Printed& printed);

using Lines = std::shared_ptr<const std::vector<std::string>>;

struct Thread {
  bool runner = true;
  int id = 0;  // a runner's index, a print thread's request
  Phase phase = Phase::kCall;
  std::size_t command = 0;  // a runner's next command
  int refillPaper = 0;      // a recharge's sheets and units still to add
  int refillInk = 0;
  Job job;      // a print thread's request; the worker's job
  Lines lines;  // the job's lines as measured
  // A digest of their bytes: a file cut short may measure as it did whole.
  std::uint64_t linesKey = 0;
  std::int64_t line = 0;  // the line it is on, from 1
  bool stopped = false;
  double paperUsed = 0;
  double inkUsed = 0;
  std::int64_t ink = 0;  // measured
  std::int64_t pages = 0;
};

/// The service, its files and its threads, between two steps. What rarely
/// changes (the registry, the files) is shared between copies until it does.
struct State {
  std::shared_ptr<const std::vector<std::string>> users;
  std::uint64_t usersKey = 0;  // a digest of them, made as they change
  double paper = 100;
  double ink = 300000;
  std::vector<Job> queue;  // the job printing first
  Printer printer = Printer::kIdle;
  bool stop = false;
  std::string jobFile;  // the job the status shows printing
  std::int64_t jobPages = 0;
  std::int64_t jobPage = 0;
  std::shared_ptr<const std::vector<File>> files;
  int requests = 0;  // accepted so far; each print thread's number
  std::vector<Thread> threads;
  /// What each output file holds, in the order they were made: printed
  /// lines, each page's stamp as kStampLine.
  std::vector<Printed> outputs;
  double paperAdded = 0;
  double inkAdded = 0;
};

/// The model at the start: `users` registered, the levels, the files, and
/// one runner for each of `programs`.
State Start(const std::vector<std::string>& users, double paper, double ink,
            const std::vector<File>& files, const std::vector<std::vector<Command>>& programs);

/// Takes thread `thread`'s next step in `state`, with `programs[i]` runner
/// i's commands, and appends what the step shows to `shown`; false, with
/// nothing changed, when the thread has no step left.
bool Step(State& state, std::size_t thread, const std::vector<std::vector<Command>>& programs,
          std::string& shown);

/// True when every thread of `state` is done.
bool AllDone(const State& state);

/// A digest of `state`, equal for equal states: for a search that meets
/// the same state by two orders.
std::uint64_t Key(const State& state);
/// The text of each output file of `state`.
std::vector<std::string> Outputs(const State& state);

/// The lines of `bytes` as one read of a line takes them: up to 254 bytes,
/// ending after a newline or at the end.
std::vector<std::string> LinesOf(const std::string& bytes);
/// What printing `line` writes, and the ink it takes: its first 30 bytes at
/// most, ended by a newline, a space costing nothing.
std::string PrintedLine(const std::string& line, std::int64_t& ink);

}  // namespace model

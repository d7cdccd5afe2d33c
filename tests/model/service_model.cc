/*
 * Plays the print service as threads that Step moves one small step at a time, in whatever order
 * the caller picks, adding what each step shows to a text. Start makes a runner for each program
 * of commands; an accepted print command adds a print thread, which queues its job and may become
 * the worker that prints until the queue is empty. Copies of a State share user lists, files and
 * printed pieces, so a change builds a new one and leaves the old as it was. Key folds a state
 * into one number, and Outputs gives the text of each printed file.
 */
#include "tests/model/service_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "tests/model/admin_model.h"

namespace model {
namespace {

const File* FindFile(const State& state, const std::string& name) {
  for (const File& file : *state.files) {
    if (file.name == name && file.exists) return &file;
  }
  return nullptr;
}

// A mix of `value` into `hash` (the finaliser of splitmix64).
std::uint64_t Mixed(std::uint64_t hash, std::uint64_t value) {
  std::uint64_t z = hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t Mixed(std::uint64_t hash, const std::string& text) {
  // std::hash promises equal results only within one run of a program, so keys must not be kept
  // from one run to the next.
  return Mixed(hash, std::hash<std::string>{}(text));
}

// Takes the bits and not a rounded number, so levels that differ in the last bit are told apart.
// An int argument fits this overload and the integer one equally well, which is why callers cast
// to std::uint64_t.
std::uint64_t Mixed(std::uint64_t hash, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return Mixed(hash, bits);
}

// Appends `text` to the output file being printed.
void Print(State& state, const std::string& text) {
  // A reference to the slot that the last line overwrites, so the old piece must be read and
  // linked before that. The list must already hold an output, as kAdmit sees to.
  const Printed& last = state.outputs.back();
  auto piece = std::make_shared<Piece>();
  piece->text = text;
  piece->before = last;
  // The hash runs on from the piece before, so the newest piece's hash stands for the whole text
  // so far.
  piece->hash = Mixed(last == nullptr ? 0 : last->hash, text);
  state.outputs.back() = std::move(piece);
}

std::uint64_t UsersKey(const std::vector<std::string>& users) {
  std::uint64_t key = Mixed(0, static_cast<std::uint64_t>(users.size()));
  for (const std::string& user : users) key = Mixed(key, user);
  return key;
}

// A level as the story tells it: a whole number as one, else exactly.
std::string Level(double value) {
  // Below 2 to the 53rd a double holds each whole number exactly, and the cast is in range. A NaN,
  // an infinity or a fraction such as 0.5 goes on to %a, which writes it without rounding.
  if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
    return std::to_string(static_cast<long long>(value));
  }
  char text[48];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

bool Registered(const State& state, const std::string& name) {
  for (const std::string& user : *state.users) {
    if (user == name) return true;
  }
  return false;
}

// The queue's echo after a job joins it: the job, the new length, then
// every job queued.
std::string Echo(const State& state) {
  const Job& added = state.queue.back();
  std::string text =
      added.user + "\n" + added.file + "\n" + std::to_string(state.queue.size()) + "\n";
  for (const Job& job : state.queue) text += job.user + " " + job.file + "\n";
  return text;
}

std::string JobStarted(const Job& job) {
  return Event("job " + std::to_string(job.request) + " " + job.file);
}

// Tells the pages and ink measured, then the paper and ink used. A 25-line job stopped at the end
// of its first page shows 3 pages but 1.000000 paper used.
std::string JobEnd(const Thread& worker, const char* end) {
  char text[256];
  std::snprintf(text, sizeof text, "end %s %lld %lld %f %f", end,
                static_cast<long long>(worker.pages), static_cast<long long>(worker.ink),
                worker.paperUsed, worker.inkUsed);
  return Event(text);
}

// The status display: the printer's state, its levels, its queue and the
// page of the job printing, all of one moment.
std::string Status(const State& state) {
  std::string text;
  if (state.printer == Printer::kPrinting) text += state.stop ? "중지!\n" : "출력중\n";
  char levels[160];
  std::snprintf(levels, sizeof levels, "종이: %f장, 잉크: %f\n", state.paper, state.ink);
  text += levels;
  if (state.queue.empty()) {
    text += "대기열: 비어 있음\n";
  } else {
    text += "대기열: " + std::to_string(state.queue.size()) + "건\n";
    int place = 1;
    for (const Job& job : state.queue) {
      text += "  " + std::to_string(place++) + ". " + job.user + " " + job.file + "\n";
    }
  }
  // The job printing stays at the queue's front until kFinish, so it is counted above and named
  // again here.
  if (!state.jobFile.empty()) {
    text += "인쇄 중: " + state.jobFile + " (" + std::to_string(state.jobPages) + "쪽 중 " +
            std::to_string(state.jobPage) + "쪽)\n";
  }
  return text;
}

// A runner gives its command: all of it, or a recharge's check and start.
void Give(State& state, Thread& runner, const Command& command, std::string& shown) {
  switch (command.kind) {
    case Command::Kind::kAdmin: {
      double paper = 0;
      double ink = 0;
      // A recharge that may start is split into steps, and other threads can act between them;
      // every other admin command is done in this one step.
      if (RefillAsked(command.text, paper, ink)) {
        std::string text;
        if (RefillStarts(paper, ink, state.paper, state.ink, text)) {
          shown += text + kDateLine;
          runner.refillPaper = static_cast<int>(paper);
          runner.refillInk = static_cast<int>(ink);
          // An amount of 0 skips kRefillStep, which would otherwise tell of a recharge of 0 and 0.
          runner.phase = paper == 0 && ink == 0 ? Phase::kRefillEnd : Phase::kRefillStep;
          // Leaves without the lines at the end of Give: the command is not over until
          // kRefillLevels, which then tells the return and moves on.
          return;
        }
        shown += text;
        break;
      }
      AdminModel registry;
      registry.users = *state.users;
      registry.paper = state.paper;
      registry.ink = state.ink;
      // Recharges short enough to run were taken above, so only the user list can change here, and
      // the start time of 0 shows in no text.
      shown += AnswerAdmin(command.text, registry, 0).text;
      if (registry.users != *state.users) {
        state.users = std::make_shared<const std::vector<std::string>>(std::move(registry.users));
        state.usersKey = UsersKey(*state.users);
      }
      break;
    }
    case Command::Kind::kPrint: {
      const std::string& user = command.text;
      const std::string& file = command.file;
      // Tested before the user list, so these two pairs keep their meaning even when a user is
      // registered as return or stop.
      if (user == "return" && file == "main") {
        shown += "취소" + Event("answer cancelled");
      } else if (user == "stop" && file == "print") {
        if (state.printer == Printer::kPrinting) {
          state.stop = true;
          shown += Event("stop 1") + Event("answer stop");
        } else {
          shown += "현재 프린트중인 문서가 존재하지않습니다.\n" + Event("answer nothing to stop");
        }
      } else if (Registered(state, user)) {
        Thread print;
        print.runner = false;
        print.id = ++state.requests;
        print.phase = Phase::kBegin;
        print.job = Job{user, file, print.id};
        state.threads.push_back(print);
        shown += Event("answer accepted");
      } else {
        shown += "없는 사용자입니다.\n" + Event("answer no such user");
      }
      break;
    }
    case Command::Kind::kStatus:
      shown += Status(state);
      break;
    case Command::Kind::kCut: {
      const File* file = FindFile(state, command.file);
      if (file != nullptr && command.cutTo < file->bytes.size()) {
        auto files = std::make_shared<std::vector<File>>(*state.files);
        for (File& cut : *files) {
          // The copy's entries have other addresses, so the file is matched by its index in the
          // two lists.
          if (&cut - files->data() == file - state.files->data()) cut.bytes.resize(command.cutTo);
        }
        state.files = std::move(files);
      }
      break;
    }
  }
  shown += Event("return");
  runner.phase = Phase::kCall;
  ++runner.command;
}

// A recharge's next step: a full one, or the rest, paper before ink.
void RefillStep(State& state, Thread& runner, std::string& shown) {
  int paper = 0;
  int ink = 0;
  // 25 sheets go as 10, 10 and 5 in three steps, and ink waits until no paper is left to add.
  if (runner.refillPaper > 0) {
    paper = runner.refillPaper >= 10 ? 10 : runner.refillPaper;
    runner.refillPaper -= paper;
  } else {
    ink = runner.refillInk >= 100 ? 100 : runner.refillInk;
    runner.refillInk -= ink;
  }
  state.paper += paper;
  state.ink += ink;
  state.paperAdded += paper;
  state.inkAdded += ink;
  shown += LevelsEvent(state.paper, state.ink) +
           Event("recharge " + std::to_string(paper) + " " + std::to_string(ink));
  if (runner.refillPaper == 0 && runner.refillInk == 0) runner.phase = Phase::kRefillEnd;
}

void StepRunner(State& state, Thread& runner, const std::vector<Command>& program,
                std::string& shown) {
  switch (runner.phase) {
    case Phase::kCall:
      shown += Event("call " + Describe(program[runner.command]));
      runner.phase = Phase::kDo;
      break;
    case Phase::kDo:
      Give(state, runner, program[runner.command], shown);
      break;
    case Phase::kRefillStep:
      RefillStep(state, runner, shown);
      break;
    case Phase::kRefillEnd:
      shown += std::string("충전 종료 시간\n") + kDateLine;
      runner.phase = Phase::kRefillLevels;
      break;
    case Phase::kRefillLevels:
      // Read after the end's time is told: a job may print in between.
      shown += RefillLevels(state.paper, state.ink) + Event("return");
      runner.phase = Phase::kCall;
      ++runner.command;
      break;
    default:
      break;
  }
  if (runner.phase == Phase::kCall && runner.command >= program.size()) runner.phase = Phase::kDone;
}

// A print thread queues its job behind the worker, becomes the worker, or
// finds the queue full.
void Enqueue(State& state, Thread& print, std::string& shown) {
  // Idle means there is no worker. The state changes in this same step, so a second print thread
  // cannot become a worker too.
  if (state.printer == Printer::kIdle) {
    state.queue.push_back(print.job);
    state.printer = Printer::kWorking;
    shown += Echo(state) + Event("worker") + Event("queued " + std::to_string(state.queue.size()));
    print.phase = Phase::kTake;
    return;
  }
  if (state.queue.size() < 5) {
    // The number is told before the job joins, so it counts the jobs ahead: with one queued it
    // says 1, and the echo then says 2.
    shown += "대기 " + std::to_string(state.queue.size()) + "번입니다\n";
    state.queue.push_back(print.job);
    shown += Echo(state) + Event("queued " + std::to_string(state.queue.size()));
  } else {
    shown += "대기열 초과입니다." + Event("full");
  }
  print.phase = Phase::kDone;
}

// The job ends: stopped, or as `end` says.
void EndJob(Thread& worker, const char* end, std::string& shown) {
  // Goes by what the worker last saw, not by state.stop: a stop asked since then does not change
  // how this job ends.
  if (worker.stopped) {
    shown += Event("honoured") + JobEnd(worker, "stopped");
  } else {
    shown += JobEnd(worker, end);
  }
  worker.phase = Phase::kFinish;
}

std::int64_t PageOf(std::int64_t line) { return (line - 1) / 10 + 1; }

void PrintLineOf(State& state, Thread& worker, std::string& shown) {
  std::int64_t ink = 0;
  Print(state, PrintedLine((*worker.lines)[static_cast<std::size_t>(worker.line - 1)], ink));
  state.ink -= static_cast<double>(ink);
  worker.inkUsed += static_cast<double>(ink);
  worker.stopped = state.stop;
  shown += LevelsEvent(state.paper, state.ink);
  const auto lines = static_cast<std::int64_t>(worker.lines->size());
  // A full page or the last line goes to kSheet even under a stop, so its sheet is still taken and
  // stamped; a stop within a page ends the job with no sheet taken for it.
  if (worker.line % 10 == 0 || worker.line == lines) {
    worker.phase = Phase::kSheet;
  } else if (worker.stopped) {
    EndJob(worker, "printed", shown);
  } else {
    ++worker.line;
  }
}

// kTake serves the worker's first job only. A job then goes through kMeasure, kLevels, kAdmit and
// kFirstStop, and round kLine, kSheet and kPause, to kFinish, which goes back to kMeasure while
// jobs are left. A refusal goes straight to kFinish.
void StepWorker(State& state, Thread& worker, std::string& shown) {
  const auto lines = worker.lines == nullptr ? 0 : static_cast<std::int64_t>(worker.lines->size());
  switch (worker.phase) {
    case Phase::kTake:
      worker.job = state.queue.front();
      shown += JobStarted(worker.job);
      worker.phase = Phase::kMeasure;
      break;
    case Phase::kMeasure: {
      // The same thread serves job after job, so the last one's counts must go, or a refusal would
      // report them.
      worker.lines = nullptr;
      worker.line = 0;
      worker.stopped = false;
      worker.paperUsed = 0;
      worker.inkUsed = 0;
      worker.ink = 0;
      worker.pages = 0;
      const File* file = FindFile(state, worker.job.file);
      if (file == nullptr || file->openError != 0) {
        shown += "없는 파일입니다.\n\n";
        if (file != nullptr) {
          shown += std::string(1, kErrorOpen) + "printsim: " + worker.job.file + ": " +
                   std::strerror(file->openError) + "\n" + kErrorClose;
        }
        shown += JobEnd(worker, "refused: no such file");
        worker.phase = Phase::kFinish;
        break;
      }
      worker.lines = std::make_shared<const std::vector<std::string>>(LinesOf(file->bytes));
      worker.linesKey = std::hash<std::string>{}(file->bytes);
      for (const std::string& line : *worker.lines) {
        std::int64_t ink = 0;
        PrintedLine(line, ink);
        worker.ink += ink;
      }
      // Rounds up: 25 lines give 34 / 10 = 3 pages, and an empty file gives 0.
      worker.pages = (static_cast<std::int64_t>(worker.lines->size()) + 9) / 10;
      worker.phase = Phase::kLevels;
      break;
    }
    case Phase::kLevels: {
      // Only whole units count: a paper level of 2.5 is 2, too little for 3 pages. Nothing but the
      // worker lowers the levels, so what is enough here stays enough until the job is over.
      const bool inkEnough = static_cast<double>(worker.ink) <= std::trunc(state.ink);
      const bool paperEnough = static_cast<double>(worker.pages) <= std::trunc(state.paper);
      if (inkEnough && paperEnough) {
        worker.phase = Phase::kAdmit;
        break;
      }
      if (!inkEnough && paperEnough) shown += "잉크가 부족합니다...관리자에게 문의하세요\n\n";
      if (inkEnough && !paperEnough) shown += "종이가가 부족합니다...관리자에게 문의하세요\n\n";
      if (!inkEnough && !paperEnough) {
        shown += "잉크와 종이가 부족합니다...관리자에게 문의하세요\n\n";
      }
      shown += JobEnd(worker, "refused: short of paper or ink");
      worker.phase = Phase::kFinish;
      break;
    }
    case Phase::kAdmit:
      // From here a stop can be asked. The printer stays kPrinting through later jobs too, until
      // the queue is empty.
      state.printer = Printer::kPrinting;
      state.jobFile = worker.job.file;
      state.jobPages = worker.pages;
      state.jobPage = worker.pages > 0 ? 1 : 0;
      // Starts a new output as a null pointer, which Print replaces with its first piece; a
      // refused job never gets one.
      state.outputs.emplace_back();
      worker.phase = Phase::kFirstStop;
      break;
    case Phase::kFirstStop:
      worker.stopped = state.stop;
      if (worker.stopped || lines == 0) {
        EndJob(worker, "printed", shown);
      } else {
        // A small file is printed from the bytes it was measured in: a
        // change to it from here on is not seen.
        worker.line = 1;
        worker.phase = Phase::kLine;
      }
      break;
    case Phase::kLine:
      PrintLineOf(state, worker, shown);
      break;
    case Phase::kSheet:
      state.paper -= 1;
      worker.paperUsed += 1;
      // For 3 pages the number goes 1, 2, 3 and stays at 3 after the last sheet.
      if (state.jobPage < state.jobPages) ++state.jobPage;
      Print(state, kStampLine);
      shown += LevelsEvent(state.paper, state.ink) +
               Event("page " + std::to_string(PageOf(worker.line)));
      if (worker.line == lines || worker.stopped) {
        EndJob(worker, "printed", shown);
      } else {
        worker.phase = Phase::kPause;
      }
      break;
    case Phase::kPause:
      worker.stopped = state.stop;
      if (worker.stopped) {
        EndJob(worker, "printed", shown);
      } else {
        // Moved on only now because kSheet still needs the line that filled the page to work out
        // the page's number.
        ++worker.line;
        worker.phase = Phase::kLine;
      }
      break;
    case Phase::kFinish:
      state.queue.erase(state.queue.begin());
      state.jobFile.clear();
      state.jobPages = 0;
      state.jobPage = 0;
      shown += Event("shortened " + std::to_string(state.queue.size()));
      if (!state.queue.empty()) {
        worker.job = state.queue.front();
        shown += JobStarted(worker.job);
        worker.phase = Phase::kMeasure;
        break;
      }
      // Set in the same step that finds the queue empty, so a print thread either joins before it
      // or becomes the next worker; no job is left waiting without one.
      state.printer = Printer::kIdle;
      if (state.stop) shown += Event("stop 0");
      // Cleared only when the queue is empty, so one stop also ends, at kFirstStop, each job
      // admitted after the one it met.
      state.stop = false;
      shown += Event("worker end");
      worker.phase = Phase::kDone;
      break;
    default:
      break;
  }
}

}  // namespace

std::string Event(const std::string& words) { return kEvent + words + "\n"; }

std::string LevelsEvent(double paper, double ink) {
  return Event("supply " + Level(paper) + " " + Level(ink));
}

std::string Describe(const Command& command) {
  switch (command.kind) {
    case Command::Kind::kAdmin:
      return command.text;
    case Command::Kind::kPrint:
      return "print " + command.text + " " + command.file;
    case Command::Kind::kStatus:
      return "status";
    case Command::Kind::kCut:
      return "cut " + command.file + " " + std::to_string(command.cutTo);
  }
  return "";
}

State Start(const std::vector<std::string>& users, double paper, double ink,
            const std::vector<File>& files, const std::vector<std::vector<Command>>& programs) {
  State state;
  state.users = std::make_shared<const std::vector<std::string>>(users);
  state.usersKey = UsersKey(users);
  state.paper = paper;
  state.ink = ink;
  state.files = std::make_shared<const std::vector<File>>(files);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    Thread runner;
    // Also the index of the runner's program. Print threads are numbered from requests, so an id
    // alone does not tell the two kinds apart.
    runner.id = static_cast<int>(i);
    // Without a command no step would ever set kDone, and AllDone would stay false.
    if (programs[i].empty()) runner.phase = Phase::kDone;
    state.threads.push_back(runner);
  }
  return state;
}

bool Step(State& state, std::size_t thread, const std::vector<std::vector<Command>>& programs,
          std::string& shown) {
  // A copy: a step may add a thread, and so move the one it steps.
  Thread stepped = state.threads[thread];
  if (stepped.phase == Phase::kDone) return false;
  if (stepped.runner) {
    const std::vector<Command>& program = programs[static_cast<std::size_t>(stepped.id)];
    if (stepped.command >= program.size()) return false;
    StepRunner(state, stepped, program, shown);
  } else if (stepped.phase == Phase::kBegin) {
    shown += Event("begin " + std::to_string(stepped.id));
    stepped.phase = Phase::kEnqueue;
  } else if (stepped.phase == Phase::kEnqueue) {
    Enqueue(state, stepped, shown);
  } else {
    StepWorker(state, stepped, shown);
  }
  state.threads[thread] = stepped;
  return true;
}

// Once true it stays true: only a runner's step adds a thread, and no runner is left to take one.
bool AllDone(const State& state) {
  for (const Thread& thread : state.threads) {
    if (thread.phase != Phase::kDone) return false;
  }
  return true;
}

std::uint64_t Key(const State& state) {
  std::uint64_t key = Mixed(Mixed(state.usersKey, state.paper), state.ink);
  for (const Job& job : state.queue) key = Mixed(key, static_cast<std::uint64_t>(job.request));
  key = Mixed(key, static_cast<std::uint64_t>(state.queue.size()));
  key = Mixed(key, static_cast<std::uint64_t>(state.printer) * 2 + (state.stop ? 1 : 0));
  key = Mixed(Mixed(key, state.jobFile), static_cast<std::uint64_t>(state.jobPages));
  key = Mixed(key, static_cast<std::uint64_t>(state.jobPage));
  for (const File& file : *state.files) key = Mixed(key, file.bytes);
  key = Mixed(key, static_cast<std::uint64_t>(state.requests));
  for (const Thread& thread : state.threads) {
    // A thread that is done takes no step again: what it did is in the rest.
    if (thread.phase == Phase::kDone) continue;
    key = Mixed(key, static_cast<std::uint64_t>(thread.id));
    key = Mixed(key, static_cast<std::uint64_t>(thread.phase));
    key = Mixed(key, static_cast<std::uint64_t>(thread.command));
    // Paper fills the upper 32 bits and ink the lower; the cast to std::uint32_t keeps a sign from
    // spreading into paper's half.
    key = Mixed(key, static_cast<std::uint64_t>(thread.refillPaper) << 32 |
                         static_cast<std::uint32_t>(thread.refillInk));
    // Two orders may number the same requests apart.
    key = Mixed(Mixed(key, static_cast<std::uint64_t>(thread.job.request)), thread.job.user);
    key = Mixed(key, thread.job.file);
    key = Mixed(key, static_cast<std::uint64_t>(thread.line));
    key = Mixed(key, static_cast<std::uint64_t>(thread.stopped));
    key =
        Mixed(key, static_cast<std::uint64_t>(thread.lines == nullptr ? 0 : thread.lines->size()));
    key = Mixed(key, thread.linesKey);
    key = Mixed(Mixed(key, static_cast<std::uint64_t>(thread.ink)), thread.paperUsed);
    key = Mixed(key, thread.inkUsed);
  }
  for (const Printed& output : state.outputs)
    key = Mixed(key, output == nullptr ? 0 : output->hash);
  return Mixed(key, static_cast<std::uint64_t>(state.outputs.size()));
}

std::string TextOf(const Printed& printed) {
  // Pieces link backwards, newest first, so they are gathered and then joined in reverse. The
  // plain pointers hold as long as `printed` keeps the chain alive.
  std::vector<const Piece*> pieces;
  for (const Piece* piece = printed.get(); piece != nullptr; piece = piece->before.get()) {
    pieces.push_back(piece);
  }
  std::string text;
  for (auto at = pieces.rbegin(); at != pieces.rend(); ++at) text += (*at)->text;
  return text;
}

std::vector<std::string> Outputs(const State& state) {
  std::vector<std::string> outputs;
  for (const Printed& output : state.outputs) outputs.push_back(TextOf(output));
  return outputs;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A line is at most 254 bytes, its newline included: 300 bytes without one split into 254 and
    // 46.
    std::size_t end = at;
    while (end < bytes.size() && end - at < 254 && bytes[end] != '\n') ++end;
    // After 254 bytes of text the newline does not fit and becomes a line of its own.
    if (end < bytes.size() && bytes[end] == '\n' && end - at < 254) ++end;
    lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::string PrintedLine(const std::string& line, std::int64_t& ink) {
  const bool ended = !line.empty() && line.back() == '\n';
  const std::size_t text = ended ? line.size() - 1 : line.size();
  std::string printed = text >= 30 ? line.substr(0, 30) : line;
  ink = 0;
  // Counted before the newline is added below, so an added one costs nothing, while one kept from
  // a short line costs 1: "ab c" with its newline uses 4, and 40 letters use 30.
  for (const char c : printed) ink += c != ' ';
  if (text >= 30 || !ended) printed += '\n';
  return printed;
}

}  // namespace model

/*
 * Records what each thread of a run shows, then runs a depth-first search for an interleaving of
 * the model's steps that shows the same bytes. Between Begin and End, console and error text comes
 * in through the capture tap and service events through the sweep's watcher; both end in Add,
 * which numbers them with one counter shared by all threads. Explain hands the finished history to
 * a Search, which flattens each thread into a byte stream and walks nodes made of a model state
 * and a cursor into each stream. The words noted here must match the model's byte for byte,
 * because the search compares nothing else.
 */
#include "tests/sweep/history.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "platform/standard_output.h"
#include "platform/thread.h"
#include "service/supply.h"
#include "tests/sweep/checks.h"

namespace {

// The tap's callback has no argument for a History, so it finds the one being taken here. Null
// outside Begin and End.
History* taking = nullptr;

void TapText(bool error, std::string_view text) {
  if (taking != nullptr) taking->Text(error, text);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A recharge's date line, which the model does not tell.
bool IsDateLine(const std::string& text) {
  // The last test asks that the first newline be the final byte, so a text of several lines that
  // ends the same way is kept as it is.
  return EndsWith(text, "초\n") && text.find("년 ") != std::string::npos &&
         text.find('\n') == text.size() - 1;
}

/* The search. */

constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();

// One thread's history, flat: its bytes, and for each byte the place in
// the run's order of the thing it belongs to.
struct Stream {
  std::string bytes;
  // Kept the same length as `bytes`: at[b] is the place of bytes[b]. Places never fall along a
  // stream, because Add hands them out in rising order.
  std::vector<std::uint32_t> at;
};

// The number after `prefix` in an event, made relative to `base`.
bool Renumbered(const std::string& text, const std::string& prefix, int base, std::string& out) {
  // With base 4, "begin 5" becomes "begin 1"; whatever follows the number, such as a job's file
  // name, is kept. Returns false and leaves `out` alone when the event is another one or no digit
  // follows the prefix.
  const std::string head = model::kEvent + prefix;
  if (text.compare(0, head.size(), head) != 0) return false;
  std::size_t end = head.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == head.size()) return false;
  const int number = std::stoi(text.substr(head.size(), end - head.size()));
  out = head + std::to_string(number - base) + text.substr(end);
  return true;
}

// Gives -1 when `text` is not that event, so callers test for a number of at least 0.
int FirstNumber(const std::string& text, const std::string& prefix) {
  std::string unused;
  const std::string head = model::kEvent + prefix;
  if (text.compare(0, head.size(), head) != 0) return -1;
  return std::atoi(text.c_str() + head.size());
}

// What `text` reads as in a message: events in brackets, standard error's
// text marked, newlines as \n; cut to `most` bytes.
std::string Readable(const std::string& text, std::size_t most = 160) {
  // `most` counts the bytes read, not those written: the marks added here can make the result
  // longer, and a cut inside an event leaves its bracket open.
  std::string out;
  bool inEvent = false;
  for (const char c : text.substr(0, most)) {
    if (c == model::kEvent) {
      out += "[";
      inEvent = true;
    } else if (c == '\n' && inEvent) {
      out += "]";
      inEvent = false;
    } else if (c == model::kErrorOpen) {
      out += "{stderr: ";
    } else if (c == model::kErrorClose) {
      out += "}";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  if (text.size() > most) out += "...";
  return out.empty() ? "(nothing)" : out;
}

// One point of the search. The three vectors run parallel to state.threads, so whatever adds or
// erases a thread must do the same to all four at the same index.
struct Node {
  model::State state;
  std::vector<int> stream;  // each model thread's stream, or -1
  std::vector<std::size_t> cursor;
  // Read only while the thread's cursor is 0; after that, the last byte it showed gives the bound.
  std::vector<std::uint32_t> lower;  // where a thread that showed nothing yet began
};

// Built once per history: the constructor sorts the threads into runners, print threads and
// strangers, and Run then searches without changing the streams.
class Search {
 public:
  Search(const History& history, const std::vector<std::vector<model::Command>>& programs)
      : programs_(programs) {
    // One less than the smallest request number that began, so that the run's requests count from
    // 1 whatever came before: begins of 7, 8 and 9 give base 6 and become 1, 2 and 3. Without any
    // begin, nothing is shifted.
    int base = std::numeric_limits<int>::max();
    for (const auto& thread : history.threads()) {
      for (const Shown& shown : thread.second) {
        const int number = FirstNumber(shown.text, "begin ");
        if (number >= 0) base = std::min(base, number - 1);
      }
    }
    if (base == std::numeric_limits<int>::max()) base = 0;
    for (const auto& thread : history.threads()) {
      Stream stream;
      for (const Shown& shown : thread.second) {
        std::string text = shown.text;
        std::string renumbered;
        // Both events carry a request number and must shift by the same base, or a job would no
        // longer name the print thread that asked for it.
        if (Renumbered(text, "begin ", base, renumbered) ||
            Renumbered(text, "job ", base, renumbered)) {
          text = renumbered;
        }
        stream.bytes += text;
        // Every byte of one shown thing gets that thing's place, so a cursor in the middle of it
        // still finds its bounds.
        stream.at.insert(stream.at.end(), text.size(), shown.at);
        total_ += text.size();
      }
      if (stream.bytes.empty()) continue;
      // Without a newline, find gives npos, and npos + 1 wraps to 0: `first` is then empty,
      // neither number is found, and the thread counts as a stranger.
      const std::string first = stream.bytes.substr(0, stream.bytes.find('\n') + 1);
      const int runner = FirstNumber(first, "runner ");
      const int print = FirstNumber(first, "begin ");
      const auto index = static_cast<int>(streams_.size());
      if (runner >= 0 && static_cast<std::size_t>(runner) < programs.size()) {
        runners_[runner] = index;
        // Who it is, which the model does not show.
        stream.bytes.erase(0, first.size());
        // Erased in step with `bytes` so that the indices still agree; total_ drops too, since no
        // step of the model will account for this line.
        stream.at.erase(stream.at.begin(), stream.at.begin() + static_cast<long>(first.size()));
        total_ -= first.size();
      } else if (print >= 0) {
        // Unlike a runner's first line, the "begin" line stays in the stream, so a step of the
        // model has to show it.
        prints_[print] = index;
      } else {
        strangers_.push_back(Readable(stream.bytes));
      }
      streams_.push_back(std::move(stream));
    }
  }

  void Dump() const {
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      std::fprintf(stderr, "stream %zu:", i);
      std::uint32_t last = kNever;
      std::string piece;
      for (std::size_t b = 0; b < streams_[i].bytes.size(); ++b) {
        // A change of place marks the next shown thing, as no two share one. Starting `last` at
        // kNever makes the first byte open a piece.
        if (streams_[i].at[b] != last) {
          if (!piece.empty()) std::fprintf(stderr, " %u:%s", last, Readable(piece, 60).c_str());
          piece.clear();
          last = streams_[i].at[b];
        }
        piece += streams_[i].bytes[b];
      }
      if (!piece.empty()) std::fprintf(stderr, " %u:%s", last, Readable(piece, 60).c_str());
      std::fprintf(stderr, "\n");
    }
  }

  Explanation Run(const model::State& start,
                  const std::function<std::string(const model::State&)>& accept,
                  std::uint64_t bound) {
    Explanation result;
    // No thread of the model could ever account for these bytes, so the search is not started.
    if (!strangers_.empty()) {
      result.why = "a thread that is no runner's and no print thread's showed " + strangers_[0];
      return result;
    }
    Node first;
    first.state = start;
    Bind(first, 0);
    // Runs backwards so that an erase does not shift the indices still to be visited. A runner
    // whose program is empty is done from the start and may have shown nothing beyond its "runner"
    // line.
    for (std::size_t i = first.state.threads.size(); i-- > 0;) {
      if (first.state.threads[i].phase != model::Phase::kDone) continue;
      if (first.cursor[i] < Size(first, i)) {
        result.why = "a runner with no commands showed " +
                     Readable(streams_[static_cast<std::size_t>(first.stream[i])].bytes);
        return result;
      }
      first.state.threads.erase(first.state.threads.begin() + static_cast<long>(i));
      first.stream.erase(first.stream.begin() + static_cast<long>(i));
      first.cursor.erase(first.cursor.begin() + static_cast<long>(i));
      first.lower.erase(first.lower.begin() + static_cast<long>(i));
    }
    std::vector<Node> stack{first};
    std::unordered_set<std::uint64_t> seen;
    Node deepest = first;
    std::size_t deepestShown = 0;
    std::string lastRefusal;
    while (!stack.empty()) {
      Node node = std::move(stack.back());
      stack.pop_back();
      // Counts nodes taken from the stack, not those pushed. With a bound of 1000, the 1001st
      // gives up, and `explained` stays false.
      if (++result.states > bound) {
        result.why = "the search gave up after " + std::to_string(bound) + " states";
        return result;
      }
      std::size_t shown = 0;
      for (const std::size_t at : node.cursor) shown += at;
      if (shown >= deepestShown) {
        deepestShown = shown;
        deepest = node;
      }
      if (node.state.threads.empty()) {
        // Every thread of the model is finished, yet a print thread of the run was never started
        // by it: this order cannot be the run's.
        if (!Unexplained(node).empty()) continue;
        const std::string refusal = accept(node.state);
        if (refusal.empty()) {
          result.explained = true;
          result.end = node.state;
          return result;
        }
        // An end that `accept` refuses does not stop the search, because another order may end in
        // a state it takes. The reason is kept for the message.
        lastRefusal = refusal;
        continue;
      }
      Expand(node, stack, seen);
    }
    result.why = lastRefusal.empty() || deepestShown < total_ ? Tell(deepest, deepestShown)
                                                              : "every order that explains what "
                                                                "the threads showed ends where " +
                                                                    lastRefusal;
    return result;
  }

 private:
  // Gives each thread of `node` from `from` on its stream, and a start.
  void Bind(Node& node, std::uint32_t lower) {
    // Starts at the first thread without a stream, so it serves both the first node and a child
    // whose step started threads. It relies on the model appending new threads at the end of
    // state.threads.
    for (std::size_t i = node.stream.size(); i < node.state.threads.size(); ++i) {
      const model::Thread& thread = node.state.threads[i];
      const std::map<int, int>& streams = thread.runner ? runners_ : prints_;
      const auto found = streams.find(thread.id);
      // -1 stands for a thread of the model that showed nothing in the run; it may take only steps
      // that show nothing.
      node.stream.push_back(found == streams.end() ? -1 : found->second);
      node.cursor.push_back(0);
      node.lower.push_back(lower);
    }
  }

  std::size_t Size(const Node& node, std::size_t i) const {
    // A thread without a stream has size 0, which also keeps Upper from indexing streams_ with -1.
    return node.stream[i] < 0 ? 0 : streams_[static_cast<std::size_t>(node.stream[i])].bytes.size();
  }

  // The latest place the thread's next step may take.
  std::uint32_t Upper(const Node& node, std::size_t i) const {
    // With nothing left to show, the thread's steps have no deadline and hold back no other
    // thread.
    if (node.cursor[i] >= Size(node, i)) return kNever;
    return streams_[static_cast<std::size_t>(node.stream[i])].at[node.cursor[i]];
  }

  // The earliest: after the last thing the thread showed.
  std::uint32_t Lower(const Node& node, std::size_t i) const {
    if (node.cursor[i] == 0) return node.lower[i];
    return streams_[static_cast<std::size_t>(node.stream[i])].at[node.cursor[i] - 1];
  }

  // The print threads that showed something and that the model has not
  // started, each with where it first showed it.
  std::vector<std::uint32_t> Unexplained(const Node& node) const {
    std::vector<std::uint32_t> firsts;
    for (const auto& print : prints_) {
      // Relies on the model numbering its print threads by its count of requests: with `requests`
      // at 2, threads 1 and 2 have been started and 3 has not.
      if (print.first > node.state.requests) {
        firsts.push_back(streams_[static_cast<std::size_t>(print.second)].at[0]);
      }
    }
    return firsts;
  }

  void Expand(const Node& node, std::vector<Node>& stack, std::unordered_set<std::uint64_t>& seen) {
    // The two earliest deadlines among the pending steps, and whose the
    // earliest is: a step may go next only before every other's deadline.
    std::uint32_t least = kNever;
    std::uint32_t second = kNever;
    // An index that no thread has. It stays so when the earliest deadline belongs to a print
    // thread not yet started, and every thread is then held to that deadline.
    std::size_t leastOf = node.state.threads.size();
    // With deadlines 5, 9 and 12, least is 5 and second is 9: the thread due at 5 is held to 9,
    // the others to 5.
    auto note = [&](std::uint32_t upper, std::size_t of) {
      if (upper < least) {
        second = least;
        least = upper;
        leastOf = of;
      } else if (upper < second) {
        second = upper;
      }
    };
    for (std::size_t i = 0; i < node.state.threads.size(); ++i) {
      note(Upper(node, i), i);
    }
    // The step that starts such a thread must come before the first thing the thread showed, so
    // that place is a deadline for the others.
    for (const std::uint32_t first : Unexplained(node)) note(first, node.state.threads.size());
    std::vector<std::pair<std::uint32_t, Node>> children;
    for (std::size_t i = 0; i < node.state.threads.size(); ++i) {
      const std::uint32_t deadline = i == leastOf ? second : least;
      const std::uint32_t lower = Lower(node, i);
      // The thread last showed something at or after a place that another must still fill, so a
      // step now would be out of the run's order. With a deadline of 5, a thread that last showed
      // something at 7 has to wait.
      if (lower >= deadline) continue;
      Node child = node;
      std::string shown;
      // Steps the copy, so `node` stays as it was for the threads still to be tried.
      if (!model::Step(child.state, i, programs_, shown)) continue;
      if (!shown.empty()) {
        if (node.stream[i] < 0) continue;
        const std::string& bytes = streams_[static_cast<std::size_t>(node.stream[i])].bytes;
        // Bytes are compared, not shown things, so one step may cover part of a write or several
        // writes. compare stops at the end of the stream, so a step that shows more than is left
        // does not match.
        if (bytes.compare(node.cursor[i], shown.size(), shown) != 0) continue;
      }
      child.cursor[i] += shown.size();
      // The step happened no earlier than `lower`, so neither did the start of any thread it made.
      // New threads go at the end, which leaves index i valid below.
      Bind(child, lower);
      if (child.state.threads[i].phase == model::Phase::kDone) {
        // Done with more shown than its steps showed: no order explains it.
        if (child.cursor[i] < Size(child, i)) continue;
        // Else it steps no more, and the state need not carry it.
        child.state.threads.erase(child.state.threads.begin() + static_cast<long>(i));
        child.stream.erase(child.stream.begin() + static_cast<long>(i));
        child.cursor.erase(child.cursor.begin() + static_cast<long>(i));
        child.lower.erase(child.lower.begin() + static_cast<long>(i));
      }
      std::uint64_t key = model::Key(child.state);
      // The cursors are mixed in because the same model state reached with different bytes
      // explained has a different search ahead of it.
      for (const std::size_t at : child.cursor) key = key * 0x100000001b3ULL ^ at;
      // Marked when made rather than when taken from the stack, so a state reached by two orders
      // is pushed only once.
      if (!seen.insert(key).second) continue;
      children.emplace_back(Upper(node, i), std::move(child));
    }
    // The most pressing thread's step is searched first: the order the run
    // took is most often the one that explains it.
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    // The stack gives back the last one pushed, hence the falling sort: deadlines 12, 9 and 5 are
    // pushed in that order, and the step due at 5 is tried first.
    for (auto& child : children) stack.push_back(std::move(child.second));
  }

  // What the closest order met: each thread's next step against what the
  // thread showed next.
  std::string Tell(const Node& node, std::size_t shown) const {
    std::string told = "no order of the model's steps explains the run: the closest explains " +
                       std::to_string(shown) + " of " + std::to_string(total_) +
                       " bytes shown; then";
    std::string agreeing;
    int differing = 0;
    for (std::size_t i = 0; i < node.state.threads.size(); ++i) {
      const model::Thread& thread = node.state.threads[i];
      const std::string who =
          (thread.runner ? "runner " : "print thread ") + std::to_string(thread.id);
      const std::string rest =
          node.stream[i] < 0
              ? ""
              : streams_[static_cast<std::size_t>(node.stream[i])].bytes.substr(node.cursor[i]);
      // A copy again: the step is taken only to learn what it would show.
      model::State state = node.state;
      std::string next;
      if (!model::Step(state, i, programs_, next)) {
        if (!rest.empty()) told += "; " + who + ", done, showed " + Readable(rest);
        continue;
      }
      if (next.empty() && rest.empty()) continue;
      // A step that shows what its thread showed next is not where the
      // order breaks; it is told only when every thread's is such a step.
      if (rest.compare(0, next.size(), next) == 0) {
        agreeing += "; " + who + " could show " + Readable(next);
        continue;
      }
      ++differing;
      // Shows at least 40 bytes of what the run showed, or as many as the model's text when that
      // is longer, so the two can be set side by side.
      told += "; " + who + ": the model shows " + Readable(next) + ", the run " +
              Readable(rest.substr(0, std::max<std::size_t>(next.size(), 40)));
    }
    if (differing == 0) {
      told +=
          " every thread's next step shows what the thread showed next, but none may go "
          "next within the run's order" +
          agreeing;
    }
    for (const std::uint32_t first : Unexplained(node)) {
      told +=
          "; a print thread the model never started showed something at " + std::to_string(first);
    }
    return told;
  }

  // Held by reference: the programs must outlive the Search, as they do within Explain.
  const std::vector<std::vector<model::Command>>& programs_;
  std::vector<Stream> streams_;
  std::map<int, int> runners_;  // a runner's index: its stream
  std::map<int, int> prints_;   // a print thread's request: its stream
  std::vector<std::string> strangers_;
  std::size_t total_ = 0;
};

}  // namespace

// Drops what an earlier run left, so one History can be used again.
void History::Begin() {
  threads_.clear();
  at_ = 0;
  // Service events arrive only by way of a SweepWatcher, so it must already be installed here; any
  // other watcher, or none, leaves this false.
  watched_ = dynamic_cast<SweepWatcher*>(Watcher()) != nullptr;
  taking = this;
  platform::SetCaptureTap(TapText);
  AlsoWatch(this);
}

// Cuts off both sources but keeps threads_, so the history can be searched and counted afterwards.
void History::End() {
  AlsoWatch(nullptr);
  platform::SetCaptureTap(nullptr);
  taking = nullptr;
}

void History::Add(std::uint64_t thread, std::string text) {
  // One counter for all threads makes the places unique and comparable between threads, which the
  // search's deadlines rest on. It has no lock of its own, so calls must already be ordered, as
  // the sweep's scheduler orders them.
  threads_[thread].push_back(Shown{std::move(text), at_++});
}

void History::Note(const std::string& words) { NoteOn(platform::CurrentThreadKey(), words); }

void History::NoteOn(std::uint64_t thread, const std::string& words) {
  Add(thread, model::Event(words));
}

void History::TextOn(std::uint64_t thread, const std::string& text) { Add(thread, text); }

// Matches the whole event, so "stop" does not count "stop 1". Request numbers are the run's own
// here, before Search shifts them.
int History::Count(const std::string& words) const {
  const std::string event = model::Event(words);
  int count = 0;
  for (const auto& thread : threads_) {
    for (const Shown& shown : thread.second) count += shown.text == event;
  }
  return count;
}

void History::Text(bool error, std::string_view said) {
  const std::uint64_t thread = platform::CurrentThreadKey();
  const std::string text(said);
  if (error) {
    // Each write to standard error gets its own pair of marks, so that it cannot match the same
    // words on the console.
    Add(thread, model::kErrorOpen + text + model::kErrorClose);
  } else {
    // The date differs from run to run, so a fixed text takes its place and can be compared.
    Add(thread, IsDateLine(text) ? std::string(model::kDateLine) : text);
  }
}

void History::PrintThreadBegan(int request) { Note("begin " + std::to_string(request)); }

void History::PrintAnswered(RequestAnswer answer, int) {
  Note(std::string("answer ") + AnswerName(answer));
}

void History::StopSet(int value) { Note("stop " + std::to_string(value)); }

void History::WorkerStarted() { Note("worker"); }

void History::WorkerEnded() { Note("worker end"); }

void History::JobQueued(const std::string&, const std::string&, int length) {
  Note("queued " + std::to_string(length));
}

void History::QueueFull(const std::string&, const std::string&) { Note("full"); }

void History::QueueShortened(int length) { Note("shortened " + std::to_string(length)); }

void History::JobStarted(const std::string&, const std::string& file, int request) {
  Note("job " + std::to_string(request) + " " + file);
}

void History::PageEnded(std::int64_t page) { Note("page " + std::to_string(page)); }

void History::StopHonoured() { Note("honoured"); }

void History::JobEnded(const JobReport& job) {
  char text[256];
  // %f fixes six decimals; a change of this format has to be made in the model's event too, or no
  // order will match.
  std::snprintf(text, sizeof text, "end %s %lld %lld %f %f", JobEndName(job.end),
                static_cast<long long>(job.pages), static_cast<long long>(job.ink), job.paperUsed,
                job.inkUsed);
  Note(text);
}

void History::SupplyChanged(const Supply& levels) {
  // The model's own function writes the whole event, so it goes straight to Add without Note's
  // wrapping.
  Add(platform::CurrentThreadKey(), model::LevelsEvent(levels.paper, levels.ink));
}

void History::RechargeStep(int paper, int ink) {
  Note("recharge " + std::to_string(paper) + " " + std::to_string(ink));
}

Explanation Explain(const History& history, const model::State& start,
                    const std::vector<std::vector<model::Command>>& programs,
                    const std::function<std::string(const model::State&)>& accept,
                    std::uint64_t bound) {
  Search search(history, programs);
  // Setting the variable is enough, even to an empty value. The dump comes before the search, so
  // it is printed whether or not an order is found.
  if (std::getenv("PRINTSIM_HISTORY_DUMP") != nullptr) search.Dump();
  return search.Run(start, accept, bound);
}

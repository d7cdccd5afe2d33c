// The verdict's picture: for each scenario, two charts side by side (the
// distinct outcomes and the states reached, each against the seeds run on a
// logarithmic axis, so that a sweep of 100 seeds is as wide as its growth
// and a curve still rising shows it), a line for each seeded schedule, the
// verdict of each sweep and the claims beside them, and the bounded search
// told below.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sweep/scenario.h"
#include "tests/sweep/verdict.h"
#include "trace/escape.h"

namespace {

constexpr double kWidth = 1240;
constexpr double kMargin = 56;
constexpr double kPanelWidth = 400;  // the verdicts and claims, right of the charts
constexpr double kChartWidth = (kWidth - kPanelWidth - 4 * kMargin) / 2;
constexpr double kChartHeight = 150;
constexpr double kChartsHeight = kChartHeight + 82;  // the charts, their titles and axes
constexpr double kLineHeight = 15;
constexpr double kTop = 64;
// The characters of a note's line that fit the picture's width at its size.
constexpr std::size_t kNoteCharacters = 150;
// Those of a line of the panel.
constexpr std::size_t kPanelCharacters = 64;
constexpr const char* kFail = "#c0392b";

// The schedules' colours, from a palette told apart by the common colour
// deficiencies; a sweep with faults is drawn dashed in its schedule's, one
// on system threads dotted.
const char* DashOf(const std::string& key) {
  if (key.find(" system-threads") != std::string::npos) return " stroke-dasharray=\"2 3\"";
  if (key.find(" faults") != std::string::npos) return " stroke-dasharray=\"6 3\"";
  return "";
}

// A sweep's name in the legend and the panel: its schedule and how it ran.
std::string LegendKey(const SweepSummary& summary) {
  return summary.Key().substr(summary.scenario.size() + 1);
}

const char* ColourOf(const std::string& schedule) {
  if (schedule == "walk") return "#0072b2";
  if (schedule == "pct") return "#d55e00";
  if (schedule == "machine") return "#009e73";
  return "#cc79a7";
}

// XML text of a text of the program's (in its code page).
std::string Xml(const std::string& text) { return trace::XmlText(trace::ValidUtf8(text)); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Text(double x, double y, const std::string& text, const std::string& style) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + Xml(text) +
         "</text>\n";
}

// `text` in lines of at most `width` characters, going on at a word, each
// after the first indented.
std::vector<std::string> Wrapped(std::string text, std::size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    std::size_t cut = text.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(text.substr(0, cut));
    text = "    " + text.substr(text[cut] == ' ' ? cut + 1 : cut);
  }
  lines.push_back(text);
  return lines;
}

// The places among the seeds at which the count rose, in order.
std::vector<std::uint64_t> Rises(const SweepSummary& summary, bool states) {
  std::vector<std::uint64_t> places;
  if (states) {
    for (const auto& [state, reach] : summary.states) places.push_back(reach.first);
  } else {
    for (const auto& [digest, place] : summary.outcomes) places.push_back(place);
  }
  std::sort(places.begin(), places.end());
  return places;
}

// One chart: each summary's count against its seeds, as steps, on a
// logarithmic axis of seeds. Lines that coincide stay visible: each is
// drawn narrower than the one before it, over it, and each ends in a dot.
std::string Chart(const std::vector<const SweepSummary*>& seeded, bool states, double left,
                  double top, const char* title) {
  std::uint64_t seeds = 1;
  std::size_t most = 1;
  for (const SweepSummary* summary : seeded) {
    seeds = std::max(seeds, summary->seeds);
    most = std::max(most, states ? summary->states.size() : summary->outcomes.size());
  }
  const double decades = std::log10(static_cast<double>(seeds) + 1);
  // The n-th seed (from 1) at the log of n.
  auto x = [&](double seed) { return left + kChartWidth * std::log10(seed + 1) / decades; };
  auto y = [&](double count) {
    return top + kChartHeight - kChartHeight * count / static_cast<double>(most);
  };
  std::string svg = "<rect x=\"" + Number(left) + "\" y=\"" + Number(top) + "\" width=\"" +
                    Number(kChartWidth) + "\" height=\"" + Number(kChartHeight) +
                    "\" fill=\"#ffffff\" stroke=\"#888888\"/>\n";
  svg += Text(left, top - 8, title, "font-size=\"12\" fill=\"#222222\"");
  svg += Text(left - 6, top + 4, std::to_string(most),
              "font-size=\"10\" text-anchor=\"end\" fill=\"#444444\"");
  svg += Text(left - 6, top + kChartHeight, "0",
              "font-size=\"10\" text-anchor=\"end\" fill=\"#444444\"");
  // A tick at each power of ten, and the seeds at the end.
  for (double seed = 1; seed < static_cast<double>(seeds); seed *= 10) {
    const double at = x(seed);
    svg += "<path d=\"M" + Number(at) + " " + Number(top) + " V" + Number(top + kChartHeight) +
           "\" stroke=\"#eeeeee\"/>\n";
    if (at + 30 < left + kChartWidth - 40) {
      svg += Text(at, top + kChartHeight + 14, std::to_string(static_cast<long long>(seed)),
                  "font-size=\"10\" text-anchor=\"middle\" fill=\"#444444\"");
    }
  }
  svg += Text(left + kChartWidth, top + kChartHeight + 14,
              std::to_string(seeds) + " seeds (log scale)",
              "font-size=\"10\" text-anchor=\"end\" fill=\"#444444\"");
  const double widest = 1.2 + 0.6 * static_cast<double>(seeded.size() - 1);
  for (std::size_t i = 0; i < seeded.size(); ++i) {
    const SweepSummary& summary = *seeded[i];
    std::string d = "M" + Number(x(0)) + " " + Number(y(0));
    std::size_t count = 0;
    for (const std::uint64_t place : Rises(summary, states)) {
      d += " H" + Number(x(static_cast<double>(place))) + " V" +
           Number(y(static_cast<double>(++count)));
    }
    const double endX = x(static_cast<double>(summary.seeds));
    d += " H" + Number(endX);
    const char* colour = ColourOf(summary.schedule);
    svg += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
           Number(widest - 0.6 * static_cast<double>(i)) + "\"" + DashOf(LegendKey(summary)) +
           "><title>" + Xml(summary.Key() + ": " + std::to_string(count)) + "</title></path>\n";
    svg += "<circle cx=\"" + Number(endX) + "\" cy=\"" + Number(y(static_cast<double>(count))) +
           "\" r=\"3\" fill=\"" + colour + "\" stroke=\"#ffffff\"/>\n";
  }
  return svg;
}

// A sweep's verdict in a few words: failed and why, or passed, and whether
// its outcomes still grew at its end.
struct Said {
  std::string words;
  bool failed = false;
};

Said VerdictOf(const SweepSummary& summary) {
  const Verdict verdict = Judge(summary);
  Said said;
  std::string runs =
      std::to_string(summary.runs) +
      (summary.Bounded() ? " schedules within " + std::to_string(summary.bound) : " seeds");
  if (summary.violated > 0 || !verdict.neverReached.empty()) {
    said.failed = true;
    said.words = runs + ": FAIL";
    if (summary.violated > 0) said.words += ", " + std::to_string(summary.violated) + " violated";
    if (!verdict.neverReached.empty()) {
      said.words += ", " + std::to_string(verdict.neverReached.size()) + " claims never reached";
    }
    return said;
  }
  said.words = runs + ": pass";
  if (summary.partsRun.size() != summary.parts) return {said.words + ", a part alone", false};
  if (summary.interrupted) said.words += ", interrupted";
  if (summary.Bounded()) {
    said.words += ", complete";
  } else if (verdict.late == 0) {
    said.words += ", saturated";
  } else if (verdict.late > 0) {
    said.words += ", growing: " + std::to_string(verdict.late) + " new in the last tenth";
  }
  if (!verdict.judged && !summary.Bounded()) said.words += ", claims not judged";
  return said;
}

// The panel beside a scenario's charts: each sweep's verdict, keyed in its
// line's colour, then the claims, those every sweep they are claimed of
// reached in one list, each other on a line of its own in red.
std::string Panel(const std::string& scenario, const std::vector<SweepSummary>& summaries,
                  double left, double top, double& bottom) {
  std::string svg;
  double line = top;
  for (const SweepSummary& summary : summaries) {
    if (summary.scenario != scenario) continue;
    const Said said = VerdictOf(summary);
    const std::string key = LegendKey(summary);
    svg += "<path d=\"M" + Number(left) + " " + Number(line - 4) + " h18\" stroke=\"" +
           ColourOf(summary.schedule) + "\" stroke-width=\"2\"" + DashOf(key) + "/>\n";
    for (const std::string& text : Wrapped(key + "  " + said.words, kPanelCharacters - 4)) {
      svg += Text(left + 24, line, text,
                  std::string("font-size=\"11\" fill=\"") + (said.failed ? kFail : "#222222") +
                      "\"" + (said.failed ? " font-weight=\"bold\"" : ""));
      line += kLineHeight;
    }
  }
  const Scenario* found = FindScenario(scenario);
  std::string reached;
  std::vector<std::string> missed;
  for (const Claim& claim : found != nullptr ? found->claims : std::vector<Claim>{}) {
    std::uint64_t fewest = 0;
    bool claimed = false;
    std::string by;
    for (const SweepSummary& summary : summaries) {
      if (summary.scenario != scenario || !claim.Of(summary.schedule, summary.faults)) continue;
      const auto reach = summary.states.find(claim.state);
      const std::uint64_t runs = reach == summary.states.end() ? 0 : reach->second.runs;
      if (runs == 0) by += (by.empty() ? "" : ", ") + LegendKey(summary);
      fewest = claimed ? std::min(fewest, runs) : runs;
      claimed = true;
    }
    if (!claimed) continue;
    if (by.empty()) {
      reached += (reached.empty() ? "" : ", ") + std::string(claim.state) + " (" +
                 std::to_string(fewest) + ")";
    } else {
      missed.push_back(std::string("not reached: ") + claim.state + ", by " + by);
    }
  }
  if (!reached.empty()) {
    for (const std::string& text :
         Wrapped("claims reached by every sweep claimed of, at least this often: " + reached,
                 kPanelCharacters)) {
      svg += Text(left, line + 4, text, "font-size=\"11\" fill=\"#333333\"");
      line += kLineHeight;
    }
  }
  for (const std::string& miss : missed) {
    for (const std::string& text : Wrapped(miss, kPanelCharacters)) {
      svg += Text(left, line + 4, text, std::string("font-size=\"11\" fill=\"") + kFail + "\"");
      line += kLineHeight;
    }
  }
  bottom = line;
  return svg;
}

// What is told beneath a scenario's charts, a line each: the claims no
// seed reached, and each bounded search.
std::vector<std::string> NotesOf(const std::string& scenario,
                                 const std::vector<SweepSummary>& summaries) {
  std::vector<std::string> notes;
  for (const SweepSummary& summary : summaries) {
    if (summary.scenario != scenario) continue;
    if (summary.interrupted) {
      notes.push_back(summary.Key() + " interrupted: " + std::to_string(summary.seeds) +
                      " seeds ran before a stop signal");
    }
    for (const std::string& state : Judge(summary).neverReached) {
      notes.push_back(summary.Key() + " never reached " + state);
    }
    if (!summary.Bounded()) continue;
    notes.push_back(std::string("bounded within ") + std::to_string(summary.bound) +
                    (summary.faults ? " with each single fault" : "") + ": " +
                    std::to_string(summary.runs) + " schedules" +
                    (summary.partsRun.size() == summary.parts ? ", complete" : ", a part") + ", " +
                    std::to_string(summary.outcomes.size()) + " outcomes, " +
                    std::to_string(summary.states.size()) + " states");
  }
  std::vector<std::string> lines;
  for (const std::string& note : notes) {
    for (const std::string& line : Wrapped(note, kNoteCharacters)) lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string VerdictSvg(const std::vector<SweepSummary>& summaries) {
  std::vector<std::string> scenarios;
  std::vector<std::string> keys;  // the seeded schedules drawn, for the legend
  std::size_t failed = 0;
  for (const SweepSummary& summary : summaries) {
    if (std::find(scenarios.begin(), scenarios.end(), summary.scenario) == scenarios.end()) {
      scenarios.push_back(summary.scenario);
    }
    const std::string key = LegendKey(summary);
    if (!summary.Bounded() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
      keys.push_back(key);
    }
    if (VerdictOf(summary).failed) ++failed;
  }
  // Each row drawn first, to know its height.
  std::string rows;
  double top = kTop;
  for (const std::string& scenario : scenarios) {
    std::vector<const SweepSummary*> seeded;
    for (const SweepSummary& summary : summaries) {
      if (summary.scenario == scenario && !summary.Bounded()) seeded.push_back(&summary);
    }
    rows +=
        Text(kMargin, top + 12, scenario, "font-size=\"14\" font-weight=\"bold\" fill=\"#111111\"");
    if (!seeded.empty()) {
      rows += Chart(seeded, false, kMargin, top + 36, "distinct outcomes");
      rows += Chart(seeded, true, 2 * kMargin + kChartWidth, top + 36, "states reached");
    }
    double line = top + 36 + kChartHeight + 32;
    for (const std::string& note : NotesOf(scenario, summaries)) {
      rows += Text(kMargin, line, note, "font-size=\"11\" fill=\"#333333\"");
      line += kLineHeight;
    }
    double panelBottom = 0;
    rows += Panel(scenario, summaries, kWidth - kPanelWidth - kMargin / 2, top + 40, panelBottom);
    top = std::max({top + kChartsHeight, line + 10, panelBottom + 16});
  }
  const double height = (scenarios.empty() ? kTop + 40 : top) + 16;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Number(kWidth) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(kWidth) +
      " " + Number(height) +
      "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";
  std::string title = "printsim_sweep: distinct outcomes and reached states against seeds";
  if (!summaries.empty()) {
    title += failed == 0 ? ", every sweep passed"
                         : ", " + std::to_string(failed) + " of " +
                               std::to_string(summaries.size()) + " sweeps FAILED";
  }
  svg += Text(kMargin, 26, title,
              std::string("font-size=\"16\" fill=\"") + (failed == 0 ? "#111111" : kFail) + "\"");
  double legendX = kMargin;
  for (const std::string& key : keys) {
    const std::string schedule = key.substr(0, key.find(' '));
    svg += "<path d=\"M" + Number(legendX) + " 44 h24\" stroke=\"" + ColourOf(schedule) +
           "\" stroke-width=\"2\"" + DashOf(key) + "/>\n";
    svg += Text(legendX + 30, 48, key, "font-size=\"12\" fill=\"#222222\"");
    legendX += 40 + 7.5 * static_cast<double>(key.size());
  }
  if (summaries.empty())
    svg += Text(kMargin, kTop + 40, "no sweep was run", "font-size=\"14\" fill=\"#444444\"");
  return svg + rows + "</svg>\n";
}

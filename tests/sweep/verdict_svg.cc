// The verdict's picture: for each scenario, two charts side by side (the
// distinct outcomes and the states reached, each against the seeds run),
// a line for each seeded schedule, and the bounded search told below them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sweep/verdict.h"
#include "trace/escape.h"

namespace {

constexpr double kWidth = 960;
constexpr double kMargin = 56;
constexpr double kChartWidth = (kWidth - 3 * kMargin) / 2;
constexpr double kChartHeight = 150;
constexpr double kRowHeight = kChartHeight + 82;  // with no note beneath
constexpr double kNoteHeight = 15;
constexpr double kTop = 64;
// The characters of a note's line that fit the picture's width at its size.
constexpr std::size_t kNoteCharacters = 150;

// The schedules' colours, from a palette told apart by the common colour
// deficiencies; a sweep with faults is drawn dashed in its schedule's, one
// on system threads dotted.
const char* DashOf(const std::string& key) {
  if (key.find(" system-threads") != std::string::npos) return " stroke-dasharray=\"2 3\"";
  if (key.find(" faults") != std::string::npos) return " stroke-dasharray=\"6 3\"";
  return "";
}

// A seeded sweep's name in the legend: its schedule and how it ran.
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

std::string Text(double x, double y, const std::string& text, const char* style) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + Xml(text) +
         "</text>\n";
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

// One chart: each summary's count against its seeds, as steps.
std::string Chart(const std::vector<const SweepSummary*>& seeded, bool states, double left,
                  double top, const char* title) {
  std::uint64_t seeds = 1;
  std::size_t most = 1;
  for (const SweepSummary* summary : seeded) {
    seeds = std::max(seeds, summary->seeds);
    most = std::max(most, states ? summary->states.size() : summary->outcomes.size());
  }
  auto x = [&](double place) { return left + kChartWidth * place / static_cast<double>(seeds); };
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
  svg += Text(left + kChartWidth, top + kChartHeight + 14, std::to_string(seeds) + " seeds",
              "font-size=\"10\" text-anchor=\"end\" fill=\"#444444\"");
  svg += Text(left, top + kChartHeight + 14, "0", "font-size=\"10\" fill=\"#444444\"");
  for (const SweepSummary* summary : seeded) {
    std::string d = "M" + Number(x(0)) + " " + Number(y(0));
    std::size_t count = 0;
    for (const std::uint64_t place : Rises(*summary, states)) {
      d += " H" + Number(x(static_cast<double>(place))) + " V" +
           Number(y(static_cast<double>(++count)));
    }
    d += " H" + Number(x(static_cast<double>(summary->seeds)));
    svg += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + ColourOf(summary->schedule) +
           "\" stroke-width=\"2\"" + DashOf(LegendKey(*summary)) + "><title>" +
           Xml(summary->Key() + ": " + std::to_string(count)) + "</title></path>\n";
  }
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
  // A note longer than the picture is wide goes on at a word.
  std::vector<std::string> lines;
  for (std::string note : notes) {
    while (note.size() > kNoteCharacters) {
      std::size_t cut = note.rfind(' ', kNoteCharacters);
      if (cut == std::string::npos || cut == 0) cut = kNoteCharacters;
      lines.push_back(note.substr(0, cut));
      note = "    " + note.substr(note[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(note);
  }
  return lines;
}

}  // namespace

std::string VerdictSvg(const std::vector<SweepSummary>& summaries) {
  std::vector<std::string> scenarios;
  std::vector<std::string> keys;  // the seeded schedules drawn, for the legend
  for (const SweepSummary& summary : summaries) {
    if (std::find(scenarios.begin(), scenarios.end(), summary.scenario) == scenarios.end()) {
      scenarios.push_back(summary.scenario);
    }
    const std::string key = LegendKey(summary);
    if (!summary.Bounded() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
      keys.push_back(key);
    }
  }
  std::vector<std::vector<std::string>> notes;
  double height = kTop + 16 + (scenarios.empty() ? kRowHeight : 0);
  for (const std::string& scenario : scenarios) {
    notes.push_back(NotesOf(scenario, summaries));
    height += kRowHeight + kNoteHeight * static_cast<double>(notes.back().size());
  }
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Number(kWidth) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(kWidth) +
      " " + Number(height) +
      "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";
  svg += Text(kMargin, 26, "printsim_sweep: distinct outcomes and reached states against seeds",
              "font-size=\"16\" fill=\"#111111\"");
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
  double top = kTop;
  for (std::size_t row = 0; row < scenarios.size(); ++row) {
    const std::string& scenario = scenarios[row];
    std::vector<const SweepSummary*> seeded;
    for (const SweepSummary& summary : summaries) {
      if (summary.scenario == scenario && !summary.Bounded()) seeded.push_back(&summary);
    }
    svg +=
        Text(kMargin, top + 12, scenario, "font-size=\"14\" font-weight=\"bold\" fill=\"#111111\"");
    if (!seeded.empty()) {
      svg += Chart(seeded, false, kMargin, top + 36, "distinct outcomes");
      svg += Chart(seeded, true, 2 * kMargin + kChartWidth, top + 36, "states reached");
    }
    double line = top + 36 + kChartHeight + 32;
    for (const std::string& note : notes[row]) {
      svg += Text(kMargin, line, note, "font-size=\"11\" fill=\"#333333\"");
      line += kNoteHeight;
    }
    top += kRowHeight + kNoteHeight * static_cast<double>(notes[row].size());
  }
  return svg + "</svg>\n";
}

// What a whole run of printsim must show, whatever the interleaving of the
// runner and its print threads: the runner's report lines in order, only the
// print threads' own messages between them, and three output files, each its
// job cut after a line, the first whole. Shared by the whole-run test, which
// runs the program, and the seed sweep, which runs it in-process.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// The run's input files, each name with its text: abc.txt, nts.txt and
/// asdf.txt, in that order.
std::vector<std::pair<std::string, std::string>> WholeRunInputs();
/// Writes the run's input files into `folder`; returns the text of abc.txt.
std::string WriteWholeRunInputs(const std::string& folder);

/// What is wrong with a run's transcript; empty when nothing is.
std::vector<std::string> WholeRunTranscriptProblems(const std::string& transcript);

/// What is wrong with the output files in `folder` of a run whose abc.txt
/// held `abc`. With `exactPacing`, as in virtual time, every page stamp of a
/// file is one second after the one before.
std::vector<std::string> WholeRunOutputProblems(const std::string& folder, const std::string& abc,
                                                bool exactPacing);

/// The pages of each output file in `folder`, earliest first, as "4/2/2",
/// with "+cut" after a file whose last page a stop cut ("4/3+cut/1").
std::string PagesPerFile(const std::string& folder);

/// The class of a whole run's outcome by its output files, as the stop
/// suite's race at 18 s and the print suite's stop at 20 s decide it: "A"
/// 4/4/1 (the worker missed the stop at 18 s), "B" 4/2/2 (it caught the
/// stop in its page pause), "C" 4/3/2 (the runner woke late at 18 s: the
/// second job printed its third page first), "D" 4/4/2 (the runner woke
/// late at 20 s: the third job printed its second page), "E" when a stop
/// cut a page, else "other".
std::string WholeRunClass(const std::string& folder);
/// The classes WholeRunClass tells, in order.
extern const char* const kWholeRunClasses[6];

/// Seconds since the epoch of a "YYYY-MM-DD hh:mm:ss" stamp or a
/// "YYYYMMDDhhmmss" name, read as UTC: for differences between them.
long long StampSeconds(const std::string& stamp);

/// `text` with every page stamp and output name written as seconds after
/// `origin` ("+3", "+3-1.txt"), so that runs that started at different
/// times compare byte for byte.
std::string RelativeTimes(const std::string& text, long long origin);

// What a whole run of printsim must show, whatever the interleaving of the
// runner and its print threads: the runner's report lines in order, only the
// print threads' own messages between them, and three output files, each its
// job cut after a line, the first whole. Shared by the whole-run test, which
// runs the program, and the seed sweep, which runs it in-process.
#pragma once

#include <string>
#include <vector>

/// Writes the run's input files (abc.txt, nts.txt, asdf.txt) into `folder`;
/// returns the text of abc.txt.
std::string WriteWholeRunInputs(const std::string& folder);

/// What is wrong with a run's transcript; empty when nothing is.
std::vector<std::string> WholeRunTranscriptProblems(const std::string& transcript);

/// What is wrong with the output files in `folder` of a run whose abc.txt
/// held `abc`. With `exactPacing`, as in virtual time, every page stamp of a
/// file is one second after the one before.
std::vector<std::string> WholeRunOutputProblems(const std::string& folder, const std::string& abc,
                                                bool exactPacing);

/// Seconds since the epoch of a "YYYY-MM-DD hh:mm:ss" stamp or a
/// "YYYYMMDDhhmmss" name, read as UTC: for differences between them.
long long StampSeconds(const std::string& stamp);

/// `text` with every page stamp and output name written as seconds after
/// `origin` ("+3", "+3-1.txt"), so that runs that started at different
/// times compare byte for byte.
std::string RelativeTimes(const std::string& text, long long origin);

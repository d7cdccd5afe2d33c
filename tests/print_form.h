// Helpers that read output files back: split a print into its lines and tell
// page stamps from printed lines.
#pragma once

#include <string>
#include <vector>

/// The lines of `text`, each without its newline; a last line without a
/// newline is kept too.
std::vector<std::string> SplitLines(const std::string& text);

/// True for a "YYYY-MM-DD hh:mm:ss" page stamp.
bool IsPageStamp(const std::string& line);

/// What printing `text` whole writes, with a placeholder for each page stamp.
/// For texts whose lines are shorter than 254 bytes.
std::string FullPrint(const std::string& text);

/// True when `output` is `expected` cut after one of its lines, reading every
/// page stamp of `expected` as "any stamp".
bool IsPrefixAtLineBoundary(const std::string& output, const std::string& expected);

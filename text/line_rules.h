// What a line is to the printer and how many make a page: the three
// numbers every rule of a text rests on.
#pragma once

constexpr int kLineBytes = 254;  // longest line one read returns
constexpr int kPrintWidth = 30;  // bytes of a line that are printed
constexpr int kLinesPerPage = 10;

// The line reader every readable content description shares: lines split
// into words at blanks and tabs, "#" comments and empty lines skipped, a
// control character refused, and the first refusal reported with its line
// number as "contentgen: LABEL line N: WHY".
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Parses one line's words; false with `error` set refuses the line.
using DescriptionLineParser =
    std::function<bool(const std::vector<std::string>& words, std::string& error)>;

// False after the first refused line (reported on `err`).
bool parseDescriptionLines(const std::string& text, const std::string& label, std::ostream& err,
                           const DescriptionLineParser& parseLine);

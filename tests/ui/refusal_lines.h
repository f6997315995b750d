// The error lines a refused saved record left in the log, and a loop that
// sets every four- and two-byte place of a record to the values at the
// edges of counts and ranges, for the readers of saved interface state.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/support/test_support.h"

inline std::vector<std::string> refusalLines(const LogCapture& log) {
  std::vector<std::string> lines;
  for (const LogMessage& m : log.messages()) {
    if (m.level <= LOG_ERROR) lines.push_back(m.text);
  }
  return lines;
}

// Calls `visit(bytes, label)` with each copy of `record` in which one place
// holds one extreme count or length.
template <typename Visit>
void forEachExtremeField(const std::string& record, Visit visit) {
  static const uint32_t kWords[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  static const uint16_t kHalves[] = {0x7FFFu, 0x8000u, 0xFFFFu};
  for (size_t at = 0; at + 2 <= record.size(); ++at) {
    for (uint32_t word : kWords) {
      if (at + 4 > record.size()) break;
      std::string bytes = record;
      std::memcpy(&bytes[at], &word, 4);
      visit(bytes, "u32 " + std::to_string(word) + " at " + std::to_string(at));
    }
    for (uint16_t half : kHalves) {
      std::string bytes = record;
      std::memcpy(&bytes[at], &half, 2);
      visit(bytes, "u16 " + std::to_string(half) + " at " + std::to_string(at));
    }
  }
}

// Says once why a saved record was refused. A reader keeps one while it
// reads; its own line is logged only when none of the readers it called
// (nor anything else in between) has logged an error already, so a refused
// record reaches the log as one line, not one per nested caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/log.h"

class FieldReader;

class RecordRefusal {
 public:
  RecordRefusal();
  ~RecordRefusal();
  RecordRefusal(const RecordRefusal&) = delete;
  RecordRefusal& operator=(const RecordRefusal&) = delete;

  // An error line was logged since construction.
  bool explained() const { return m_errors.load(std::memory_order_relaxed) > 0; }
  // The error line, unless one was logged already; returns `result` (the
  // reader's negative result).
  int32_t refuse(int32_t result, const char* format, ...) LOG_PRINTF(3, 4);

 private:
  std::atomic<int> m_errors{0};
  int m_listener = 0;
};

// What broke a failed reader, for the refusal line that names its record:
// "its field [flags] runs past the end of the data", "its field [name]
// declares [300] bytes, past its limit of [127]" and so on. The field is
// the one the reader named last (`FieldReader::field`).
std::string readFault(const FieldReader& r);

// The once-only refusal line of saved-record readers.
#include "core/record_refusal.h"

#include <cstdarg>

RecordRefusal::RecordRefusal()
    : m_listener(addLogListener([this](const LogMessage& m) {
        if (m.level <= LOG_ERROR) m_errors.fetch_add(1, std::memory_order_relaxed);
      })) {}

RecordRefusal::~RecordRefusal() { removeLogListener(m_listener); }

int32_t RecordRefusal::refuse(int32_t result, const char* format, ...) {
  if (!explained()) {
    va_list args;
    va_start(args, format);
    logMessageV(LOG_KIND_ERRORS, LOG_ERROR, format, args);
    va_end(args);
  }
  return result;
}

// The once-only refusal line of saved-record readers.
#include "core/record_refusal.h"

#include <cstdarg>
#include <cstdio>

#include "core/field_io.h"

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

std::string readFault(const FieldReader& r) {
  const std::string field = std::string("its field [") + (r.fieldName() ? r.fieldName() : "?") + "]";
  char line[160];
  switch (r.fault()) {
    case FieldReader::Fault::TextLength:
      return "the length of " + field + " runs past the end of the data";
    case FieldReader::Fault::TextTooLong:
      snprintf(line, sizeof line, " declares [%u] bytes, past its limit of [%u]",
               unsigned(r.lastTextLength()), unsigned(r.lastTextLimit()));
      return field + line;
    case FieldReader::Fault::TextData:
      snprintf(line, sizeof line, " of [%u] bytes runs past the end of the data",
               unsigned(r.lastTextLength()));
      return field + line;
    case FieldReader::Fault::Count:
      return field + " counts more records than the data can hold";
    case FieldReader::Fault::Invalid:
      return field + " holds an invalid value";
    case FieldReader::Fault::Nested:
      return field + " is broken";
    case FieldReader::Fault::ShortData:
    case FieldReader::Fault::None:
      break;
  }
  return field + " runs past the end of the data";
}

// Path texts of the module data, built by prefixing.
#include "modules/sf_module_path.h"

#include <cstring>

#include "core/log.h"

// Builds a text backwards in a zero-filled buffer: the constructor sets the last piece against the
// terminator, and prepend moves m_start down for what goes in front.
SFModulePathBuffer::SFModulePathBuffer(std::string_view text) {
  const size_t n = text.size() < kSize - 1 ? text.size() : kSize - 1;
  m_start = kSize - 1 - n;
  std::memcpy(m_text + m_start, text.data(), n);
}

void SFModulePathBuffer::prepend(std::string_view part, std::string_view separator) {
  const size_t n = part.size() + separator.size();
  // m_start is also the room left: after "abc" it is 124.
  if (n > m_start) {
    logError("Can't add string to start : Out of pre-allocated buffer size");
    return;
  }
  m_start -= n;
  std::memcpy(m_text + m_start, part.data(), part.size());
  std::memcpy(m_text + m_start + part.size(), separator.data(), separator.size());
}

void SFModulePathBuffer::copyTo(char* out) const { std::memcpy(out, c_str(), kSize - m_start); }

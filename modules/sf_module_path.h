// The 128-character text that the module data's path queries build from
// its end towards its start.
#pragma once

#include <cstddef>
#include <string_view>

class SFModulePathBuffer {
 public:
  static constexpr size_t kSize = 128;

  // Begins the text with `text` cut to the buffer.
  explicit SFModulePathBuffer(std::string_view text);
  // Puts `part` then `separator` in front of the text; a part that would
  // make the text longer than 127 characters is left out (logged).
  void prepend(std::string_view part, std::string_view separator);
  const char* c_str() const { return m_text + m_start; }
  // Copies the text into `out` (kSize characters).
  void copyTo(char* out) const;

 private:
  char m_text[kSize] = {};
  size_t m_start = kSize - 1;  // the text runs from here to the terminator
};

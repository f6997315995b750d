// A text split into its lines at CR and LF; the options file and other text
// files are read through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DataStream;
class WinFileStream;

class TextLines {
 public:
  // The most a read takes from a stream.
  static constexpr int32_t kReadMax = 1048576;

  // Splits `text` into lines. A line ends at the first CR or LF; CR LF,
  // LF CR, CR LF CR and LF LF each count as one break. With `keepRaw` every
  // line is kept as it stands; otherwise lines are trimmed of blanks and
  // empty ones dropped. Replaces what the object held.
  void split(const std::string& text, bool keepRaw);
  // Reads the text from the stream's position to its end (at most kReadMax
  // bytes) and splits it. A zero byte ends the text, and the stream is left
  // just after it. False when the stream cannot be read.
  bool read(DataStream& stream, bool keepRaw);

  int32_t count() const { return int32_t(m_lines.size()); }
  const std::string& line(int32_t i) const { return m_lines[size_t(i)]; }
  const std::vector<std::string>& lines() const { return m_lines; }
  // The whole text as it was given or read.
  const std::string& text() const { return m_text; }

 private:
  std::vector<std::string> m_lines;
  std::string m_text;
};

// Opens a text file for reading; null when it cannot be opened.
std::unique_ptr<WinFileStream> openTextFile(const std::string& path);

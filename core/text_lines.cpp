// Splitting texts and text streams into lines.
#include "core/text_lines.h"


#include "core/text_convert.h"
#include "core/win_file_stream.h"

void TextLines::split(const std::string& text, bool keepRaw) {
  m_lines.clear();
  m_text = text;
  // The appended break ends a last line that has none.
  std::string work = text + '\r';
  // Each pass takes the characters up to the next break, then steps over the whole break. An empty
  // text still gives one empty line with keepRaw, from the appended CR.
  size_t pos = 0;
  for (;;) {
    size_t brk = work.find_first_of("\r\n", pos);
    if (brk == std::string::npos) break;
    std::string line = work.substr(pos, brk - pos);
    if (!keepRaw) line = trimSpaces(line);
    if (keepRaw || !line.empty()) m_lines.push_back(std::move(line));
    pos = brk + 1;
    // The order of the two tests makes CR LF CR one break, while LF LF LF is two and leaves an
    // empty line between them.
    if (pos < work.size() && work[pos] == '\n') ++pos;
    if (pos < work.size() && work[pos] == '\r') ++pos;
  }
}

bool TextLines::read(DataStream& stream, bool keepRaw) {
  const int32_t start = stream.tell();
  int32_t want = stream.remaining();
  if (want > kReadMax) want = kReadMax;
  std::string text(size_t(want), '\0');
  int32_t got = want > 0 ? stream.read(&text[0], want) : 0;
  bool ok = got >= 0;
  text.resize(got > 0 ? size_t(got) : 0);
  size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    text.resize(zero);
    // Offsets count from where the read began: start 100 with the zero at index 5 leaves the
    // stream at 106.
    stream.seekTo(start + int32_t(zero) + 1);
  }
  split(text, keepRaw);
  return ok;
}

std::unique_ptr<WinFileStream> openTextFile(const std::string& path) {
  return WinFileStream::openFileForRead(path);
}

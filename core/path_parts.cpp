/*
 * Turns path text into a list of components plus a root flag, and back. split normalises
 * separators and adds to what is already held, join rebuilds the text, and the extension methods
 * work on the last component alone.
 */
#include "core/path_parts.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"

void PathParts::split(const char* text) {
  if (!text) return;
  size_t length = std::strlen(text);
  if (length == 0 || length >= kMaxText) return;
  std::string work;
  work.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '"') continue;
    work += c == '/' ? '\\' : c;
  }
  if (work.size() > 1 && work[0] != '\\' && work[1] == ':') {
    // A drive: an absolute path replaces what was there.
    m_components.clear();
    m_rooted = false;
  } else if (!work.empty() && work[0] == '\\' && m_components.empty()) {
    // A leading separator sets the root only while no components are held; later it is simply
    // dropped.
    m_rooted = true;
  }
  size_t start = 0;
  // `c:/a//b.txt` gives `c:`, `a` and `b.txt`; at the doubled separator cut equals start, so
  // nothing is added.
  while (start <= work.size()) {
    size_t cut = work.find('\\', start);
    if (cut == std::string::npos) cut = work.size();
    if (cut > start) m_components.push_back(work.substr(start, std::min(cut - start, kMaxComponent)));
    start = cut + 1;
  }
}

std::string PathParts::join(int n) const {
  std::string out = m_rooted ? "\\" : "";
  if (m_components.empty()) return out;
  size_t take = n < 0 || size_t(n) > m_components.size() ? m_components.size() : size_t(n);
  if (take == 0) take = 1;
  for (size_t i = 0; i < take; ++i) {
    if (i > 0) out += '\\';
    out += m_components[i];
  }
  return out;
}

void PathParts::append(const PathParts& other) {
  // An object that already holds components keeps its own root state, since the other's parts
  // follow them.
  if (m_components.empty() && !m_rooted) m_rooted = other.m_rooted;
  m_components.insert(m_components.end(), other.m_components.begin(), other.m_components.end());
}

int PathParts::stripExtension() {
  if (m_components.empty()) return -1;
  std::string& name = m_components.back();
  int i = int(name.size()) - 1;
  for (; i >= 0; --i) {
    // split leaves no backslash inside a component, but setLast stores its text unsplit, so one
    // can occur here.
    if (name[size_t(i)] == '\\') break;
    if (name[size_t(i)] == '.') {
      // `a.b.c` becomes `a.b` with result 3; `.cfg` stays whole with result 0.
      if (i > 0 && name[size_t(i) - 1] != '\\') name.resize(size_t(i));
      break;
    }
  }
  return i;
}

void PathParts::setExtension(const std::string& extension) {
  if (m_components.empty()) return;
  stripExtension();
  // The extension is added as given, so it must bring its own dot; an empty one just strips.
  setLast(m_components.back() + extension);
}

std::string PathParts::extension() const {
  if (m_components.empty()) return std::string();
  const std::string& name = m_components.back();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  size_t length = name.size() - dot;
  if (length > kMaxExtension) {
    logError("Can't add string to start : Out of pre-allocated buffer size");
    // The tail kept here no longer includes the dot.
    return name.substr(name.size() - kMaxExtension);
  }
  return name.substr(dot);
}

bool PathParts::endsWith(const char* text) const {
  if (!text || m_components.empty()) return false;
  const std::string& name = m_components.back();
  size_t n = std::strlen(text);
  return n <= name.size() && name.compare(name.size() - n, n, text) == 0;
}

void PathParts::setLast(const std::string& text) {
  if (m_components.empty()) return;
  m_components.back() = text.substr(0, kMaxComponent);
}

void PathParts::clear() {
  m_components.clear();
  m_rooted = false;
}

// A path as a list of components. Separators are backslashes ("/" counts as
// one), double quotes are dropped and empty components vanish, so leading,
// trailing and doubled separators disappear. A drive ("c:...") starts a new
// absolute path. On this platform an absolute host path appears in engine
// form with a leading "\" ("\home\u\.local\share"): a path split into an
// empty object keeps that root, and joining gives it back.
#pragma once

#include <string>
#include <vector>

class PathParts {
 public:
  // A component holds at most this many characters.
  static constexpr size_t kMaxComponent = 1023;
  // A text of this many characters or more is not split.
  static constexpr size_t kMaxText = 2048;
  // An extension text holds at most this many characters.
  static constexpr size_t kMaxExtension = 127;

  PathParts() = default;
  explicit PathParts(const char* text) { split(text); }
  explicit PathParts(const std::string& text) { split(text.c_str()); }

  // Appends the components of a text (an absolute drive path replaces).
  void split(const char* text);
  void split(const std::string& text) { split(text.c_str()); }
  // The first n components joined with backslashes (-1 or an n above the
  // count: all; 0 like 1); empty for an empty object (the root alone when
  // rooted).
  std::string join(int n = -1) const;
  void append(const PathParts& other);

  // In the last component, searches back from the end and stops at a
  // backslash or at the first dot, which is cut off unless it begins the
  // name. Returns the index where the search stopped (-1: the start).
  int stripExtension();
  void setExtension(const std::string& extension);
  // The text from the last dot of the last component to its end, dot
  // included; empty without a dot. A longer one than kMaxExtension is logged
  // and keeps its last kMaxExtension characters.
  std::string extension() const;
  bool endsWith(const char* text) const;

  int count() const { return int(m_components.size()); }
  bool empty() const { return m_components.empty(); }
  bool rooted() const { return m_rooted; }
  const std::string& component(int i) const { return m_components[size_t(i)]; }
  const std::string& last() const { return m_components.back(); }
  // Replaces the last component (cut to kMaxComponent); nothing when empty.
  void setLast(const std::string& text);
  void clear();

 private:
  std::vector<std::string> m_components;
  bool m_rooted = false;
};

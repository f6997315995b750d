// Lists of names for choosers and guessers (`NameList`, `StringHelper`):
// the resources of one group of the file database or the instance names of
// the current scene's models or particles, and the filter that narrows a
// list to the names holding a text, ordered by where it occurs.
#pragma once

#include <cstddef>
#include <cstdint>

enum NameGroup : int32_t {
  NameGroup_MODELS = 0,      // ".mh4" files, then the scene's NPC groups ("$name")
  NameGroup_EFFECTS = 1,     // ".effect" files
  NameGroup_ANIMATIONS = 2,  // ".ani4" files
  NameGroup_SCENE_MODELS = 3,
  NameGroup_SCENE_PARTICLES = 4,
};

// Zero-terminated 128-byte entries (at most 127 characters); growing keeps
// the first entries and zero-fills the rest, appending doubles the capacity
// from at least 1.
class NameList {
 public:
  static constexpr size_t kNameMax = 127;
  struct Entry {
    char text[kNameMax + 1];
  };

  NameList() = default;
  ~NameList();
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  // False when the memory cannot be had (the list is then unchanged).
  bool resize(int32_t count);
  // Appends a copy (at most 127 characters); false when memory runs out.
  bool append(const char* name);
  void clear();

  int32_t count() const { return m_count; }
  int32_t capacity() const { return m_capacity; }
  const char* at(int32_t i) const { return m_entries[i].text; }
  char* mutableAt(int32_t i) { return m_entries[i].text; }

 private:
  Entry* m_entries = nullptr;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
};

class StringHelper {
 public:
  // Empties the list and fills it with the group's names; false, logged
  // ("StringHelper: Group NOT supported"), for another group.
  StringHelper(NameList& list, int32_t group);
  bool ok() const { return m_ok; }

  // `out` becomes the names of `in` that hold `text` (or, with `exclude`,
  // that do not), ordered by where it occurs; a negative limit also drops
  // names where the text runs on into a separator, a positive one keeps at
  // most that many. True when the limit cut names off.
  static bool filterNames(const NameList& in, NameList& out, const char* text, bool exclude,
                          int32_t limit);

 private:
  bool m_ok = false;
};

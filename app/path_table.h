// The run-time paths: 142 text slots of at most 1023 characters. Slots 0..42
// are base values set by code; the others are derived from them and rebuilt
// whenever a base slot changes.
#pragma once

#include <array>
#include <string>

class PathTable {
 public:
  static constexpr int kSlotCount = 142;
  static constexpr int kBaseSlots = 43;
  static constexpr size_t kMaxLength = 1023;

  PathTable();

  // Sets a slot (cut to 1023 characters); setting a base slot rebuilds the
  // derived ones. Slots outside 0..141 are ignored.
  void set(int slot, const std::string& text);
  const std::string& get(int slot) const;
  const char* c_str(int slot) const { return get(slot).c_str(); }
  void rebuild();

 private:
  std::array<std::string, kSlotCount> m_slots;
};

extern PathTable* g_paths;

// Joins two engine path parts with one backslash.
std::string joinPath(const std::string& a, const std::string& b);

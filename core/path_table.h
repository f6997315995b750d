// The run-time paths: 142 text slots of at most 1023 characters. Slots 0..42
// are base values set by code (the executable, the run-time root, the
// per-user folder, the language, scene, model and saved-game names); slots
// 43..141 are derived from them by fixed rules and all rebuilt whenever a
// base slot is set. Other code names a file by its slot.
#pragma once

#include <array>
#include <string>

#include "core/log.h"

class PathParts;

class PathTable {
 public:
  static constexpr int kSlotCount = 142;
  static constexpr int kBaseSlots = 43;
  static constexpr size_t kMaxLength = 1023;

  // Every slot empty except slot 23 "ru" and slot 31 "r:\".
  PathTable();

  // Copies the text (cut to 1023 characters) into the slot; setting a base
  // slot rebuilds the derived slots (a derived slot set directly keeps its
  // text until then). Slots outside 0..141 are ignored.
  void set(int slot, const std::string& text);
  void setf(int slot, const char* format, ...) LOG_PRINTF(3, 4);
  void setFromPath(int slot, const PathParts& path);
  // Lower-cases the base slots that are names (host paths keep their case)
  // and evaluates every derived slot in order.
  void recompute();

  const std::string& get(int slot) const;
  const char* c_str(int slot) const { return get(slot).c_str(); }

  // The saved-game extension of slots 105 and 107 (the configuration's
  // save_file_ext once it is read; ".jpg" before).
  void setSavedGameExtension(const std::string& extension);
  const std::string& savedGameExtension() const { return m_savedGameExtension; }

  // Whether a base slot holds a host path (which keeps its case).
  static bool isHostPathSlot(int slot);

 private:
  std::array<std::string, kSlotCount> m_slots;
  std::string m_savedGameExtension = ".jpg";
};

extern PathTable* g_paths;

// Joins two engine paths with one backslash (see PathParts for the rules).
std::string joinPath(const std::string& a, const std::string& b);

// The first folder upwards from `folder` (itself included) that holds
// "data.txt"; empty when none does.
std::string findRuntimeRoot(const std::string& folder);

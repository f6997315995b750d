/*
 * Keeps path texts in numbered slots: storing a base slot recomputes the derived ones from the
 * base values, so readers get finished paths without joining anything.
 */
#include "app/path_table.h"

PathTable* g_paths = nullptr;

namespace {
// Outlives every call, so get() can return a reference to it for a slot out of range.
const std::string kEmpty;
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  bool aSep = a.back() == '\\' || a.back() == '/';
  bool bSep = b.front() == '\\' || b.front() == '/';
  if (aSep && bSep) return a + b.substr(1);
  if (aSep || bSep) return a + b;
  return a + "\\" + b;
}

PathTable::PathTable() {
  m_slots[23] = "ru";
  m_slots[31] = "r:\\";
}

void PathTable::set(int slot, const std::string& text) {
  if (slot < 0 || slot >= kSlotCount) return;
  m_slots[slot] = text.size() > kMaxLength ? text.substr(0, kMaxLength) : text;
  if (slot < kBaseSlots) rebuild();
}

const std::string& PathTable::get(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return kEmpty;
  return m_slots[slot];
}

static std::string withExtension(const std::string& path, const std::string& ext) {
  size_t sep = path.find_last_of("\\/");
  size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: "a.b\run" becomes "a.b\run.log", not
  // "a.log".
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    return path.substr(0, dot) + ext;
  }
  return path + ext;
}

void PathTable::rebuild() {
  auto put = [this](int slot, const std::string& v) {
    m_slots[slot] = v.size() > kMaxLength ? v.substr(0, kMaxLength) : v;
  };
  // Slots 43 to 45 come first because 109 reads 44 and 111 reads 45.
  put(43, m_slots[1]);
  put(44, m_slots[2]);
  put(45, joinPath(m_slots[3], m_slots[4]));
  put(109, joinPath(m_slots[44], m_slots[0]));
  // Without the empty check, an empty slot 0 would turn the "log" folder itself into "log.log".
  put(111, m_slots[0].empty() ? std::string()
                              : withExtension(joinPath(joinPath(m_slots[45], "log"), m_slots[0]),
                                              ".log"));
}

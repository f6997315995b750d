// Name lists for choosers and guessers: the growable list, the groups it is
// filled from (file database, the current scene's object lists) and the
// filter that narrows a list to the names holding a text.
#include "geometry/name_list.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "files/file_database.h"
#include "geometry/npc_randomization.h"
#include "script/script_world_services.h"

namespace {

// The target must have room for 128 bytes. A null source gives an empty name, and zeroing the
// whole tail terminates even a name cut at 127 characters.
void copyName(char* target, const char* source) {
  size_t n = source ? strnlen(source, NameList::kNameMax) : 0;
  memcpy(target, source ? source : "", n);
  memset(target + n, 0, NameList::kNameMax + 1 - n);
}

bool isSeparator(char c) {
  switch (c) {
    case '_':
    case '-':
    case ' ':
    case '#':
    case '&':
    case '~':
    case '+':
    case '|':
    case ';':
      return true;
    default:
      return false;
  }
}

// The character of a name at `index`, or 0 past its end.
char charAt(const char* name, size_t index) {
  return index < strnlen(name, NameList::kNameMax + 1) ? name[index] : '\0';
}

void listFiles(NameList& list, const char* extension) {
  if (!g_fileDatabase) return;
  const int n = g_fileDatabase->countFiles(extension, "");
  // The resize fills the new entries with zeros, so a file without an id or a name stays in the
  // list as an empty entry.
  if (n <= 0 || !list.resize(n)) return;
  for (int i = 0; i < n; ++i) {
    const uint32_t id = g_fileDatabase->fileIdAt(extension, i, "");
    const char* name = id ? g_fileDatabase->fileName(id) : nullptr;
    if (name) copyName(list.mutableAt(i), name);
  }
}

void listSceneObjects(NameList& list, int type) {
  ScriptWorldFacade* facade = scriptWorldServices().facade;
  if (!facade) return;
  const int n = facade->countObjectsOfType(type);
  if (n <= 0 || !list.resize(n)) return;
  for (int i = 0; i < n; ++i) {
    // The facade counts its list places from 1.
    copyName(list.mutableAt(i), facade->objectNameAt(type, i + 1).c_str());
  }
}

}  // namespace

NameList::~NameList() { clear(); }

bool NameList::resize(int32_t count) {
  if (count < 0) return false;
  // Grows to exactly `count`; the new block is allocated first, so a failure leaves the old list
  // intact. The value-initialized array is already zero beyond the copied entries.
  if (count > m_capacity) {
    Entry* grown = new (std::nothrow) Entry[size_t(count)]();
    if (!grown) return false;
    if (m_count) memcpy(grown, m_entries, sizeof(Entry) * size_t(m_count));
    delete[] m_entries;
    m_entries = grown;
    m_capacity = count;
  } else if (count > m_count) {
    // After a shrink the old names are still in the block, because shrinking only lowers the
    // count. They have to be wiped before these entries come back into use.
    memset(m_entries + m_count, 0, sizeof(Entry) * size_t(count - m_count));
  }
  m_count = count;
  return true;
}

bool NameList::append(const char* name) {
  if (m_count == m_capacity) {
    // Doubling a larger capacity would overflow the 32-bit count.
    if (m_capacity > INT32_MAX / 2) return false;
    const int32_t capacity = m_capacity ? m_capacity * 2 : 1;
    Entry* grown = new (std::nothrow) Entry[size_t(capacity)]();
    if (!grown) return false;
    if (m_count) memcpy(grown, m_entries, sizeof(Entry) * size_t(m_count));
    delete[] m_entries;
    m_entries = grown;
    m_capacity = capacity;
  }
  copyName(m_entries[m_count].text, name);
  ++m_count;
  return true;
}

void NameList::clear() {
  delete[] m_entries;
  m_entries = nullptr;
  m_capacity = 0;
  m_count = 0;
}

// `ok` reports only that the group is known: a supported group without any names still succeeds
// with an empty list.
StringHelper::StringHelper(NameList& list, int32_t group) {
  list.clear();
  switch (group) {
    case NameGroup_MODELS:
      listFiles(list, ".mh4");
      // Has to follow the files, since it appends, whereas `listFiles` sets the count and writes
      // from entry 0.
      readNpcRandomizationGroups(list);
      break;
    case NameGroup_EFFECTS:
      listFiles(list, ".effect");
      break;
    case NameGroup_ANIMATIONS:
      listFiles(list, ".ani4");
      break;
    case NameGroup_SCENE_MODELS:
      listSceneObjects(list, 1);
      break;
    case NameGroup_SCENE_PARTICLES:
      listSceneObjects(list, 0);
      break;
    default:
      logError("StringHelper: Group NOT supported");
      // Returns before `m_ok` is set, leaving the list cleared.
      return;
  }
  m_ok = true;
}

// Collects the matching names with the position of the text, sorts them by that position and only
// then refills `out`. An empty text occurs at position 0 of every name, so it keeps all names that
// are not empty, or none with `exclude`. A limit of 0 means no limit.
bool StringHelper::filterNames(const NameList& in, NameList& out, const char* text, bool exclude,
                               int32_t limit) {
  if (!text) text = "";
  const size_t textLength = strlen(text);
  // Names are copied first so that `out` may be `in`.
  std::vector<std::pair<std::string, size_t>> kept;
  bool cut = false;
  for (int32_t i = 0; i < in.count(); ++i) {
    const char* name = in.at(i);
    const char* found = strstr(name, text);
    size_t position = 0;
    if (!exclude) {
      if (!found) continue;
      position = size_t(found - name);
    } else if (found) {
      continue;
    }
    // A name equal to the text is left out, as it would offer nothing new.
    if (strcmp(name, text) == 0) continue;
    const size_t after = exclude ? textLength : position + textLength;
    // With a negative limit the text "guard" drops "chr_guard_a": it is found at 4 and ends at 9,
    // where '_' stands. "chr_guard.stay" passes, because a dot is not a separator.
    if (limit < 0 && isSeparator(charAt(name, after))) continue;
    if (limit > 0 && kept.size() >= size_t(limit)) {
      cut = true;
      // Once full, a name with an earlier occurrence replaces the first kept one with a later
      // occurrence. With `exclude` all positions are 0, so the first names found stay.
      for (auto& place : kept) {
        if (place.second > position) {
          place = {name, position};
          break;
        }
      }
      continue;
    }
    kept.emplace_back(name, position);
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    for (size_t j = i + 1; j < kept.size(); ++j) {
      // Only strictly smaller positions are swapped. Names with equal positions may still change
      // their order when a third one is swapped past them.
      if (kept[j].second < kept[i].second) std::swap(kept[i], kept[j]);
    }
  }
  out.clear();
  for (const auto& name : kept) {
    if (!out.append(name.first.c_str())) break;
  }
  return cut;
}

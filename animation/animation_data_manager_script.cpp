// The animation groups and names that scripts browse.
#include "animation/animation_data_manager_script.h"

#include <cstring>

#include "core/log.h"
#include "files/file_database.h"
#include "platform/text.h"

namespace {

constexpr const char* kAnimationExtension = ".ani4";

// Both lists are sorted and searched with this byte-wise order; a different order in one place
// would break findSorted().
int compareName(const AnimationDataManagerScript::Name& entry, const char* key) {
  return std::strcmp(entry.text, key);
}

// Copies at most 127 characters.
AnimationDataManagerScript::Name boundedName(const char* text) {
  // The zeroed buffer keeps its last byte, so a cut text stays terminated; null gives an empty
  // name.
  AnimationDataManagerScript::Name out{};
  if (text) std::strncpy(out.text, text, AnimationDataManagerScript::kNameMax);
  return out;
}

// Inserts at the sorted place unless the name is there.
void insertUnique(GrowArray<AnimationDataManagerScript::Name>& list,
                  const AnimationDataManagerScript::Name& name) {
  // A failed search leaves the insertion place in `at`, which keeps the list sorted.
  int32_t at = 0;
  if (list.findSorted(name.text, compareName, &at) < 0) list.insert(at, name);
}

// The entry name of the file group's n-th animation file, or null.
const char* animationFileName(int n, const char* group) {
  const uint32_t id = g_fileDatabase->fileIdAt(kAnimationExtension, n, group);
  return id ? g_fileDatabase->fileName(id) : nullptr;
}

}  // namespace

// Cuts each file name after its first dot, so "hero.walk" and "hero.run" both give "hero." and are
// entered once. A name without a dot is its own group.
void AnimationDataManagerScript::rebuildGroups() {
  groups.resize(0);
  if (!g_fileDatabase) return;
  const int files = g_fileDatabase->countFiles(kAnimationExtension, fileGroup());
  for (int n = 0; n < files; ++n) {
    Name group = boundedName(animationFileName(n, fileGroup()));
    if (char* dot = std::strchr(group.text, '.')) dot[1] = '\0';
    insertUnique(groups, group);
  }
}

// Lists the files whose names start with the selected group's text. With no valid selection the
// prefix is empty and every name matches.
void AnimationDataManagerScript::rebuildNames() {
  if (selected >= 0 && groups.empty()) rebuildGroups();
  // Points into `groups`, which must not change until the loop below is done.
  const char* prefix = selected >= 0 && selected < groups.count() ? groups[selected].text : "";
  const size_t prefixLength = std::strlen(prefix);
  names.resize(0);
  if (!g_fileDatabase) return;
  const int files = g_fileDatabase->countFiles(kAnimationExtension, fileGroup());
  for (int n = 0; n < files; ++n) {
    const Name name = boundedName(animationFileName(n, fileGroup()));
    if (std::strncmp(name.text, prefix, prefixLength) == 0) insertUnique(names, name);
  }
}

int32_t AnimationDataManagerScript::count() {
  if (names.empty()) rebuildNames();
  return names.count();
}

std::string AnimationDataManagerScript::name(int32_t index) {
  if (names.empty()) rebuildNames();
  if (index < 0 || index >= names.count()) return "Invalid INDEX";
  return names[index].text;
}

std::string AnimationDataManagerScript::group() const {
  if (selected < 0 || selected >= groups.count()) return "";
  return groups[selected].text;
}

// An unknown name is logged and the earlier selection stays.
void AnimationDataManagerScript::selectGroup(const char* name) {
  if (!name || !*name) {
    selected = -1;
    return;
  }
  const Name key = boundedName(name);
  const int32_t at = groups.findSorted(key.text, compareName);
  if (at >= 0) {
    selected = at;
  } else {
    logScriptError("Can't select animation group %s: NOT found", name);
  }
  rebuildNames();
}

void AnimationDataManagerScript::setShared(bool shared) {
  if (shared == m_shared) return;
  // fileGroup() reads this flag, so it must change before the rebuilds. The selection is an index
  // into the old groups and is dropped before the names are listed.
  m_shared = shared;
  rebuildGroups();
  selected = -1;
  rebuildNames();
}

int32_t AnimationDataManagerScript::groupCount() {
  if (groups.empty()) rebuildGroups();
  return groups.count();
}

// Being const it cannot build the list, so every index is refused until groupCount() or another
// rebuild has filled it.
std::string AnimationDataManagerScript::groupName(int32_t index) const {
  if (index < 0 || index >= groups.count()) {
    logScriptError("Invalid animation group index [%i]", index);
    return "INVALID INDEX";
  }
  return groups[index].text;
}

// Drops one leading character per try: "NPC_Guard" becomes "npc_guard.", then "pc_guard.", and so
// on down to "guard.", which finds the group "guard.". The added dot makes the tail match a whole
// group name.
std::string AnimationDataManagerScript::findGroup(const char* name) {
  if (groups.empty()) rebuildGroups();
  std::string text = std::string(name ? name : "") + ".";
  if (text.size() > size_t(kNameMax)) text.resize(size_t(kNameMax));
  for (char& c : text) c = platform::toLowerAnsi(c);
  for (size_t from = 0; from < text.size(); ++from) {
    const int32_t at = groups.findSorted(text.c_str() + from, compareName);
    if (at >= 0) return groups[at].text;
  }
  return "";
}

// NPC candidates from the script variables "npcrandomization.<scene>...",
// the pick among them, the scene's NPC groups as model names, and the
// default animation guessed for character models.
#include "geometry/npc_randomization.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/random.h"
#include "core/text_format.h"
#include "geometry/name_list.h"
#include "geometry/pose_world.h"
#include "platform/crt_random.h"
#include "script/script_variables.h"

namespace {

// The candidates of the latest choice; a returned record points in here.
std::vector<NpcRandomizationRecord> npcCandidateList;

// The square of 50 units. Distances can only lower it, so an equal NPC standing 50 units away or
// farther does not affect the choice.
constexpr float kStartSquaredDistance = 2500.0f;

// For the 128-byte fields of a record: cuts at 127 characters and zeroes the rest, so the field is
// always terminated.
void copyField(char* target, const std::string& source) {
  const size_t n = strnlen(source.c_str(), 127);
  memcpy(target, source.c_str(), n);
  memset(target + n, 0, 128 - n);
}

// These words form the last part of the variable path and have to match the names used in the
// scripts.
const char* lightSetModeName(int32_t mode) {
  switch (mode) {
    case 0: return "morning";
    case 1: return "day";
    case 2: return "evening";
    case 3: return "nighttime";
    default: return "unknown";
  }
}

// The table of a group in the current scene and time of day: null when it
// is missing or (logged) not a "2d-array".
ScriptVariable* findTable(const char* group, std::string& path) {
  if (!g_scriptVariables) return nullptr;
  PoseWorld& world = poseWorld();
  // For scene "harbor", group "guards" and mode 1 the path is
  // "npcrandomization.harbor.guards.day". It is handed back because the callers' messages about
  // missing rows quote it.
  path = formatText(1023, "npcrandomization.%s.%s.%s", world.currentSceneName().c_str(), group,
                    lightSetModeName(world.currentLightSetMode()));
  ScriptVariable* table = g_scriptVariables->find(VAR_GLOBALS, -1, path.c_str());
  // A missing table is not logged, unlike one of the wrong type.
  if (!table) return nullptr;
  if (ScriptVariables::cellType(table) != SV_2D_ARRAY) {
    logError("Expected NPC randomization array at [%s] for group [%s]", path.c_str(), group);
    return nullptr;
  }
  return table;
}

// The named rows of a table, in the order asked; false (logged) when one is
// missing.
bool findRows(ScriptVariable* table, const char* const* names, ScriptVariable** rows, int count,
              const std::string& path, const char* group) {
  for (int i = 0; i < count; ++i) {
    // Rows are found by name but stored by position, so callers index `rows` in the order of their
    // name list.
    rows[i] = table->findChild(names[i]);
    if (!rows[i]) {
      logError("Expected NPC randomization field [%s] at [%s] for group [%s]", names[i],
               path.c_str(), group);
      return false;
    }
  }
  return true;
}

// The third component of an element read as a vector; 0 for a row shorter
// than the table.
float elementValue(ScriptVariable* row, int32_t i) {
  VariableRange range;
  return ScriptVariables::elementToVector(row, i, range) ? range.value : 0.0f;
}

std::string elementText(ScriptVariable* row, int32_t i) {
  std::string text;
  ScriptVariables::elementToString(row, i, text);
  return text;
}

// The number of candidates: the element count of the table's first row.
int32_t columnCount(ScriptVariable* table) {
  // The first row sets the count whichever field it holds, because the other rows are looked up by
  // name.
  return table->childCount() ? ScriptVariables::elementCount(&table->child(0)) : 0;
}

NpcRandomizationRecord* randomCandidate() {
  // Also keeps the modulo below from dividing by zero.
  if (npcCandidateList.empty()) return nullptr;
  return &npcCandidateList[size_t(platform::rand()) % npcCandidateList.size()];
}

}  // namespace

// Draws one candidate with a chance proportional to its frequency times the squared distance to
// the nearest equal NPC. Types already standing close to `transform` thus become unlikely, and
// those with none nearby keep the full distance factor.
NpcRandomizationRecord* chooseNpcForPose(const char* group, const Matrix34& transform) {
  npcCandidateList.clear();
  if (!group) group = "";
  std::string path;
  ScriptVariable* table = findTable(group, path);
  if (!table) return nullptr;
  const int32_t count = columnCount(table);
  // A table whose first row is empty offers no candidate.
  if (count <= 0) return nullptr;
  static const char* const kRows[] = {"anim", "texture", "face-anim", "frequency"};
  ScriptVariable* rows[4];
  if (!findRows(table, kRows, rows, 4, path, group)) return nullptr;

  for (int32_t i = 0; i < count; ++i) {
    NpcRandomizationRecord record{};
    std::string modelName;
    // In the "anim" row the element's name is the model and its value is the animation.
    ScriptVariables::elementName(rows[0], i, modelName);
    copyField(record.modelName, modelName);
    copyField(record.animation, elementText(rows[0], i));
    record.texture = elementValue(rows[1], i);
    copyField(record.faceAnimation, elementText(rows[2], i));
    record.weight = elementValue(rows[3], i);
    // A frequency below 1, including the 0 of a short row, counts as 1, so the entry can still be
    // drawn.
    if (record.weight < 1.0f) record.weight = 1.0f;
    record.nearestSquaredDistance = kStartSquaredDistance;
    npcCandidateList.push_back(record);
  }

  const Vector3& at = transform.t;
  for (const PoseWorld::PlacedNpc& npc : poseWorld().randomizedNpcs()) {
    const float dx = at.x - npc.position.x;
    const float dy = at.y - npc.position.y;
    const float dz = at.z - npc.position.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    for (NpcRandomizationRecord& candidate : npcCandidateList) {
      // Both texture set and model must agree; the same model in another texture does not lower
      // the chance.
      if (candidate.texture != float(npc.textureSet)) continue;
      if (npc.resource != candidate.modelName) continue;
      if (squared < candidate.nearestSquaredDistance) candidate.nearestSquaredDistance = squared;
    }
  }

  float total = 0.0f;
  for (NpcRandomizationRecord& candidate : npcCandidateList) {
    // From here on `weight` holds the running total, no longer the frequency. Frequencies 1 and 3
    // with squared distances 2500 and 100 give shares of 2500 and 300, so the totals are 2500 and
    // 2800.
    total += candidate.weight * candidate.nearestSquaredDistance;
    candidate.weight = total;
  }
  // With those totals, a draw of 2600 passes the first candidate and takes the second.
  const float r = float(randomUnit()) * total;
  for (NpcRandomizationRecord& candidate : npcCandidateList) {
    if (candidate.weight >= r) return &candidate;
  }
  // Reached only if no running total is at or above the drawn value; the pick is then uniform.
  return randomCandidate();
}

// Finds an animation for a model that is already known: gathers the table entries for that model
// and texture set, then picks one uniformly, without regard to frequency or distance.
NpcRandomizationRecord* chooseNpcRandomization(const char* group, const char* modelName,
                                               int32_t textureSet, bool firstOnly) {
  npcCandidateList.clear();
  if (!group) group = "";
  if (!modelName) modelName = "";
  std::string path;
  ScriptVariable* table = findTable(group, path);
  if (!table) return nullptr;
  const int32_t count = columnCount(table);
  if (count <= 0) return nullptr;
  static const char* const kRows[] = {"anim", "texture", "face-anim"};
  ScriptVariable* rows[3];
  if (!findRows(table, kRows, rows, 3, path, group)) return nullptr;

  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    if (!ScriptVariables::elementName(rows[0], i, name) || name != modelName) continue;
    float texture = elementValue(rows[1], i);
    // A negative texture fits every texture set and is stored as 0. The test has to come before
    // that replacement, or -1 would match only set 0.
    if (texture >= 0.0f && texture != float(textureSet)) continue;
    if (texture < 0.0f) texture = 0.0f;
    // The model name stays empty and the weight and distance stay 0, so callers can use only the
    // two animations and the texture.
    NpcRandomizationRecord record{};
    copyField(record.animation, elementText(rows[0], i));
    copyField(record.faceAnimation, elementText(rows[2], i));
    record.texture = texture;
    npcCandidateList.push_back(record);
    // Takes the first fitting entry in table order, without a random draw.
    if (firstOnly) return &npcCandidateList.back();
  }
  return randomCandidate();
}

void readNpcRandomizationGroups(NameList& list) {
  if (!g_scriptVariables) return;
  const std::string path =
      formatText(1023, "npcrandomization.%s", poseWorld().currentSceneName().c_str());
  ScriptVariable* groups = g_scriptVariables->find(VAR_GLOBALS, -1, path.c_str());
  if (ScriptVariables::cellType(groups) != SV_ARRAY) return;
  for (int32_t i = 0; i < ScriptVariables::elementCount(groups); ++i) {
    std::string name;
    ScriptVariables::elementName(groups, i, name);
    // The '$' marks the entry as a group rather than a model file. When the list cannot grow, the
    // names added so far remain.
    if (!list.append(("$" + name).c_str())) return;
  }
}

// Searches the animation names for ever shorter pieces of the model name. For each start it cuts
// characters from the end, then moves the start one character on. The first piece that matches
// anything ends the search.
void defaultCharacterAnimation(const char* name, char* out) {
  if (!name || !out) return;
  NameList all;
  StringHelper(all, NameGroup_ANIMATIONS);
  std::string text = name;
  // The dot makes the first attempt ask for the complete name: "chr_guard." is tried before
  // "chr_guard" and "chr_guar".
  text += '.';
  if (text.size() > NameList::kNameMax) text.resize(NameList::kNameMax);

  NameList matches;
  NameList found;
  for (size_t s = 0; s < text.size(); ++s) {
    const size_t rest = text.size() - s;
    // The remainder only shrinks as the start moves on, so no later start could be long enough
    // either.
    if (rest < (text[s] == '_' ? 5u : 4u)) break;
    std::string candidate = text.substr(s);
    // Pieces of fewer than five characters are not tried, or six when the last one is '_', since
    // they would match unrelated animations.
    while (candidate.size() > (candidate.back() == '_' ? 5u : 4u)) {
      // The negative limit rejects names where the piece is followed by a separator, so "guard"
      // does not match "guard_old.stay.ani4".
      StringHelper::filterNames(all, matches, candidate.c_str(), false, -1);
      if (matches.count() == 0) {
        candidate.pop_back();
        continue;
      }
      // The order is the preference: ".speak" is looked at only when no usable ".stay" name was
      // found.
      for (const char* kind : {".stay", ".speak"}) {
        StringHelper::filterNames(matches, found, kind, false, -1);
        for (int32_t i = 0; i < found.count(); ++i) {
          if (strstr(found.at(i), ".face")) continue;
          copyField(out, found.at(i));
          return;
        }
      }
      // The piece matched, but without a usable animation of either kind. The result is then an
      // empty name, and shorter pieces are not tried.
      out[0] = '\0';
      return;
    }
  }
}

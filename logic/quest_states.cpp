// The quests' object-state tables and the action field on the scene.
#include "logic/quest_states.h"

#include <algorithm>

#include "core/field_io.h"
#include "objects/model.h"
#include "world/save_game.h"
#include "world/scene.h"

namespace {

// Keeps one record per quest object in a vector sorted by name and carries a record's action over
// to models of the current scene. record finds or makes an entry by binary search, while apply,
// applyToModel and applyAll end in applyTo, which switches action points on or off. Changing a
// record does not touch the scene until one of these is called.
constexpr size_t kQuestStateObjectMax = 127;
constexpr size_t kQuestStateModeMax = 63;

// "model:point" splits at the first ':' within the first 128 characters;
// one in the first place does not split.
void splitQuestObject(const std::string& object, std::string& model, std::string& point) {
  const size_t colon = object.find(':');
  // "door:handle" gives model "door" and point "handle"; ":handle" stays whole as a model name.
  if (colon == std::string::npos || colon == 0 || colon >= 128) {
    model = object;
    point.clear();
    return;
  }
  model = object.substr(0, colon);
  point = object.substr(colon + 1);
}

}  // namespace

bool questNameLess(const std::string& a, const std::string& b) { return a < b; }

// A point that is empty or not found on the model applies the action to all its points. Action 0
// enables and the default -1 disables, so applying an untouched new record turns the points off.
void QuestObjectState::applyTo(Model& model, const std::string& point) const {
  model.actionPoints.rebuild();
  auto& entries = model.actionPoints.entries;
  const int32_t found = point.empty() ? -1 : model.actionPoints.find(point.c_str());
  auto set = [this](ModelActionPoint& entry) {
    if (action >= 0) {
      entry.flags |= ModelActionPoint::kEnabled;
    } else {
      entry.flags &= ~ModelActionPoint::kEnabled;
    }
  };
  if (found >= 0) {
    set(entries[size_t(found)]);
  } else {
    for (ModelActionPoint& entry : entries) set(entry);
  }
}

void QuestObjectState::apply() const {
  if (object.compare(0, 7, "action.") == 0) return;
  std::string modelName, point;
  splitQuestObject(object, modelName, point);
  Scene* scene = g_saveGame ? g_saveGame->currentScene() : nullptr;
  Model* model = scene ? scene->findModel(modelName.c_str()) : nullptr;
  if (model) applyTo(*model, point);
}

void QuestObjectState::write(FieldWriter& w) const {
  w.text16(object).text16(mode).i32(state).i32(tag).i32(action);
  for (float number : numbers) w.f32(number);
}

void QuestObjectState::read(FieldReader& r, const char** field) {
  auto next = [&](const char* name) {
    // The name freezes at the first failed read.
    if (field && r) *field = name;
  };
  next("object name");
  r.text16(object, kQuestStateObjectMax);
  next("mode");
  r.text16(mode, kQuestStateModeMax);
  next("state, tag and action");
  r.i32(state).i32(tag).i32(action);
  next("numbers");
  for (float& number : numbers) r.f32(number);
}

// The returned reference lasts only until another record is inserted, since that can move the
// vector's contents.
QuestObjectState& QuestStateTable::record(const std::string& object) {
  std::string name = object;
  if (name.size() > kQuestStateObjectMax) name.resize(kQuestStateObjectMax);
  auto at = std::lower_bound(
      records.begin(), records.end(), name,
      [](const QuestObjectState& r, const std::string& n) { return questNameLess(r.object, n); });
  if (at != records.end() && at->object == name) return *at;
  QuestObjectState fresh;
  fresh.object = name;
  return *records.insert(at, std::move(fresh));
}

const QuestObjectState* QuestStateTable::find(const std::string& object) const {
  auto at = std::lower_bound(
      records.begin(), records.end(), object,
      [](const QuestObjectState& r, const std::string& n) { return questNameLess(r.object, n); });
  return at != records.end() && at->object == object ? &*at : nullptr;
}

void QuestStateTable::applyToModel(const char* modelName) const {
  const std::string name = modelName ? modelName : "";
  if (name.empty()) return;
  Scene* scene = g_saveGame ? g_saveGame->currentScene() : nullptr;
  Model* model = scene ? scene->findModel(name.c_str()) : nullptr;
  if (!model) return;
  // The model-wide record goes first so that records for single points can override it.
  if (const QuestObjectState* exact = find(name)) exact->applyTo(*model, std::string());
  const std::string prefix = name + ":";
  for (const QuestObjectState& record : records) {
    // The ':' in the prefix keeps "door2:x" away from "door", and the size test skips a bare
    // "door:".
    if (record.object.size() > prefix.size() && record.object.compare(0, prefix.size(), prefix) == 0) {
      record.applyTo(*model, record.object.substr(prefix.size()));
    }
  }
}

void QuestStateTable::applyAll() const {
  // "door" sorts before "door:handle", so here too the point's record is applied later and wins.
  for (const QuestObjectState& record : records) record.apply();
}

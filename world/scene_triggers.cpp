// The scene's trigger set: lookups, the refusal of new triggers and the
// set's life with the scene.
#include "world/scene_triggers.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/game_object_type.h"
#include "objects/model_services.h"

// Holds handles, not pointers, to a scene's trigger objects. Pushing, popping, lookups and the
// release resolve each entry through held() and pass over one whose object is gone, is no trigger
// or belongs to another scene. Lookups by name share indexOf, a linear scan in which the first
// match wins. Adding only picks a message and returns null. A key's 511 characters include the
// "^", so names that share their first 510 characters share a key.
std::string makeTriggerKey(const char* name) {
  constexpr size_t kKeyCapacity = 511;
  std::string key = "^";
  key += name ? name : "";
  if (key.size() > kKeyCapacity) key.resize(kKeyCapacity);
  return key;
}

SceneTriggers::~SceneTriggers() {
  if (!m_triggers.empty()) {
    logError(
        " Triggers core for scene [%s] contain triggers. Required release call before "
        "descrutor",
        m_scene.name());
  }
  // held() asks m_scene for its handle, so the scene must still be alive here.
  releaseAll();
}

// The saved list is read before the objects it names are made again, so
// it may name any object at all, the scene itself among them: only a
// trigger that this scene owns is the set's to push, pop or delete.
GameObject* SceneTriggers::held(ObjectHandle handle) const {
  GameObject* object = handle.get();
  if (!object || object->objectType() != GameObjectType_TRIGGER) return nullptr;
  return object->ownerHandle() == m_scene.handle() ? object : nullptr;
}

bool SceneTriggers::pushAll() {
  bool ok = true;
  for (ObjectHandle handle : m_triggers) {
    GameObject* trigger = held(handle);
    // A refusal does not end the loop: the remaining triggers are still pushed.
    if (trigger && !trigger->push()) ok = false;
  }
  return ok;
}

bool SceneTriggers::popAll() {
  bool ok = true;
  for (ObjectHandle handle : m_triggers) {
    GameObject* trigger = held(handle);
    if (trigger && !trigger->pop(false)) ok = false;
  }
  return ok;
}

void SceneTriggers::releaseAll() {
  std::vector<ObjectHandle> triggers;
  // Emptied before any object is touched, so a call back into the set during the release finds no
  // entries.
  triggers.swap(m_triggers);
  for (ObjectHandle handle : triggers) {
    GameObject* trigger = held(handle);
    if (!trigger) continue;
    trigger->pop(false);
    trigger->release();
    delete trigger;
  }
}

int32_t SceneTriggers::indexOf(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_triggers.size(); ++i) {
    const GameObject* trigger = held(m_triggers[i]);
    if (trigger && std::strcmp(trigger->instanceName(), name) == 0) return int32_t(i);
  }
  return -1;
}

ObjectHandle SceneTriggers::find(const char* name) const {
  const int32_t at = indexOf(name);
  return at < 0 ? ObjectHandle() : m_triggers[size_t(at)];
}

GameObject* SceneTriggers::findObject(const char* name) const {
  const int32_t at = indexOf(name ? name : "");
  return at < 0 ? nullptr : m_triggers[size_t(at)].get();
}

bool SceneTriggers::remove(GameObject* trigger) {
  const ObjectHandle handle(trigger);
  auto at = std::find(m_triggers.begin(), m_triggers.end(), handle);
  if (!trigger || handle.isNull() || at == m_triggers.end()) {
    return logError("Can't find trigger to delete");
  }
  *at = m_triggers.back();
  // The entry goes before the object does. Removing A from A, B, C leaves C, B, so positions taken
  // earlier no longer hold.
  m_triggers.pop_back();
  if (auto* control = dynamic_cast<TriggerControl*>(trigger)) control->enable(false);
  trigger->release();
  delete trigger;
  return true;
}

GameObject* SceneTriggers::addTrigger(const ZelkPose_Trigger& pose) {
  if (indexOf(pose.name()) >= 0) {
    logError("Can't add new trigger with name [%s]: this name already used", pose.name());
  }
  return nullptr;
}

GameObject* SceneTriggers::addModelTrigger(const ZelkPose_Model& pose) {
  // A model pose named "door" clashes with a trigger named "^door", while addTrigger compares the
  // bare name.
  if (indexOf(makeTriggerKey(pose.name()).c_str()) >= 0) {
    logError("Can't add new model trigger with name [%s]: this name already used", pose.name());
  } else {
    logError("Can't create model trigger: Expected action mode");
  }
  return nullptr;
}

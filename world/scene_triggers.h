// The trigger objects of a scene, keyed by name. Triggers are made only
// while scenes are edited, which no scene here ever is, so the set refuses
// every new one; what it holds it pushes, pops and releases with the scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/game_object.h"

class DataStream;
class ModelScene;
class ZelkPose_Model;
class ZelkPose_Trigger;

// The key under which a pose finds its trigger object: "^" and the name,
// at most 511 characters in all (a longer name is cut).
std::string makeTriggerKey(const char* name);

// What a trigger object adds to a game object: switching it on and off and
// the count the scripts read. A trigger kind implements it beside
// GameObject; the set reaches it by a cross cast.
class TriggerControl {
 public:
  virtual ~TriggerControl() = default;
  virtual bool enable(bool flag) = 0;
  virtual int32_t count() const = 0;
};

class SceneTriggers {
 public:
  explicit SceneTriggers(ModelScene& scene) : m_scene(scene) {}
  // A set still holding triggers was not released with its scene: said,
  // then released and deleted all the same.
  ~SceneTriggers();
  SceneTriggers(const SceneTriggers&) = delete;
  SceneTriggers& operator=(const SceneTriggers&) = delete;

  // Every held trigger pushed (popped); false when one refused.
  bool pushAll();
  bool popAll();
  // Every trigger popped (when pushed), released and deleted.
  void releaseAll();

  // The position of the first trigger whose instance name is exactly that
  // name, or -1.
  int32_t indexOf(const char* name) const;
  // Its handle, or none.
  ObjectHandle find(const char* name) const;
  // Its object, or null.
  GameObject* findObject(const char* name) const;
  // Takes the trigger out (the last entry moves into its place), switches
  // it off, releases and deletes it; false ("Can't find trigger to
  // delete") when the set does not hold it.
  bool remove(GameObject* trigger);
  // Null in every case; "Can't add new trigger with name [%s]: this name
  // already used" for a taken name.
  GameObject* addTrigger(const ZelkPose_Trigger& pose);
  // Null in every case, with "Can't add new model trigger with name [%s]:
  // this name already used" for a taken key and "Can't create model
  // trigger: Expected action mode" otherwise.
  GameObject* addModelTrigger(const ZelkPose_Model& pose);

  int32_t count() const { return int32_t(m_triggers.size()); }
  // The saved form: u32 count and the trigger handles. Reading replaces the
  // held handles by the stored ones (scene_saved_form.cpp).
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
  ModelScene& scene() const { return m_scene; }

 private:
  // The object of a held handle when it is a trigger of this scene, or null.
  GameObject* held(ObjectHandle handle) const;

  ModelScene& m_scene;
  std::vector<ObjectHandle> m_triggers;
};

// The scene's soft shadows: the casters with a faded record per shadow
// light, the receivers, and the atlas of "ProcSHADOW1" whose cells the
// records take each step, nearer casters first. Each frame the casters are
// drawn into their cells and the atlas is blurred through "ProcSHADOW2";
// receivers then draw every record's cell onto their elements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/object_handle.h"
#include "render/render_scene_services.h"
#include "world/shadow_atlas.h"
#include "world/shadow_caster.h"

class DataStream;
class Light;
class Model;
class Scene;
class ShadowWorld;

class SoftShadows {
 public:
  static constexpr float kFadeRate = 1.0f;
  // A loaded record finishes its fade in this time.
  static constexpr double kLoadedFadeDuration = 0.1;

  // `scene` gives the world the shadows use; `sceneName` names them in
  // messages (a set without a scene has no name).
  explicit SoftShadows(Scene* scene, const std::string& sceneName = noSceneName());
  static const std::string& noSceneName();
  ~SoftShadows();
  SoftShadows(const SoftShadows&) = delete;
  SoftShadows& operator=(const SoftShadows&) = delete;

  // Another world in place of the scene's objects (null: the scene's again).
  void setWorld(std::unique_ptr<ShadowWorld> world);
  ShadowWorld& world() { return *m_world; }

  bool addCaster(ObjectHandle handle);
  // Removes the caster with all its records; whether it was there.
  bool hasCaster(ObjectHandle handle);
  bool addReceiver(ObjectHandle handle);
  bool removeReceiver(ObjectHandle handle);

  // Once per fixed step: fades the records and hands out the atlas cells.
  void updateCasters(double stepTime);
  // Once per frame: draws and blurs the atlas. Always true.
  bool render();
  // Draws one record's caster into its cell (the shadow target's caster
  // pass); false when there is nothing to draw.
  bool shadowBoneAnchor(ShadowRecord& record);
  // Draws every record that has a cell onto the receiver model.
  void updateReceivers(Model& model);
  // The light behind the record, when it is one.
  Light* shadowAnchorLight(const ShadowRecord& record);

  // The saved form; bytes moved, or -1.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  void releaseAtlas() { m_atlas.clear(); }
  void clear();

  // The casters' records as the shadow target's caster pass draws them,
  // one group per caster; valid until the next change of the casters.
  std::vector<std::vector<RenderShadowCaster*>> casterGroups();

  const std::vector<ShadowCaster>& casters() const { return m_casters; }
  ShadowCaster* findCaster(ObjectHandle handle);
  const std::vector<ObjectHandle>& receivers() const { return m_receivers; }
  const ShadowAtlas& atlas() const { return m_atlas; }
  bool drewLastFrame() const { return m_drawn; }

 private:
  class RecordDraw;
  size_t casterPlace(uint32_t handle) const;
  bool shadowsPresent();
  void blur();

  Scene* m_scene;
  const std::string& m_sceneName;
  std::unique_ptr<ShadowWorld> m_world;
  ShadowAtlas m_atlas;
  std::vector<ShadowCaster> m_casters;  // sorted by the low 24 bits of the handle
  std::vector<ObjectHandle> m_receivers;
  bool m_drawn = false;
  std::vector<std::unique_ptr<RecordDraw>> m_draws;
  // Ranking scratch, kept between steps: score and caster index packed so
  // that integer order is ranking order.
  std::vector<uint64_t> m_ranked;
  // The caster indices in last step's rank order, the unranked after them:
  // the order of the next refresh. Only a hint - any permutation of the
  // indices ranks the same.
  std::vector<uint32_t> m_order;
  std::vector<uint8_t> m_unranked;
  std::vector<ObjectHandle> m_lights;
};

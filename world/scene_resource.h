// The scene resource: one per scene name in the render core's scene data
// manager. It finds the scene's data file, makes the Scene with its sky,
// registers the pushed scenes of its name in its instance list and keeps
// their render side, a SceneContext, in the render lists.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "render/object_context.h"
#include "render/world_data_items.h"

class Scene;
class SceneData;
class ZelkSceneDataInstance;

// The render side of the pushed scenes of one resource (kind 6): the first
// scene files its sky in pass 0 under key 0 and its rain under the rain's
// order, and draws them when the lists reach the entries.
class SceneContext : public ObjectContext {
 public:
  // The sky's item number in the entries the context files.
  static constexpr int32_t kSkyItem = 0;
  static constexpr int32_t kRainItem = 1;

  SceneContext(RenderObjectLink* link, ZelkSceneDataInstance& resource)
      : ObjectContext(link), resource(resource) {}
  ~SceneContext() override { scenes.release(); }

  ObjectContextKind contextKind() const override { return ObjectContextKind_SCENE; }
  void collect(const Matrix34& camera) override;
  bool updateInstances() override { return scenes.count() > 0; }
  int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) override;
  bool renderDepthPass() override { return true; }
  bool renderShadowPass(float, float, float) override { return true; }
  bool checkReleased() override { return true; }

  // Removes the scene by moving the last entry into its place; false when
  // it is not there.
  bool removeScene(Scene* scene);

  ZelkSceneDataInstance& resource;
  GrowArray<Scene*> scenes;
};

class ZelkSceneDataInstance : public WorldDataItem<SceneDataBase> {
 public:
  // Holder flag: the data file was missing when the scene was made.
  static constexpr uint32_t kDebugScene = kHolderValidDespiteInvalid;
  // Holder flag: the data file is missing (also set while a load runs).
  static constexpr uint32_t kNoDataFile = ResourceHolderBase::kBusy;

  // The holder set up for `name` (kept case and all); with `report` a
  // missing data file is logged.
  ZelkSceneDataInstance(const char* name, bool report);
  ~ZelkSceneDataInstance() override;

  // The scene with its sky, or null when the sky is refused.
  Scene* createScene();
  // Registers a live scene (see the messages in the source); false when
  // refused, nothing changed.
  bool pushScene(Scene& scene);
  bool popScene(Scene& scene);

  // The loaded scene data, or null before the header is read.
  SceneData* data();
  bool isDebugScene() const { return (holder.flags & kDebugScene) != 0; }
  const char* name() const { return holder.name(); }
  // The render side, while a scene of this resource is pushed.
  SceneContext* context() const;

 private:
  void initSceneHolder(const char* name, bool report);
  ReferrerList instances();
};

// The resource of that scene name in the render core's scene data
// manager, found or made (reporting a missing file); null without a
// render core.
ZelkSceneDataInstance* requestSceneResource(const char* name);

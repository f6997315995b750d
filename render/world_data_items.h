// The resource items of the world-data kinds: their referrer lists end with
// the lost-references report, and rain maps and skies take their users
// (the scenes' rain instances, the scene skies) in and out of the list, each
// kind in its own wording.
#pragma once

#include <cstdint>

#include "render/resource_referrers.h"
#include "render/world_data_kinds.h"

template <typename T>
class WorldDataItem : public ResourceItem<T> {
 public:
  WorldDataItem(const ResourceKind& kind, const char* name) : ResourceItem<T>(kind, name) {}
  // Runs before the generic report, which then finds the list empty.
  ~WorldDataItem() override { releaseReferrerList(this->referrers, this->holder); }
};

// The screen actions and waypoint sets of a scene: their users and their
// push rules come with the dialog code. `flags` is the set's flag word,
// which carries the pushed mark (kWorldReferrerPushed).
template <typename T>
class ScenePushedDataItem : public WorldDataItem<T> {
 public:
  ScenePushedDataItem(const ResourceKind& kind, const char* name) : WorldDataItem<T>(kind, name) {}

  // A scene's set in and out of the list.
  bool pushSet(ResourceReferrer& set, uint32_t& flags) {
    return list().push(set, flags, kWorldReferrerPushed);
  }
  bool popSet(ResourceReferrer& set, uint32_t& flags) {
    return list().pop(set, flags, kWorldReferrerPushed);
  }
  // The data freed ("Release %s [%s]" when it was loaded).
  void releaseData() { this->holder.release(); }

 private:
  ReferrerList list() {
    return ReferrerList(this->referrers, this->holder, ReferrerWording::kRepository);
  }
};

// The screen actions of one scene, named after it.
class ScreenActionResource : public ScenePushedDataItem<ZelkSceneActionData> {
 public:
  explicit ScreenActionResource(const char* name)
      : ScenePushedDataItem(kSceneActionResourceKind, name) {}
};

// The scenes' waypoint sets registered from this resource. Its data freed
// frees the poses: their live objects first when allocated, then the list.
class WaypointResource : public ScenePushedDataItem<WaypointDataInstance> {
 public:
  explicit WaypointResource(const char* name) : ScenePushedDataItem(kWaypointResourceKind, name) {}
};

// One rain map, named after its scene. `flags` is the rain instance's flag
// word, which carries the pushed mark (kWorldReferrerPushed).
class RainMapResource : public WorldDataItem<ZelkRainMapData> {
 public:
  explicit RainMapResource(const char* name) : WorldDataItem(kRainMapResourceKind, name) {}

  bool pushInstance(ResourceReferrer& rain, uint32_t& flags) {
    return list().push(rain, flags, kWorldReferrerPushed);
  }
  bool popInstance(ResourceReferrer& rain, uint32_t& flags) {
    return list().pop(rain, flags, kWorldReferrerPushed);
  }

 private:
  ReferrerList list() { return ReferrerList(referrers, holder, ReferrerWording::kRepository); }
};

// One sky, named after its scene; `flags` is the scene sky's flag word.
class SkyResource : public WorldDataItem<ZelkSkyDataInstance> {
 public:
  explicit SkyResource(const char* name) : WorldDataItem(kSkyResourceKind, name) {}

  bool pushInstance(ResourceReferrer& sky, uint32_t& flags) {
    return list().push(sky, flags, kWorldReferrerPushed);
  }
  bool popInstance(ResourceReferrer& sky, uint32_t& flags) {
    return list().pop(sky, flags, kWorldReferrerPushed);
  }

 private:
  ReferrerList list() { return ReferrerList(referrers, holder, ReferrerWording::kInstance); }
};

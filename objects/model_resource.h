// The model side of a model data manager entry: the models of one model
// file that are pushed into a scene, the render context that draws them,
// and the distances at which they change their level of detail.
#pragma once

#include <cstdint>

#include "render/render_resources.h"

class Model;
class ModelScene;
class ZelkModelDefault;

class ModelResource : public ModelDataManager::Item {
 public:
  // A placeholder made without its file; its busy bit does not refuse a push.
  static constexpr uint32_t kPlaceholder = 0x100000;

  // The six detail ranges in their stored order.
  enum LodRange : int32_t {
    kLod1 = 0,
    kLod2 = 1,
    kHide = 2,
    kFillLight = 3,
    kNoLight = 4,
    kTextureLod = 5,
    kLodRangeCount = 6,
  };

  explicit ModelResource(const char* name);
  // Unregisters any model still pushed (their pushed bits cleared) so that
  // no context is left naming a freed resource.
  ~ModelResource() override;

  const char* name() const { return holder.name(); }
  // The model data once its header is loaded and no step is running; the
  // header is loaded on demand. Null otherwise, or for another model kind.
  ZelkModelDefault* data();

  // Reads the six ranges of the resource from the globals
  // "levelofdetails" (its fixed-function keys on a fixed-function device).
  void loadLodRanges();

  // A new model of this resource in the scene; with `forLoading` it gets no
  // placement name (the saved game supplies its state). Null, logged, for a
  // resource whose file was not found.
  Model* createModel(ModelScene* scene, const char* instanceName, bool forLoading);

  // Registers a pushed model with the render context (created on the first
  // push) and unregisters it (the context goes with the last pop).
  bool pushModel(Model& model);
  bool popModel(Model& model);

  int32_t instanceCount() const { return referrers.count(); }
  Model* instance(int32_t i) const;

  // Squared distances, -1 when absent; see `loadLodRanges`.
  float ranges[kLodRangeCount] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  // Set when lod1, lod2 or hide is positive or texture_lod is 0 or more.
  bool rangesApply = false;
};

// The model resource of that name from the render core's model data
// manager: found, or made and entered with its header loaded. Null without
// a render core or when the entry of that name is not a model resource.
ModelResource* requestModelResource(const char* name);

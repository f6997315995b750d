// The light resources: one item of the light data manager per light record,
// named "<model>.<light>" for the lights that model data registers. An item
// keeps the list of the light objects made from it beside its holder. A
// second model of the same name shares the holder; when the model data is
// released its holders let go of the records, so no holder is left pointing
// at a freed light.
#pragma once

#include "core/grow_array.h"
#include "render/render_resources.h"

class Light;
class LightScene;
class ZelkLight;

// The resource object of a model light: it allocates and deallocates the
// record, which stays the model's.
class ModelLightData : public ZelkLightData {
 public:
  explicit ModelLightData(ZelkLight& light) : m_light(&light) {}

  bool allocate(const char* name) override;
  void releaseAllocation(int flag) override;

  ZelkLight& light() const { return *m_light; }

 private:
  ZelkLight* m_light;
};

// An item of the light data manager. Every item the light code puts into
// the manager is one of these; the operations on light objects are the
// light object's own (objects/light_resource_instances.cpp), since the
// lights live a layer above the records.
class LightResource : public ResourceItem<ZelkLightData> {
 public:
  explicit LightResource(const char* name) : ResourceItem<ZelkLightData>(kLightResourceKind, name) {}

  // The record the holder carries, or null while it has none.
  ZelkLight* record() const;

  // A new light of this resource, or null while the holder is busy. With
  // `leaveUnnamed` the instance name stays empty (the saved-game loader
  // reads it afterwards); otherwise `name` is copied, cut at 127 characters.
  Light* createLight(LightScene* scene, const char* name, bool leaveUnnamed);
  // The list of pushed lights: each refusal is reported and gives false
  // with the list and the light unchanged.
  bool pushInstance(Light& light);
  bool popInstance(Light& light);

  // The pushed lights, in push order until a pop moves the last into the
  // popped one's place.
  GrowArray<Light*> instances;
  // The most entries the list may take. Growing past it fails the push as
  // a failed allocation would; it exists so that failure can be shown.
  int32_t instanceCeiling = 0x00FFFFFF;
};

// The item of that name (lower-cased as holders keep names), or null when
// there is none or the item is not a light resource.
LightResource* findLightResource(LightDataManager& manager, const char* resourceName);
// Finds the item or makes an empty one (no header); null, logged, when it
// cannot be entered.
LightResource* requestLightResource(LightDataManager& manager, const char* resourceName);

// Finds or makes the holder of `resourceName` and, when it has no header
// yet, gives it `light`; a holder already marked allocated is allocated
// again at once under the game core's section. False, with the holder's
// "Load failed" report, when the holder stays without a header.
// Gives a holder that has no header `data` as its header (taken over; null
// gives nothing); a holder marked allocated is allocated again at once under
// the game core's section, and `allocationFailed` tells whether that failed.
// True when the holder has its header afterwards.
bool installLightHeader(ResourceHolder<ZelkLightData>& holder, ZelkLightData* data,
                        bool& allocationFailed);
bool registerModelLight(LightDataManager& manager, const char* resourceName, ZelkLight& light);
// The holder of `resourceName` drops its resource when that resource is
// `light`; the holder keeps its allocated mark, so the next registration
// allocates the new record at once.
void unregisterModelLight(LightDataManager& manager, const char* resourceName,
                          const ZelkLight& light);

// The light resources that models register for their lights: a holder named
// "<model>.<light>" in the light data manager whose resource refers to the
// light record the model data owns. A second model of the same name shares
// the holder; when the model data is released its holders let go of the
// records, so no holder is left pointing at a freed light.
#pragma once

#include "render/render_resources.h"

class ZelkLight;

using LightResource = ResourceItem<ZelkLightData>;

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

// Finds or makes the holder of `resourceName` and, when it has no header
// yet, gives it `light`; a holder already marked allocated is allocated
// again at once under the game core's section. False, with the holder's
// "Load failed" report, when the holder stays without a header.
bool registerModelLight(LightDataManager& manager, const char* resourceName, ZelkLight& light);
// The holder of `resourceName` drops its resource when that resource is
// `light`; the holder keeps its allocated mark, so the next registration
// allocates the new record at once.
void unregisterModelLight(LightDataManager& manager, const char* resourceName,
                          const ZelkLight& light);

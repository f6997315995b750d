// A world for the soft shadows' tests: casters described by their handle
// value (lights, visibility, distance, bounds diagonal), a main character,
// light-set softness per caster, and the draws of casters and receivers
// noted in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "world/shadow_caster.h"
#include "world/soft_shadows_world.h"

struct FakeShadowCaster {
  bool casts = true;
  std::vector<ObjectHandle> lights;
  bool visible = true;
  bool ranked = true;
  float distance = 1.0f;
  float diagonal2 = 4.0f;
  bool hasSoftness = false;
  float soft = 0.0f;
};

class FakeShadowWorld : public ShadowWorld {
 public:
  std::string objectName(ObjectHandle object) override {
    auto it = names.find(object.value());
    return it == names.end() ? "null" : it->second;
  }
  bool casterLights(ObjectHandle caster, std::vector<ObjectHandle>& out) override {
    const FakeShadowCaster& c = casters[caster.value()];
    if (!c.casts) return false;
    out = c.lights;
    return true;
  }
  bool casterVisible(ObjectHandle caster) override { return casters[caster.value()].visible; }
  bool casterRanking(ObjectHandle caster, float& distance, float& diagonal2) override {
    const FakeShadowCaster& c = casters[caster.value()];
    distance = c.distance;
    diagonal2 = c.diagonal2;
    return c.visible && c.ranked;
  }
  ObjectHandle mainCharacter() override { return main; }
  bool lightSetSoftness(ObjectHandle caster, float& soft) override {
    const FakeShadowCaster& c = casters[caster.value()];
    soft = c.soft;
    return c.hasSoftness;
  }
  bool drawCaster(ShadowRecord& record) override {
    drawn.push_back("caster " + std::to_string(record.caster) + " light " +
                     std::to_string(record.light) + " cell " + std::to_string(record.cellSize) +
                     "#" + std::to_string(record.cellNumber));
    return true;
  }
  void drawReceiver(Model&, const ShadowRecord& record) override {
    drawn.push_back("receive " + std::to_string(record.caster));
  }

  std::map<uint32_t, FakeShadowCaster> casters;
  std::map<uint32_t, std::string> names;
  ObjectHandle main;
  std::vector<std::string> drawn;
};

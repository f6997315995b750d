// A light object of the repository for element draws: it lights every
// material, or only `onlyMaterial` when that is set, and counts what the
// draws ask of it.
#pragma once

#include <string>

#include "objects/element_light.h"
#include "tests/objects/test_game_objects.h"

class TestLight : public TestObject, public ElementLight {
 public:
  explicit TestLight(std::string name, bool fill = false)
      : TestObject(GameObjectType_LIGHT, "lamp", std::move(name)), fill(fill) {}
  bool lightsPass(int32_t material) const override {
    return onlyMaterial < 0 || material == onlyMaterial;
  }
  bool isFillLight() const override { return fill; }
  uint32_t passCount() const override { return 1; }
  uint32_t optionFlags() const override { return 0; }
  void addFfpContribution(ModelElement&) override { ++contributions; }
  void setShaderConstants(ShaderProgram*, ShaderProgram*, const Matrix34&, int32_t) override {
    ++constantSets;
  }
  bool ffpLight(platform::D3DLIGHT9& out) const override {
    out = platform::D3DLIGHT9{};
    out.Type = platform::D3DLIGHT_POINT;
    out.Range = 10.0f;
    return true;
  }

  bool fill;
  int32_t onlyMaterial = -1;
  int contributions = 0;
  int constantSets = 0;
};

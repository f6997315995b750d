// One state of a Direct3D 9 device changed alone between draws: the state
// (or, for a pair set as one, two), its two values, the states and objects
// the case needs around it, the scene drawn, the clear before it, and the
// pixel a Direct3D 9 device gives at one place after the first value, the
// second and the first again. The tables (d3d9_state_change_cases.cpp and
// d3d9_state_change_texture_cases.cpp) hold a case for every render,
// texture-stage and sampler state; the rig (d3d9_state_change_rig.h) runs
// them on any device.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace state_change {

enum class Kind : uint8_t { kRender, kStage, kSampler };

// A state by kind, stage or sampler, and type.
struct StateName {
  Kind kind = Kind::kRender;
  uint32_t slot = 0;
  uint32_t type = 0;
};

struct StateValue {
  StateName name;
  uint32_t value = 0;
};

// What is drawn. Pre-transformed scenes cover the 16 x 16 target; their
// vertices carry a diffuse and a specular colour and two coordinate sets
// (the second mirrored left to right).
enum class Scene : uint8_t {
  kQuad,       // `colour` at `z`
  kTwoQuads,   // `colour` at `z`, then `colour2` at `z2`
  kCcwQuads,   // the two quads wound counter-clockwise
  kGradient,   // corners red (top left), green, blue, white (bottom right)
  kSloped,     // `colour`, z from 0 at the left edge to 1 at the right
  kPoint,      // one point of `colour` at (8, 8)
  kLit,        // untransformed, over clip space at `z`, its normal
               // (0, 0, -normalLength), u left to right, v top to bottom
};

// The texture bound to stage 0 (managed, A8R8G8B8).
enum class Texture : uint8_t {
  kNone,
  kRedGreen,      // 2 x 1: 0x80FF0000, 0x4000FF00
  kRedOverGreen,  // 1 x 2: red over green
  kStripes,       // 32 x 1: black columns at even texels, white at odd
  kMips,          // 32 x 32, six levels: red, green, blue, white, yellow, cyan
  kWideMips,      // 32 x 16, six levels of the same colours
};

// Pipelines a case is drawn through.
enum Pipeline : uint8_t {
  kFixedFunction = 1,  // the device's fixed-function pipeline
  kShaderPair = 2,     // a vs_2_0 and ps_2_0 that hand the colour on, or sample stage 0
};

inline uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

struct Case {
  explicit Case(const char* name) : name(name) {}

  // The state that changes, and its two values.
  Case& render(platform::D3DRENDERSTATETYPE type, uint32_t first, uint32_t second) {
    return change({Kind::kRender, 0, uint32_t(type)}, first, second);
  }
  Case& stage(uint32_t stage, platform::D3DTEXTURESTAGESTATETYPE type, uint32_t first,
              uint32_t second) {
    return change({Kind::kStage, stage, uint32_t(type)}, first, second);
  }
  Case& sampler(uint32_t sampler, platform::D3DSAMPLERSTATETYPE type, uint32_t first,
                uint32_t second) {
    return change({Kind::kSampler, sampler, uint32_t(type)}, first, second);
  }
  // States set before the first draw and left alone.
  Case& with(platform::D3DRENDERSTATETYPE type, uint32_t value) {
    setup.push_back({{Kind::kRender, 0, uint32_t(type)}, value});
    return *this;
  }
  Case& withStage(uint32_t stage, platform::D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    setup.push_back({{Kind::kStage, stage, uint32_t(type)}, value});
    return *this;
  }
  Case& withSampler(uint32_t sampler, platform::D3DSAMPLERSTATETYPE type, uint32_t value) {
    setup.push_back({{Kind::kSampler, sampler, uint32_t(type)}, value});
    return *this;
  }
  // Lights, material, transforms, clip planes, the scissor rectangle.
  Case& prepare(void (*f)(platform::IDirect3DDevice9*)) {
    prepareDevice = f;
    return *this;
  }
  Case& draw(Scene s, uint32_t c = 0xFF00FF00u, float depth = 0.5f) {
    scene = s;
    colour = c;
    z = depth;
    return *this;
  }
  Case& second(uint32_t c, float depth) {
    colour2 = c;
    z2 = depth;
    return *this;
  }
  Case& specular(uint32_t c) {
    colour2 = c;
    return *this;
  }
  Case& normal(float length) {
    normalLength = length;
    return *this;
  }
  Case& texture(Texture t, float fromU = 0, float fromV = 0, float toU = 1, float toV = 1) {
    bound = t;
    u1 = fromU;
    v1 = fromV;
    u2 = toU;
    v2 = toV;
    return *this;
  }
  Case& clear(uint32_t c, float depth = 1.0f, uint32_t s = 0) {
    clearColour = c;
    clearZ = depth;
    clearStencil = s;
    return *this;
  }
  Case& at(int px, int py) {
    x = px;
    y = py;
    return *this;
  }
  // The pixel after the first value, the second, and the first again.
  Case& expect(uint32_t first, uint32_t second, uint32_t again) {
    expected[0] = first;
    expected[1] = second;
    expected[2] = again;
    return *this;
  }
  Case& expect(uint32_t first, uint32_t second) { return expect(first, second, first); }
  Case& through(uint8_t p) {
    pipelines = p;
    return *this;
  }

  const char* name;
  std::vector<StateName> changed;
  std::vector<uint32_t> values[2];
  std::vector<StateValue> setup;
  void (*prepareDevice)(platform::IDirect3DDevice9*) = nullptr;
  Scene scene = Scene::kQuad;
  uint32_t colour = 0xFF00FF00u;
  uint32_t colour2 = 0;
  float z = 0.5f;
  float z2 = 0.5f;
  float normalLength = 1.0f;
  Texture bound = Texture::kNone;
  float u1 = 0, v1 = 0, u2 = 1, v2 = 1;
  uint32_t clearColour = 0xFF0000FFu;
  float clearZ = 1.0f;
  uint32_t clearStencil = 0;
  int x = 8, y = 8;
  uint32_t expected[3] = {};
  uint8_t pipelines = kFixedFunction | kShaderPair;

 private:
  Case& change(StateName n, uint32_t first, uint32_t second) {
    changed.push_back(n);
    values[0].push_back(first);
    values[1].push_back(second);
    return *this;
  }
};

// The tables.
std::vector<Case> renderStateCases();
std::vector<Case> stageStateCases();
std::vector<Case> samplerStateCases();

}  // namespace state_change

// Binding a material instance at every draw: its state table value, the
// depth block, the animated-texture offset and waves, its textures and
// constants, the material states and fog; its tints, its waves from the
// script variables, and the reset of a material that cannot be drawn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game_time.h"
#include "core/log.h"
#include "render/dx_texture_handler.h"
#include "render/material_environment.h"
#include "render/material_instance.h"
#include "render/material_math.h"
#include "render/material_state_block.h"
#include "render/material_tables.h"
#include "render/render_core.h"
#include "render/shader_manager.h"
#include "render/shader_program.h"
#include "render/vertex_data.h"
#include "script/script_variables.h"

namespace {

// Constant indices of the shader constant table.
constexpr int kVLightGloss = 24;
// The four indices after this one, 39 to 42, belong to the two waves; uploadWaves works them out
// from the wave number, so they move only together with its arithmetic.
constexpr int kVWaveOffset = 38;
constexpr int kVTextureTransform0 = 45;
constexpr int kVHeightMapDimension = 63;

// A null program, or one that has no binding for the constant, is skipped, so callers may upload
// without first asking what a program uses.
void setConstant(ShaderProgram* program, int index, float x, float y, float z, float w) {
  if (!program) return;
  if (VertexData* b = program->binding(index)) b->set(x, y, z, w);
}

void setBoth(ShaderProgram* vertex, ShaderProgram* pixel, int index, float x, float y, float z,
             float w) {
  setConstant(vertex, index, x, y, z, w);
  setConstant(pixel, index, x, y, z, w);
}

// A whole text that reads as one decimal number.
bool isNumberText(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// Null until both the render core and its shader manager exist; callers test the result before
// they set a state.
MaterialStateBlock* stateBlock() {
  return g_renderCore && g_renderCore->shaderManager ? &g_renderCore->shaderManager->materialState()
                                                     : nullptr;
}

}  // namespace

void MaterialInstance::applyStateTable(int32_t row) {
  const int32_t value =
      material_tables::stateValue((flags & kAlternativeStates) != 0, row, header.stateColumn);
  MaterialStateBlock* state = stateBlock();
  // A negative table value means no entry for this row, and the cull state stays as the previous
  // draw left it.
  if (state && value >= 0) state->setCull(value);
}

void MaterialInstance::bind(ShaderProgram* vertex, ShaderProgram* pixel, ShaderProgram* samplers,
                            bool depthPass) {
  // The depth pass gets its material through this shared block instead of shader constants and
  // binds no textures. It still runs the alpha test, blend and fog part below.
  if (depthPass) {
    DepthPassBlock& block = materialEnvironment().depthBlock;
    block.marker = 1;
    block.halfTint[0] = ambientOffset.r * 0.5f;
    block.halfTint[1] = ambientOffset.g * 0.5f;
    block.halfTint[2] = ambientOffset.b * 0.5f;
    block.opacity = opacity;
  } else {
    if (vertex || pixel) {
      // Both values stay zero unless setupAnimation parsed a frame count and rate from the texture
      // name. The frame test also keeps the division below from dividing by zero.
      if (animationFrames != 0 && framesPerSecond != 0.0f) {
        const double time = g_gameTime ? g_gameTime->frameRealTime() : 0.0;
        const float frames = float(animationFrames);
        // The product is formed in double and narrowed afterwards, then divided by the frame count
        // twice. With 8 frames, a rate of 16 and a time of 2 this gives 32 / 8 / 8 = 0.5.
        const float d = float(framesPerSecond * time) / frames / frames;
        if (horizontal) {
          setBoth(vertex, pixel, kVTextureTransform0, 1.0f, 1.0f, d, 0.0f);
        } else {
          setBoth(vertex, pixel, kVTextureTransform0, 1.0f, 1.0f, 0.0f, d);
        }
      }
      uploadWaves(vertex, pixel);
    }
    if (samplers) {
      for (int i = 0; i < kSlotCount; ++i) {
        // The light mask has binding -1 and is not bound here.
        if (kSamplerBindings[i] < 0) continue;
        // A program has no binding for a texture it does not sample, and that slot is then left
        // alone.
        if (VertexData* b = samplers->binding(kSamplerBindings[i])) {
          slots[i].bindToStages(b->registers, samplerStates[i], true);
        }
      }
      setConstant(samplers, kVLightGloss, header.shaderValue, 0.0f, 0.0f, 0.0f);
      if (slots[kHeightMap].enabled) {
        if (const DXTextureHandler* h = slots[kHeightMap].currentHandler()) {
          setConstant(samplers, kVHeightMapDimension, float(h->width), float(h->height), 0.0f,
                      0.0f);
        }
      }
    }
  }
  // From here on both passes share the path. Without a state block the constants and textures are
  // already set, and just the states are left out.
  MaterialStateBlock* state = stateBlock();
  if (!state) return;
  state->setAlphaTest(alphaTestMode);
  state->setBlend(blendMode);
  const MaterialEnvironment& environment = materialEnvironment();
  // Colour set 1 draws without fog and returns early, so the fog colour of the previous draw stays
  // in the state block unused.
  if (header.colourSet == 1) {
    state->setFog(MaterialStateBlock::kFogOff, 0.0f, 0.0f);
    return;
  }
  state->setFog(environment.fogMode, environment.fogStart, environment.fogEnd);
  // These three blend modes fade to black and ignore fogMultiplier; the others fade to the scene's
  // colour scaled by it.
  if (blendMode == 4 || blendMode == 7 || blendMode == 8) {
    state->setFogColor(0.0f, 0.0f, 0.0f);
  } else {
    const float* c = environment.fogColour;
    state->setFogColor(c[0] * fogMultiplier, c[1] * fogMultiplier, c[2] * fogMultiplier);
  }
}

void MaterialInstance::applyElementColours(const ElementColourSet* sets, int32_t count) {
  // The index comes from the model file; one past the model's sets keeps
  // the tints rather than reading beyond them.
  if (!sets || count <= 0 || header.colourSet >= uint32_t(count)) return;
  const ElementColourSet& set = sets[header.colourSet];
  ARGBColor* tints[6] = {&ambientColor,     &ambientOffset, &diffuseColor,
                         &environmentColor, &mainColor,     &globalColor};
  // Tints are stored at half scale. Only diffuse (2) and environment (3) are also multiplied by
  // the header's colours: a tint of 0.5 with colourA 0.5 gives 0.25, doubled to 0.5, while the
  // main colour would get 1.0.
  for (int i = 0; i < 6; ++i) {
    float t[3] = {set.tints[i][0], set.tints[i][1], set.tints[i][2]};
    const float* factor = i == 2 ? header.colourA : i == 3 ? header.colourB : nullptr;
    for (int k = 0; k < 3 && factor; ++k) t[k] *= factor[k];
    tints[i]->set(t[0] * 2.0f, t[1] * 2.0f, t[2] * 2.0f);
  }
  // The new tint can cross the threshold either way, so the bit is set or cleared. No texture is
  // loaded or dropped here; allocate reads the bit, so a change after it does not alter the slots.
  const ARGBColor& s = environmentColor;
  if (s.r >= kSpecularThreshold || s.g >= kSpecularThreshold || s.b >= kSpecularThreshold) {
    flags |= kSpecularOn;
  } else {
    flags &= ~kSpecularOn;
  }
}

// The script keeps fifteen parallel lists per material. An entry of wave1_x names the texture, and
// its index picks the values from the other lists. Any failure returns before waves is assigned,
// so the old waves survive.
bool MaterialInstance::readWaveParameters(const char* texture, const char* model,
                                          const char* material) {
  if (!g_scriptVariables || !texture || !material) return false;
  char path[512];
  auto list = [&](const char* key) -> ScriptVariable* {
    std::snprintf(path, sizeof path, "materials.mat_%s.wave.%s", material, key);
    return g_scriptVariables->find(0, -1, path, false);
  };
  ScriptVariable* names = list("wave1_x");
  if (!names) return false;
  const int32_t count = ScriptVariables::elementCount(names);
  int32_t index = -1;
  for (int32_t i = 0; i < count && index < 0; ++i) {
    std::string entry;
    if (!ScriptVariables::elementToString(names, i, entry)) continue;
    // An entry is "texture" or "texture:model". For example "rock:hut" fits texture rock on model
    // hut only, while "rock" fits it on every model. The first fit wins, and with a null model
    // only entries without a colon can fit.
    const size_t colon = entry.find(':');
    const std::string texturePart = entry.substr(0, colon);
    if (texturePart != texture) continue;
    if (colon == std::string::npos ||
        (model && entry.compare(colon + 1, std::string::npos, model) == 0)) {
      index = i;
    }
  }
  if (index < 0) return false;

  static const char* const kKeys[15] = {"offset_x",    "offset_y",   "offset_z",    "wave1_x",
                                        "wave1_y",     "wave1_z",    "wave1_scale", "wave1_freq",
                                        "wave1_amp",   "wave2_x",    "wave2_y",     "wave2_z",
                                        "wave2_scale", "wave2_freq", "wave2_amp"};
  float v[15];
  for (int k = 0; k < 15; ++k) {
    ScriptVariable* cell = k == 3 ? names : list(kKeys[k]);
    VariableRange range;
    if (!ScriptVariables::elementToRange(cell, index, range)) return false;
    v[k] = range.value;
  }
  // The first list doubles as the entries' names: a name stands for an x of
  // 0 there, where the number reader would give its not-a-number value.
  std::string first;
  ScriptVariables::elementToString(names, index, first);
  if (!isNumberText(first)) v[3] = 0.0f;
  MaterialWaves read;
  // Each wave takes six keys in a row, three for direction and then scale, frequency and
  // amplitude, so wave 1 starts at index 3 and wave 2 at 9.
  for (int k = 0; k < 3; ++k) {
    read.offset[k] = v[k];
    read.direction[0][k] = v[3 + k];
    read.direction[1][k] = v[9 + k];
  }
  for (int w = 0; w < 2; ++w) {
    read.values[w][0] = v[6 + w * 6];
    read.values[w][1] = v[7 + w * 6];
    read.values[w][2] = v[8 + w * 6];
    read.values[w][3] = 0.0f;
  }
  auto squared = [](const float* d) { return d[0] * d[0] + d[1] * d[1] + d[2] * d[2]; };
  read.count = 0;
  // The limit is on the squared length, so a direction of (0.3, 0, 0) gives 0.09 and does not
  // count. Wave 2 counts only if wave 1 does.
  if (squared(read.direction[0]) > 0.1f) read.count = squared(read.direction[1]) > 0.1f ? 2 : 1;
  waves = read;
  return true;
}

// Runs for every non-depth bind that has a program, even with a wave count of 0, so values from
// another material's draw do not linger.
void MaterialInstance::uploadWaves(ShaderProgram* vertex, ShaderProgram* pixel) const {
  setBoth(vertex, pixel, kVWaveOffset, waves.offset[0], waves.offset[1], waves.offset[2], 0.0f);
  for (int k = 1; k <= 2; ++k) {
    const float* d = waves.direction[k - 1];
    const float* v = waves.values[k - 1];
    // Wave 1 goes to constants 39 and 40, wave 2 to 41 and 42.
    setBoth(vertex, pixel, 37 + 2 * k, d[0], d[1], d[2], 0.0f);
    // The constant's name reads power, frequency, amplitude, scale.
    setBoth(vertex, pixel, 38 + 2 * k, v[3], v[1], v[2], v[0]);
  }
}

// The log line must come first, because the statements after it overwrite the modes it reports.
// The texture slots are not touched.
void MaterialInstance::failureReset() {
  logError("Failed material [%i]: [AMBIENT=%i][ENVMAP=%i][SPEC=%i][TERRAIN=%i][NMAP=%i]", type(),
           ambientMode, environmentMode, specularMode, terrainMode, normalMapMode);
  classValue = 6;
  stateCounter = 0;
  blendMode = 0;
  alphaTestMode = 0;
  for (ARGBColor* c : {&ambientColor, &ambientOffset, &diffuseColor, &environmentColor, &mainColor,
                       &globalColor}) {
    *c = ARGBColor(1.0f, 0.0f, 0.0f, 0.0f);
  }
  fogMultiplier = 1.0f;
  ambientMode = 1;
  specularMode = terrainMode = normalMapMode = environmentMode = 0;
  opacity = 0.0f;
  // The header's copy is cleared too: applyOpacity copies only a non-zero header opacity, so a
  // later call cannot bring the old value back.
  header.opacity = 0.0f;
  flags &= ~(kSpecularOn | kLightmapOn | kEnvironmentOn | kFlagEight | kWater);
  header.type = kPlainType;
}

void MaterialInstance::fixedFunctionMaterial(platform::D3DMATERIAL9& out) const {
  out.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  // The halving undoes the doubling that applyElementColours gives the tint. After failureReset
  // the result is (0.5, 0, 0) with alpha 0.
  out.Ambient = {ambientColor.r * 0.5f, ambientColor.g * 0.5f, ambientColor.b * 0.5f, opacity};
  out.Specular = {0.0f, 0.0f, 0.0f, 0.0f};
  out.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
  out.Power = 0.0f;
}

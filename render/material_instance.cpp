// A material instance's set-up from its data, the allocation of its eleven
// textures and their release.
#include "render/material_instance.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "render/material_environment.h"
#include "render/material_math.h"
#include "render/material_tables.h"
#include "render/video_system.h"

// The first four names stand in the same order as the source slots, and setup relies on that match
// when it tests sources[i] for samplerStates[i].
const char* const MaterialInstance::kSlotNames[kSlotCount] = {
    "Diffuse",   "Lightmap",       "Environment",     "Terrain",         "Specular", "NormalMap",
    "HeightMap", "TerainSpecular", "TerainNormalMap", "TerainHeightMap", "LightMask"};

// Indexed by slot, giving the sampler program's constant: slot 2, the environment, uses binding 4.
// The -1 of the light mask makes bind skip it.
const int32_t MaterialInstance::kSamplerBindings[kSlotCount] = {0, 1, 4, 6, 5, 2, 3, 9, 7, 8, -1};

// One object, built on the first call and shared by all instances, so a depth block filled by one
// bind is overwritten by the next depth bind.
MaterialEnvironment& materialEnvironment() {
  static MaterialEnvironment environment;
  return environment;
}

namespace {

constexpr float kDegrees = 0.017453292f;

// The profile values a material reads; the defaults of a profile without a
// video system.
VideoSettings currentProfile() { return g_video ? g_video->profile() : VideoSettings(); }

// Whether the device lets the material use its filter index.
bool filterCapability() { return g_video && (g_video->device.caps().AlphaCmpCaps & 0x040) != 0; }

// Reads decimal digits at `p` into `out` (capped so a long run cannot
// overflow); the position after them, or null without digits.
const char* readCount(const char* p, int32_t& out) {
  // Null tells missing digits apart from a number that is 0.
  if (*p < '0' || *p > '9') return nullptr;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits are added only below 100000000, so the largest result is 999999999, which fits 32
    // bits. Further digits are still stepped over, so the returned position is past the whole run.
    if (value < 100000000) value = value * 10 + (*p - '0');
  }
  out = int32_t(value);
  return p;
}

}  // namespace

MaterialInstance::MaterialInstance() {
  for (int i = 0; i < kSlotCount; ++i) samplerStates[i] = i;
}

// Leaves the texture slots, the allocated mark and the mip level alone, so an instance that holds
// textures needs a release before it can be allocated again.
void MaterialInstance::resetState() {
  header = MaterialHeader();
  opacity = 1.0f;
  stateCounter = 0;
  blendMode = 0;
  alphaTestMode = 0;
  classValue = 6;
  blendActive = 1;
  flags = kBlendFlag | kBlendFlag2;
  const ARGBColor white(1.0f, 1.0f, 1.0f, 1.0f);
  for (ARGBColor* c : {&ambientColor, &ambientOffset, &diffuseColor, &environmentColor, &mainColor,
                       &globalColor}) {
    *c = white;
  }
  for (float& c : scaleConstants) c = 0.0f;
  for (float& d : directions) d = 0.0f;
  ambientMode = 1;
  specularMode = terrainMode = normalMapMode = environmentMode = 0;
  animationFrames = 0;
  framesPerSecond = 0.0f;
  horizontal = true;
  fogMultiplier = 1.0f;
  waves = MaterialWaves();
}

// The order matters: the reset comes first, the sources must be copied before the animation is
// parsed from their names, and applyOpacity needs the alpha test mode and state counter worked out
// above it. No texture is loaded here; that is left to allocate.
void MaterialInstance::setup(const MaterialData& data) {
  resetState();
  header = data.header;
  if (header.flags & 2) flags |= kSecondLayerTwo;
  for (int i = 0; i < MaterialData::kSourceCount; ++i) sources[i].assign(data.sources[i]);
  // Points into this same object, so it is valid only as long as the instance lives.
  linkedSlot = &slots[kDiffuse];

  const VideoSettings profile = currentProfile();
  const MaterialEnvironment& environment = materialEnvironment();
  // The width test keeps an unset environment size from matching a profile of width 0.
  const bool atScreenSize = environment.atTextureWidth != 0 &&
                            profile.resWidth == environment.atTextureWidth &&
                            profile.resHeight == environment.atTextureHeight;
  for (int i = 0; i < kSlotCount; ++i) {
    samplerStates[i] = i;
    if (i < MaterialData::kSourceCount && atScreenSize && sources[i].setupName[0] == '@') {
      samplerStates[i] = 14;
    }
  }

  setupAnimation();

  scaleConstants[0] = header.scaleB * 0.25f;
  scaleConstants[1] = inverseOrZero(header.scaleB);
  scaleConstants[2] = inverseOrZero(header.scaleA);
  const float* a = header.colourA;
  const float* b = header.colourB;
  // File colours are at half scale, so the default 0.5 becomes 1.0, plain white.
  environmentColor = ARGBColor(b[0] * 2.0f, b[1] * 2.0f, b[2] * 2.0f, 1.0f);
  diffuseColor = ARGBColor(a[0] * 2.0f, a[1] * 2.0f, a[2] * 2.0f, 1.0f);
  ambientOffset = ARGBColor(0.01f, 0.01f, 0.01f, 1.0f);
  if (environmentColor.r >= kSpecularThreshold || environmentColor.g >= kSpecularThreshold ||
      environmentColor.b >= kSpecularThreshold) {
    flags |= kSpecularOn;
  }
  if (sources[MaterialData::kLightmap].enabled) flags |= kLightmapOn;
  flags |= kNormalMapsWanted | kHeightMapsWanted;

  // The base comes from the file: count in unsigned words so that no value
  // overflows.
  stateCounter = int32_t(header.stateCounterBase + (header.alphaTest ? 1u : 0u));
  // Index 1 gives mode 2 and index 2 gives mode 1; an index of 3 or more, or a device without the
  // capability, leaves 0.
  static const int32_t kFilterModes[3] = {0, 2, 1};
  alphaTestMode = 0;
  if (filterCapability() && header.filterIndex < 3)
    alphaTestMode = kFilterModes[header.filterIndex];
  fogMultiplier = 1.0f;
  environmentMode = material_tables::environmentMode(header.type);
  if (environmentMode != 0) flags |= kEnvironmentOn;

  const float angle1 = header.angle1 * kDegrees;
  const float angle2 = header.angle2 * kDegrees;
  // Angle 0 with length 1 gives (0, 0.7, 0.5). This first vector is not normalised, unlike the
  // second, which for the same input becomes about (0, 0.707, 0.707).
  directions[0] = std::sin(angle1) * header.length1 * 0.7f;
  directions[1] = std::cos(angle1) * header.length1 * 0.7f;
  directions[2] = 0.5f;
  float second[3] = {std::sin(angle2) * header.length2, std::cos(angle2) * header.length2, 1.0f};
  const float length =
      std::sqrt(second[0] * second[0] + second[1] * second[1] + second[2] * second[2]);
  // The z part of 1 keeps the length from being 0. Infinite or not-a-number input from the file
  // ends as a zero vector.
  for (int i = 0; i < 3; ++i) directions[3 + i] = std::isfinite(length) ? second[i] / length : 0.0f;

  applyOpacity();

  // At this detail level a lightmapped material gives up specular and normal maps unless it has an
  // environment mode. The lightmap texture itself still loads, since allocate looks at the source
  // slot and not at kLightmapOn.
  if (profile.details == 1 && sources[MaterialData::kLightmap].enabled) {
    if (environmentMode == 0) {
      flags &= ~(kSpecularOn | kNormalMapsWanted);
      specularMode = 0;
      normalMapMode = 0;
    }
    flags &= ~(kLightmapOn | kHeightMapsWanted);
  }
}

// Reads a marker such as "wall#h8x16": horizontal, 8 frames at rate 16. "#h" is looked for first
// and wins over "#v". If the text after the marker does not parse, the frame count stays 0 and
// bind moves nothing.
void MaterialInstance::setupAnimation() {
  const char* name = sources[MaterialData::kDiffuse].setupName;
  const char* marker = std::strstr(name, "#h");
  if (!marker) {
    marker = std::strstr(name, "#v");
    if (marker) horizontal = false;
  }
  // A marker at the very start leaves no texture name before it and is ignored.
  if (!marker || marker == name) return;
  int32_t frames = 0;
  int32_t rate = 0;
  const char* p = readCount(marker + 2, frames);
  if (!p || *p != 'x' || !readCount(p + 1, rate)) return;
  animationFrames = frames;
  framesPerSecond = float(rate);
  logInfo("Setup animated texture [%s] %s for %i frames with PFS=%i", name,
          horizontal ? "HORIZONTAL" : "VERTICAL", frames, rate);
}

// Picks one blend mode by precedence: selector, then alpha test, then the causes of plain
// blending. An opacity of 0.5 with no selector and no alpha test gives mode 2. A header opacity of
// 0 skips the choice, clears both blend flags and keeps the current opacity.
void MaterialInstance::applyOpacity() {
  flags |= kBlendFlag;
  if (header.opacity != 0.0f) {
    opacity = header.opacity;
    const uint32_t type = header.type;
    if (header.blendSelector == 1) {
      blendMode = 7;
    } else if (header.blendSelector == 2) {
      blendMode = 5;
    } else if (header.alphaTest) {
      blendMode = 3;
    } else if (header.blendRule != 0 || (type >= 26 && type <= 28) || opacity < 1.0f) {
      blendMode = 2;
    } else {
      blendMode = 0;
    }
    if (blendMode == 2 || blendMode == 5 || blendMode == 7) {
      blendActive = 0;
    } else {
      // Reads the alpha test mode that came from the filter index, before the line below can force
      // it to 2. With alpha test on and filter index 0, blendActive stays 1 and the counter is not
      // raised; with filter index 1 it becomes 0 and the counter goes up by one.
      blendActive = alphaTestMode == 2 ? 0 : 1;
    }
  } else {
    flags &= ~(kBlendFlag | kBlendFlag2);
  }
  if (blendMode > 1) alphaTestMode = 2;
  if (blendActive == 0 && alphaTestMode == 2) stateCounter = int32_t(uint32_t(stateCounter) + 1u);
}

// True means no failure, not that a texture exists: a disabled source also returns true, so
// callers test the slot's enabled field where it matters. The suffix makes a sibling name, such as
// "wall-s" from "wall". With report false a missing texture is not logged.
bool MaterialInstance::allocateSlot(int32_t index, const TextureSlot& source, int32_t quality,
                                    const char* suffix, bool report) {
  TextureSlot& slot = slots[index];
  if (slot.mainHandler) {
    logError("Material %s texture [%s] already allocated. Can't allocate twice", kSlotNames[index],
             slot.setupName);
    return false;
  }
  slot.assign(source);
  if (!slot.enabled) return true;
  const size_t baseLength = std::strlen(slot.setupName);
  const size_t suffixLength = std::strlen(suffix);
  if (baseLength + suffixLength > size_t(TextureSlot::kNameMax)) {
    // A suffixed name must stay a valid name: such a texture cannot exist.
    if (report)
      logError("Can't allocate %s texture [%s%s].", kSlotNames[index], source.setupName, suffix);
    dropSlot(index);
    return false;
  }
  // The extra byte copies the terminating zero.
  std::memcpy(slot.setupName + baseLength, suffix, suffixLength + 1);
  std::memcpy(slot.name, slot.setupName, sizeof slot.name);

  uint32_t textureFlags = 0;
  switch (header.type) {
    case 58:
      textureFlags = currentProfile().sprite < 2 ? 0x200 : 0x300;
      break;
    case 59:
      textureFlags = 0x300;
      break;
    case 60:
      textureFlags = 0x200000;
      break;
    default:
      break;
  }
  if (!slot.allocate(quality, mipLevel, textureFlags, true, true)) {
    if (report)
      logError("Can't allocate %s texture [%s%s].", kSlotNames[index], source.setupName, suffix);
    dropSlot(index);
    return false;
  }
  if (flags & kLoadAtOnce) slot.allocateHandlers();
  if (index == kSpecular || index == kTerrainSpecular) slot.copyAlphaFlag();
  return true;
}

// Clearing enabled makes later tests see the slot as absent. The source slot is untouched, so a
// new allocate can try again.
void MaterialInstance::dropSlot(int32_t index) {
  slots[index].release(0);
  slots[index].enabled = false;
}

// Loads the slots in order of dependence: specular decides the environment mode, and normal maps
// decide whether height maps are tried. After a failure the slots that did load stay loaded, and
// allocateSlot would refuse them, so release before another try.
bool MaterialInstance::allocate(int32_t mip) {
  if (allocated) {
    logError("Material already allocated");
    return false;
  }
  mipLevel = uint8_t(mip < 0 ? 0 : mip > 255 ? 255 : mip);
  const VideoSettings profile = currentProfile();
  const uint32_t features = material_tables::features(header.type, profile.details);
  flags = (features & material_tables::kFlagEight) ? (flags | kFlagEight) : (flags & ~kFlagEight);
  const bool water = header.type >= 26 && header.type <= 28;
  flags = water ? (flags | kWater) : (flags & ~kWater);
  const bool secondLayer = (features & material_tables::kSecondLayer) != 0;
  terrainMode = !secondLayer ? 0 : (flags & kSecondLayerTwo) ? 2 : 1;

  // A profile below 800 wide gets quality 0; otherwise the setting is capped at 2.
  int32_t quality = 0;
  if (profile.resWidth >= 800 && profile.quality > 0)
    quality = profile.quality > 2 ? 2 : profile.quality;
  const int32_t normalQuality = (profile.nmap == 1 || profile.nmap == 2) ? profile.nmap : 0;

  const TextureSlot& diffuse = sources[MaterialData::kDiffuse];
  const TextureSlot& lightmap = sources[MaterialData::kLightmap];
  const TextureSlot& environment = sources[MaterialData::kEnvironment];
  const TextureSlot& terrain = sources[MaterialData::kTerrain];

  bool result = allocateSlot(kDiffuse, diffuse, quality, "", true);
  // The call stands left of && so that it runs even after an earlier failure; swapped, one bad
  // texture would keep the rest from loading.
  result = allocateSlot(kLightmap, lightmap, quality, "", true) && result;
  ambientMode = (features & material_tables::kAmbientTwo) ? 2 : slots[kLightmap].enabled ? 3 : 1;

  const bool specularWanted = (flags & kSpecularOn) && (features & material_tables::kSpecular);
  const bool environmentSpecular =
      (flags & kEnvironmentOn) && (features & material_tables::kEnvironmentSpecular);
  if (specularWanted || environmentSpecular) {
    if (!allocateSlot(kSpecular, diffuse, quality, "-s", true)) {
      result = false;
    } else if (secondLayer) {
      result = allocateSlot(kTerrainSpecular, terrain, quality, "-s", true) && result;
    }
    if (!secondLayer) dropSlot(kTerrainSpecular);
    // Mode 2 needs a loaded specular texture; without one the material falls back to mode 1.
    if (specularWanted) specularMode = slots[kSpecular].enabled ? 2 : 1;
  }
  // Environment modes 2 and 4 depend on the specular texture, so without it they step down to 1
  // and 3.
  if (!(environmentSpecular && slots[kSpecular].enabled)) {
    if (environmentMode == 2) environmentMode = 1;
    if (environmentMode == 4) environmentMode = 3;
  }

  if (profile.details != kDetailsMinimum) {
    result = allocateSlot(kTerrain, terrain, quality, "", true) && result;
    if (features & material_tables::kEnvironmentMap) {
      result = allocateSlot(kEnvironment, environment, quality, "", true) && result;
    }
    if ((flags & kNormalMapsWanted) && (features & material_tables::kNormalMaps)) {
      // A missing normal map does not fail the material: result is left alone and the whole normal
      // and height group is dropped, so base and terrain never differ.
      bool normals = allocateSlot(kNormalMap, diffuse, normalQuality, "-n2", false);
      if (normals && secondLayer) {
        normals = allocateSlot(kTerrainNormalMap, terrain, normalQuality, "-n2", false);
      }
      if (normals) {
        normalMapMode = 1;
      } else {
        logError("Expected compressed normal map for diffuse texture [%s]. Material nmap disabled",
                 diffuse.setupName);
        for (int32_t i : {kNormalMap, kHeightMap, kTerrainNormalMap, kTerrainHeightMap})
          dropSlot(i);
        normalMapMode = 0;
      }
    }
    if (normalMapMode == 1 && (flags & kHeightMapsWanted) &&
        (features & material_tables::kHeightMaps)) {
      // Height maps are optional and fail silently. If the terrain layer lacks its own, the base
      // one is dropped as well.
      if (allocateSlot(kHeightMap, diffuse, quality, "-b", false) && secondLayer &&
          !allocateSlot(kTerrainHeightMap, terrain, quality, "-b", false)) {
        dropSlot(kHeightMap);
      }
    }
  }

  // The result is ignored because the mask is optional.
  if (slots[kLightmap].enabled) allocateSlot(kLightMask, lightmap, quality, "-lod", false);
  allocated = result;
  return result;
}

// The sources are kept, so allocate can run again without a new setup. Clearing the sky pointer
// keeps the environment from holding on to an instance that has given up its textures.
void MaterialInstance::release(int32_t mode) {
  for (TextureSlot& slot : slots) slot.release(mode);
  allocated = false;
  MaterialEnvironment& environment = materialEnvironment();
  if (environment.skyMaterial == this) environment.skyMaterial = nullptr;
}

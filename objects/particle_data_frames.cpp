// The texture side of particle layers: frames resolved from the interface
// module "particles" by bisection over its sorted groups and items, and the
// layer textures allocated and released with the render context.
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "objects/particle_texture_modules.h"
#include "objects/zelk_particle_data.h"

namespace {

// Byte-wise, as the module data is sorted.
int compareNames(const char* a, const char* b) {
  return std::strcmp(a ? a : "", b ? b : "");
}

// The index whose name equals `name` among `count` sorted names, or -1.
template <typename NameAt>
int32_t bisect(int32_t count, const char* name, NameAt nameAt) {
  int32_t low = 0;
  int32_t high = count - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int order = compareNames(nameAt(middle), name);
    if (order == 0) return middle;
    if (order < 0) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

}  // namespace

ParticleTextureModules*& particleTextureModules() {
  static ParticleTextureModules* modules = nullptr;
  return modules;
}

bool ParticleLayerData::resolveFrames() {
  ParticleTextureModules* modules = particleTextureModules();
  if (!modules || !modules->openModule("particles", true)) {
    return logError("Particles Need GLOBAL particles texture module <ui particles>");
  }
  const ParticleModuleData* data = modules->moduleData("particles");
  if (!data) return logError("Can't open data for module <particles>");

  ParticleFrameTable& table = frames;
  const char* groupName = table.textureGroup.c_str();
  const int32_t group = bisect(data->groupCount(), groupName,
                               [&](int32_t i) { return data->groupName(i); });
  if (group < 0) return logError("Required particle texture %s", groupName);

  const int32_t items = data->itemCount(group);
  for (int32_t row = 0;; ++row) {
    int32_t column = 0;
    for (;; ++column) {
      char itemName[32];
      std::snprintf(itemName, sizeof itemName, "%i_%i", int(row), int(column));
      const int32_t item =
          bisect(items, itemName, [&](int32_t i) { return data->itemName(group, i); });
      if (item < 0) break;
      if (table.rowCount() <= row) table.rows.resize(size_t(row) + 1);
      std::vector<ParticleFrame>& cells = table.rows[size_t(row)];
      if (int32_t(cells.size()) <= column) cells.resize(size_t(column) + 1);
      uint32_t words[5] = {};
      data->itemFrameWords(group, item, words);
      ParticleFrame& frame = cells[size_t(column)];
      frame.flags = words[0];
      std::memcpy(frame.rect, words + 1, sizeof frame.rect);
      if (!table.texture.enabled) table.texture.set(0, data->itemTexture(group, item), 0, 0, 1);
    }
    if (column == 0) return true;
  }
}

bool ParticleLayerData::allocateTexture() {
  if (frames.texture.mainHandler) {
    return logError("particle layer %s already allcoated", label.c_str());
  }
  return frames.texture.allocateForQuality(0x300);
}

void ParticleLayerData::releaseTexture() { frames.texture.release(0); }

bool ZelkParticleData::allocateTextures() {
  bool ok = true;
  for (auto& layer : layers) {
    if (!layer->allocateTexture()) {
      logError("Fail to initialize particle %s textures", name.c_str());
      ok = false;
    }
  }
  return ok;
}

void ZelkParticleData::releaseTextures() {
  for (auto& layer : layers) layer->releaseTexture();
}

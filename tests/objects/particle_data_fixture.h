// Particle effect streams built by hand at the offsets of the stored layout,
// and a module data of sorted groups and items for the frame resolution.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "objects/particle_texture_modules.h"

namespace particle_fixture {

template <typename T>
void put(std::string& bytes, size_t offset, T value) {
  std::memcpy(&bytes[offset], &value, sizeof value);
}

inline void putText(std::string& bytes, size_t offset, const std::string& text) {
  std::memcpy(&bytes[offset], text.data(), text.size());
}

inline std::string text16(const std::string& text) {
  std::string out(2, '\0');
  put(out, 0, uint16_t(text.size()));
  return out + text;
}

// One stored layer: the two blocks and the 80-byte tail as zeroed bytes to
// poke values into at their offsets, and the fields between them.
struct LayerBytes {
  std::string blockA = std::string(14616, '\0');
  std::string blockB = std::string(12184, '\0');
  std::string label;
  std::string orientation = std::string(16, '\0');  // plane, byte, 3, offset, byte, 3
  std::string group;
  std::string middle = std::string(28, '\0');  // colour multiplier, draw words, reserved word
  std::string tail = std::string(80, '\0');

  std::string bytes() const {
    return blockA + blockB + text16(label) + orientation + text16(group) + middle + tail;
  }
};

inline std::string effectBytes(const std::string& name, const std::string& sound,
                               uint32_t reserved, uint32_t kind,
                               const std::vector<LayerBytes>& layers) {
  std::string out = text16(name) + text16(sound) + std::string(12, '\0');
  put(out, out.size() - 12, reserved);
  put(out, out.size() - 8, kind);
  put(out, out.size() - 4, uint32_t(layers.size()));
  for (const LayerBytes& layer : layers) out += layer.bytes();
  return out;
}

// A module data: groups sorted by name, items by name, as the module
// manager keeps them.
class FakeModuleData : public ParticleModuleData {
 public:
  struct Item {
    std::string texture;
    uint32_t words[5];
  };
  std::map<std::string, std::map<std::string, Item>> groups;

  void add(const std::string& group, const std::string& item, const std::string& texture,
           uint32_t flags) {
    groups[group][item] = Item{texture, {flags, flags + 1, flags + 2, flags + 3, flags + 4}};
  }

  int32_t groupCount() const override { return int32_t(groups.size()); }
  const char* groupName(int32_t g) const override { return groupAt(g).first.c_str(); }
  int32_t itemCount(int32_t g) const override { return int32_t(groupAt(g).second.size()); }
  const char* itemName(int32_t g, int32_t i) const override { return itemAt(g, i).first.c_str(); }
  const char* itemTexture(int32_t g, int32_t i) const override {
    return itemAt(g, i).second.texture.c_str();
  }
  void itemFrameWords(int32_t g, int32_t i, uint32_t words[5]) const override {
    std::copy(itemAt(g, i).second.words, itemAt(g, i).second.words + 5, words);
  }
 private:
  const std::pair<const std::string, std::map<std::string, Item>>& groupAt(int32_t g) const {
    return *std::next(groups.begin(), g);
  }
  const std::pair<const std::string, Item>& itemAt(int32_t g, int32_t i) const {
    return *std::next(groupAt(g).second.begin(), i);
  }
};

// The module service over a fake data; `opens` and `hasData` model the two
// failures.
class FakeModules : public ParticleTextureModules {
 public:
  FakeModuleData data;
  bool opens = true;
  bool hasData = true;
  std::vector<std::string> opened;

  bool openModule(const char* name, bool skipFileCheck) override {
    opened.push_back(std::string(name) + (skipFileCheck ? " skip" : " check"));
    return opens;
  }
  const ParticleModuleData* moduleData(const char* name) override {
    return hasData && std::string(name) == "particles" ? &data : nullptr;
  }
};

// Connects a fake module service for the life of a test.
class ModulesScope {
 public:
  explicit ModulesScope(ParticleTextureModules* modules) : m_saved(particleTextureModules()) {
    particleTextureModules() = modules;
  }
  ~ModulesScope() { particleTextureModules() = m_saved; }
  ModulesScope(const ModulesScope&) = delete;
  ModulesScope& operator=(const ModulesScope&) = delete;

 private:
  ParticleTextureModules* m_saved;
};

}  // namespace particle_fixture

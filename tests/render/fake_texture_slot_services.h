// A texture manager and device for texture-slot tests: a set of named
// handlers that attach like the real ones, a video profile, a frame clock,
// and a record of every stage texture and sampler state set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/dx_texture_handler.h"
#include "render/texture_slot.h"

// A handler that loads on request without a device: `loadable` decides
// whether `allocate` succeeds; a loaded handler answers a non-null texture.
class FakeSlotHandler : public DXTextureHandler {
 public:
  explicit FakeSlotHandler(const std::string& n) { name = n; }
  bool allocate() override {
    ++allocations;
    if (loadable) loaded = true;
    return loadable;
  }
  void release() override {
    ++releases;
    loaded = false;
    DXTextureHandler::release();
  }
  bool isMovie() const override { return movie; }
  platform::IDirect3DBaseTexture9* deviceTexture() const override {
    // Only compared with null by the slot; never dereferenced.
    return loaded ? reinterpret_cast<platform::IDirect3DBaseTexture9*>(
                        const_cast<FakeSlotHandler*>(this))
                  : nullptr;
  }

  bool loadable = true;
  bool loaded = false;
  bool movie = false;
  int allocations = 0;
  int releases = 0;
};

class FakeSlotServices : public TextureSlotServices {
 public:
  FakeSlotServices() { textureSlotServices() = this; }
  ~FakeSlotServices() override {
    if (textureSlotServices() == this) textureSlotServices() = nullptr;
  }

  FakeSlotHandler& add(const std::string& name) {
    std::unique_ptr<FakeSlotHandler>& h = handlers[name];
    if (!h) h.reset(new FakeSlotHandler(name));
    return *h;
  }
  FakeSlotHandler* find(const std::string& name) {
    auto it = handlers.find(name);
    return it == handlers.end() ? nullptr : it->second.get();
  }

  bool handlerExists(const char* name, int32_t request) override {
    checked.push_back(name);
    requests.push_back(request);
    return find(name) != nullptr;
  }
  bool attachToSlot(int32_t frame, const char* name, TextureSlot& slot,
                    uint32_t options) override {
    attached.push_back(std::to_string(frame) + " " + name);
    FakeSlotHandler* h = find(name);
    return h && h->attach(frame, slot, options);
  }
  Profile profile() override { return videoProfile; }
  bool textureCaching() override { return caching; }
  double frameTime() override { return now; }
  void setStageTexture(int32_t stage, DXTextureHandler* handler) override {
    textures.push_back(std::to_string(stage) + " " + (handler ? handler->name : "none"));
  }
  void setSamplerState(int32_t stage, uint32_t type, uint32_t value) override {
    samplers[{stage, type}] = value;
  }
  int32_t addressModeCount() override { return 4; }
  uint32_t addressMode(int32_t index) override { return addressModes[index]; }
  bool samplerFilters(int32_t samplerSet, bool full, uint32_t filters[3]) override {
    if (samplerSet < 0 || samplerSet > 1) return false;
    for (int i = 0; i < 3; ++i) filters[i] = presets[samplerSet][full ? 1 : 0][i];
    return true;
  }
  uint32_t maxAnisotropy(bool full) override { return full ? 16 : 4; }

  std::map<std::string, std::unique_ptr<FakeSlotHandler>> handlers;
  Profile videoProfile;
  bool caching = false;
  double now = 0.0;
  // A permutation, so that a wrong index shows.
  uint32_t addressModes[4] = {4, 3, 1, 2};
  // [set][basic, full][mip, min, mag]
  uint32_t presets[2][2][3] = {{{1, 2, 2}, {2, 3, 3}}, {{0, 1, 1}, {2, 2, 2}}};

  std::vector<std::string> checked;
  std::vector<int32_t> requests;
  std::vector<std::string> attached;
  std::vector<std::string> textures;
  std::map<std::pair<int32_t, uint32_t>, uint32_t> samplers;
};

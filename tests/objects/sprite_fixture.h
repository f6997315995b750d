// Sprites without a render core: sprite resources whose data is built in the
// test, a texture manager that knows the textures the test adds, a scene
// that only gives its handle, and a world whose camera and camera mode the
// test chooses.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/camera_modes.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "objects/sprite_services.h"
#include "tests/objects/model_fakes.h"
#include "tests/objects/test_game_objects.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/test_support.h"

// A handler that counts the plays asked of it (a movie texture starts so).
class PlayCountingHandler : public FakeSlotHandler {
 public:
  explicit PlayCountingHandler(const std::string& name) : FakeSlotHandler(name) {}
  bool play() override {
    ++plays;
    return true;
  }
  int plays = 0;
};

class FakeSpriteWorld : public SpriteWorldService {
 public:
  SceneCameraView* sceneCamera() override { return camera; }
  int32_t effectiveCameraMode() override { return mode; }
  ObjectHandle findObject(const char* name, bool report) override {
    return find(objects, name, report, "Can't find game object with name [%s]");
  }
  ObjectHandle findParticle(const char* name, bool report) override {
    return find(particles, name, report, "Can't find particle with name [%s]");
  }

  SceneCameraView* camera = nullptr;
  int32_t mode = CAMERA_MODE_OBSERVER;
  std::vector<GameObject*> objects;
  std::vector<GameObject*> particles;

 private:
  static ObjectHandle find(const std::vector<GameObject*>& list, const char* name, bool report,
                           const char* message) {
    for (GameObject* object : list) {
      if (std::string(object->instanceName()) == name) return ObjectHandle(object);
    }
    if (report) logError(message, name);
    return ObjectHandle();
  }
};

class SpriteTest : public ::testing::Test {
 protected:
  using Elements = std::vector<std::pair<std::string, std::string>>;  // name, texture

  SpriteTest() { setSpriteWorldService(&world); }
  ~SpriteTest() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
      if ((*it)->pushed()) (*it)->pop(false);
      (*it)->release();
    }
    owned.clear();
    for (auto& r : resources) r->holder.release();
    resources.clear();
    setSpriteWorldService(nullptr);
  }

  static ZelkModelSprite* makeData(const Elements& elements) {
    auto* data = new ZelkModelSprite();
    for (const auto& e : elements) {
      SpriteElementData element;
      element.name = e.first;
      element.texture = e.second;
      data->elements.push_back(element);
    }
    return data;
  }

  // A resource whose header is loaded with a sprite of these elements; each
  // element's texture is known to the texture manager.
  SpriteResource& resource(const char* name, const Elements& elements) {
    auto r = std::make_unique<SpriteResource>(name);
    r->holder.resource = new SpriteModelData(makeData(elements));
    r->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    for (const auto& e : elements) addTexture(e.second);
    resources.push_back(std::move(r));
    return *resources.back();
  }

  PlayCountingHandler& addTexture(const std::string& name) {
    std::unique_ptr<FakeSlotHandler>& h = textures.handlers[name];
    if (!h) h.reset(new PlayCountingHandler(name));
    return static_cast<PlayCountingHandler&>(*h);
  }

  // A sprite of the resource, initialised at the identity.
  Sprite* sprite(SpriteResource& r, const char* name) {
    Sprite* s = r.createSprite(&scene, name);
    if (!s) return nullptr;
    owned.emplace_back(s);
    s->initialize(Matrix34(1.0f));
    return s;
  }

  static std::vector<bool> visibleBits(Sprite& s) {
    std::vector<bool> bits;
    for (auto& state : s.elements) bits.push_back(state->visible());
    return bits;
  }
  static std::vector<bool> registeredBits(Sprite& s) {
    std::vector<bool> bits;
    for (auto& state : s.elements) bits.push_back(state->registered());
    return bits;
  }

  // The screen "screen": background, bg-sky, door.
  SpriteResource& screen() {
    return resource("screen", {{"background", "screen_bg"}, {"bg-sky", "screen_sky"},
                               {"door", "screen_door"}});
  }

  RepositoryScope repository;
  FakeSlotServices textures;
  FakeModelScene scene;
  FakeSpriteWorld world;
  std::vector<std::unique_ptr<SpriteResource>> resources;
  std::vector<std::unique_ptr<Sprite>> owned;
};

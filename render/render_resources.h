// The seven resource managers that the render core owns, one per render
// kind, and the set of them in the render core's order of construction:
// lights, models, sprites, movies, particles, scenes, fonts.
#pragma once

#include <memory>

#include "files/data_manager.h"
#include "render/movie_resource_item.h"
#include "render/render_resource_kinds.h"
#include "render/resource_manager.h"
#include "render/world_data_managers.h"

class MovieTextureInstance;
struct TimeFrame;

// Models report their loading progress: stage 2 while unreferenced ones are
// released, stage 8 while they are allocated.
class ModelDataManager : public ZelkResourceManager<ZelkModelData, 2, 8> {};

class SpriteDataManager : public ZelkResourceManager<ZelkSpriteData> {};

class MovieDataManager : public ZelkResourceManager<MovieBinkData> {
 public:
  // The manager the texture handlers pop their movies through: the latest
  // one constructed (the render core's), null once it is gone.
  static MovieDataManager* active();

  MovieDataManager();
  ~MovieDataManager() override;

  // Gives every playing instance its per-frame update.
  void forEachInstance(const TimeFrame& frame, int32_t flag);
  // Takes the instance out of this list and its item's, stops, destroys
  // and deletes it. An instance this list does not hold is still taken out
  // of its item and deleted; true.
  bool popInstance(MovieTextureInstance* instance);

  // The playing movie instances, unordered.
  GrowArray<MovieTextureInstance*> instances;
};

// Particle data is a resource manager and at the same time the data manager
// of the particle database. Its data-manager `releaseAll` (shutdown) destroys
// every item; the device release of the render core's passes is the
// resource manager's, reached through that base:
// `static_cast<ParticleDataManager::Resources&>(particles).releaseAll()`.
class ParticleDataManager : public ZelkResourceManager<ParticleDataResource>, public DataManager {
 public:
  using Resources = ZelkResourceManager<ParticleDataResource>;

  const char* sourceExtension() const override { return ".xls"; }
  const char* packageExtension() const override { return ".txt"; }
  int kindNumber() const override { return 14; }
  const char* title() const override { return "Particles Database"; }
  // Effects are read by name through their holders, not by the loading loop.
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override { return -1; }
  bool compileSource(const char* source, DataStream& destination, const char* name) override {
    return false;
  }
  bool afterLoadInit() override { return true; }
  void releaseAll() override { destroyItems(); }
};

class LightDataManager : public ZelkResourceManager<ZelkLightData> {};
class FontData : public ZelkResourceManager<ZelkFontHandler> {};

// The render core's managers, made in its order and deleted in the reverse.
struct RenderResources {
  RenderResources();
  ~RenderResources();
  RenderResources(const RenderResources&) = delete;
  RenderResources& operator=(const RenderResources&) = delete;

  std::unique_ptr<LightDataManager> lightData;
  std::unique_ptr<ModelDataManager> modelData;
  std::unique_ptr<SpriteDataManager> spriteData;
  std::unique_ptr<MovieDataManager> movieData;
  std::unique_ptr<ParticleDataManager> particleData;
  std::unique_ptr<SceneDataManager> sceneData;
  std::unique_ptr<FontData> fontData;
};

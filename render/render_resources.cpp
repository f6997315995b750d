/*
 * Creates the managers and takes them down one by one in the reverse order, fonts first and lights
 * last, with each reset spelled out in the destructor.
 */
#include "render/render_resources.h"

RenderResources::RenderResources()
    : lightData(new LightDataManager()),
      modelData(new ModelDataManager()),
      spriteData(new SpriteDataManager()),
      movieData(new MovieDataManager()),
      particleData(new ParticleDataManager()),
      sceneData(new SceneDataManager()),
      fontData(new FontData()) {}

RenderResources::~RenderResources() {
  fontData.reset();
  sceneData.reset();
  particleData.reset();
  movieData.reset();
  spriteData.reset();
  modelData.reset();
  lightData.reset();
}

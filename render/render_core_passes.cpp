// The render core's resource passes: device objects, loading, release,
// the loaded flags, unused resources, ageing and shutdown.
#include "core/debug_switches.h"
#include "core/log.h"
#include "render/device_loss_services.h"
#include "render/material_state_block.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/render_resources.h"
#include "render/render_scene_services.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/still_frame_services.h"
#include "render/texture_manager.h"

// Takes the renderer's data through its life on the device: loading in three stages, release,
// freeing of what is unused, ageing and final destruction. RenderDevice::reloadAfterReset runs the
// stages in the order loadDeviceObjects, loadResources, loadTexturesAndMovies, and recreateDevice
// calls releaseResources before it gives up the old device. Each load reports its result under a
// label through step, but a failure does not stop the sequence, so the loaders return true
// regardless. The vertex declarations, the sky and the still frame may be absent, which counts as
// success.
bool RenderCore::loadDeviceObjects() {
  step("load streams", !vertexDeclarations || vertexDeclarations->create());
  // The splash may have allocated the interface already.
  step("load stillframe data",
       !stillFrame || stillFrame->allocated() || stillFrame->allocate());
  step("setup RT textures", textureManager->createRenderTargets());
  // The cache remembers the states it last sent. A new device starts from its own defaults, so
  // without the reset the cache could hold back a state the device never received.
  stateCache->reset();
  deviceObjectsLoaded = true;
  return true;
}

// Loads on each call without looking at deviceObjectsLoaded first. A repeat leaves an allocated
// still frame alone but goes through the declarations, the render targets and the state cache
// reset again.
bool RenderCore::ensureDeviceObjects() {
  loadDeviceObjects();
  deviceObjectsLoaded = true;
  return true;
}

bool RenderCore::loadResources(bool reload) {
  (void)reload;
  step("load RT textures", textureManager->allocateAll(false, false));
  step("load stillframe data", stillFrame ? stillFrame->allocateItems() : true);
  step("load shaders", shaderManager->reloadAfterDevice());
  step("load misc render objects", sky ? sky->restore() : true);
  step("load models", modelData().allocateAll(true));
  step("load sprites", spriteData().allocateAll(false));
  step("load particles", static_cast<ParticleDataManager::Resources&>(particleData()).allocateAll(false));
  if (RenderSceneService* scene = renderCoreServices().scene) scene->markSceneModelsDirty();
  return true;
}

bool RenderCore::loadTexturesAndMovies(bool reload) {
  // The progress steps do nothing while no loading progress is shown.
  step("load textures", textureManager->allocateAll(true, reload));
  step("load movies", movieData().allocateAll(false));
  return true;
}

// Every release only touches what is allocated, so a second release in a
// row (a device loss during a release) finds nothing to do.
void RenderCore::releaseResources() {
  if (debugSwitch(DEBUG_RESOURCE_LOG)) logSystem("Deallocate render core data");
  // In the release passes the label is reported before the work, with a constant true, so the last
  // label seen names the release that was running if one does not return.
  step("release shaders", true);
  shaderManager->releaseDeviceShaders();
  step("release models", true);
  modelData().releaseAll();
  step("release sprites", true);
  spriteData().releaseAll();
  step("release particles", true);
  static_cast<ParticleDataManager::Resources&>(particleData()).releaseAll();
  step("release vertex declarations", true);
  if (vertexDeclarations) vertexDeclarations->releaseAll();
  step("release sky", true);
  if (sky) sky->releaseAll();
  step("release stillframe", true);
  if (stillFrame) stillFrame->releaseDeviceResources();
  step("release textures", true);
  textureManager->releaseAllTextures();
  step("release movies", true);
  movieData().releaseAll();
  if (RenderDeviceLossService* service = renderDeviceLossService()) service->unloadAnimationData();
  deviceObjectsLoaded = false;
}

// Clears marks only: the managers' data is not released here, which is the work of
// releaseResources.
void RenderCore::resetLoadedFlags() {
  if (sky) sky->resetRenderer();
  modelData().loaded = false;
  spriteData().loaded = false;
  movieData().loaded = false;
  particleData().loaded = false;
  sceneData().loaded = false;
  textureManager->allocated = false;
}

void RenderCore::releaseUnusedResources() {
  textureManager->releaseUnused();
  modelData().releaseUnreferenced(true);
  spriteData().releaseUnreferenced(false);
  movieData().releaseUnreferenced(false);
  static_cast<ParticleDataManager::Resources&>(particleData()).releaseUnreferenced(false);
  sceneData().releaseUnreferenced(false);
  // A buffer made later can get the address of one just released. If the cache still remembered
  // the old one, it could take the new buffer for already bound and skip the bind.
  stateCache->forgetBuffers();
  clearTextureStages(shaderManager->materialState());
}

void RenderCore::ageResources() {
  textureManager->age();
  modelData().age();
  spriteData().age();
  movieData().age();
  static_cast<ParticleDataManager::Resources&>(particleData()).age();
  sceneData().age();
}

void RenderCore::ageResources(const TimeFrame& frame) {
  ageResources();
  movieData().forEachInstance(frame, 0);
}

void RenderCore::shutdown() {
  // The device side goes first, while the managers still hold their items; the destroyItems calls
  // further down then remove the items themselves.
  releaseResources();
  step("clear stillframe items", true);
  if (stillFrame) stillFrame->clearAll();
  step("clear debug overlays", true);
  debugCore.clearOverlays();
  // A core shut down in order has nothing to report at its destruction; only
  // one destroyed without a shutdown still says its smoother was left live.
  debugCore.smoother.release();
  step("unload shaders", true);
  shaderManager->unload();
  step("destroy lights", true);
  lightData().destroyItems();
  step("destroy scenes", true);
  sceneData().destroyItems();
  step("destroy models", true);
  modelData().destroyItems();
  step("destroy sprites", true);
  spriteData().destroyItems();
  step("destroy movies", true);
  movieData().destroyItems();
  step("release particle database", true);
  // Called without the cast used in releaseResources: this step is reported as the particle
  // database, while the cast there reaches the Resources side that loadResources allocates.
  particleData().releaseAll();
  step("release procedural textures", true);
  procTextures->releaseAll();
  step("release sky", true);
  if (sky) sky->release();
  step("destroy texture manager", true);
  textureManager->destroyHandlers();
  step("destroy fonts", true);
  fontData().destroyItems();
  step("free render buckets", true);
  renderLists->freeBuckets();
}

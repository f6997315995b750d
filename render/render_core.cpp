// The render core's members, their construction and destruction order, the
// two initialisation phases and the services it gives the render lists.
#include "render/render_core.h"

#include "core/log.h"
#include "render/material_state_block.h"
#include "render/proc_texture_table.h"
#include "render/render_lists.h"
#include "render/render_resources.h"
#include "render/render_scene_services.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/still_frame_services.h"
#include "render/texture_manager.h"
#include "render/texture_slot_binding.h"
#include "render/video_system.h"

// Builds the render core's parts, connects them to each other and to the global service records,
// and takes them down in a fixed order. Start-up goes through initialize, which calls initDevice,
// and the two flags choose which half of the work runs. The still frame, sky and vertex
// declarations are handed in from outside and owned here, so the first two may be absent at
// start-up.
RenderCore* g_renderCore = nullptr;

RenderCoreServices& renderCoreServices() {
  static RenderCoreServices services;
  return services;
}

namespace {

// Held in a function so that the trace can be set before a core exists, and shared by every core.
RenderCore::StepTrace& stepTrace() {
  static RenderCore::StepTrace trace;
  return trace;
}

}  // namespace

void RenderCore::setStepTrace(StepTrace trace) { stepTrace() = std::move(trace); }

// Reports the label to the trace, if one is set, and answers true whatever `result` is. A step
// whose failure must stop the start-up therefore needs its own test, as the shader load has in
// initDevice.
bool RenderCore::step(const char* label, bool result) {
  (void)result;
  if (stepTrace()) stepTrace()(label);
  return true;
}

RenderCore::RenderCore()
    : renderLists(new RenderLists()),
      stateCache(new RenderStateCache()),
      shaderManager(new ShaderManager()),
      resources(new RenderResources()),
      textureManager(new TextureManager()),
      procTextures(new ProcTextureTable()) {
  shaderManager->attachStateCache(stateCache.get());
  g_renderLists = renderLists.get();
  renderListServices().core = this;
  // The slot services take a reference to this core, so they are made after the members above
  // exist.
  slotServices.reset(new RenderTextureSlotServices(*this));
  textureSlotServices() = slotServices.get();
}

RenderCore::~RenderCore() {
  // Cleared only while it still points at this core's services, so that another core's
  // registration survives.
  if (textureSlotServices() == slotServices.get()) textureSlotServices() = nullptr;
  step("delete sky", true);
  sky.reset();
  step("delete stillframe", true);
  // The debug core was given a plain pointer to the still frame, so it lets go before the object
  // is destroyed.
  debugCore.setItemRegistry(nullptr);
  stillFrame.reset();
  step("delete sprites", true);
  // The data managers are reset one by one because their turns are interleaved with parts outside
  // `resources`, such as the procedural textures and the texture manager.
  resources->spriteData.reset();
  step("delete models", true);
  resources->modelData.reset();
  step("delete movies", true);
  resources->movieData.reset();
  step("delete particles", true);
  resources->particleData.reset();
  step("delete scenes", true);
  resources->sceneData.reset();
  step("delete procedural textures", true);
  procTextures.reset();
  step("delete fonts", true);
  resources->fontData.reset();
  step("delete texture manager", true);
  textureManager.reset();
  step("delete lights", true);
  resources->lightData.reset();
  step("delete render lists", true);
  if (renderListServices().core == this) renderListServices().core = nullptr;
  renderLists.reset();
  step("delete shader manager", true);
  shaderManager.reset();
  step("delete vertex declarations", true);
  // The state cache outlives the declarations by one step, so its pointer to them is cleared
  // first.
  stateCache->setDeclarationSource(nullptr);
  vertexDeclarations.reset();
  step("delete state cache", true);
  stateCache.reset();
  step("delete debug core", true);
}

void RenderCore::setVertexDeclarations(std::unique_ptr<VertexDeclarationTableService> table) {
  // The cache gets the new table before the assignment below destroys the old one, so it does not
  // hold a dead pointer in between.
  stateCache->setDeclarationSource(table.get());
  vertexDeclarations = std::move(table);
}

void RenderCore::setStillFrame(std::unique_ptr<StillFrameService> system) {
  debugCore.setItemRegistry(system.get());
  stillFrame = std::move(system);
}

void RenderCore::setSky(std::unique_ptr<SkySystem> system) { sky = std::move(system); }

// These accessors do not check for null: the destructor resets the managers one at a time, and
// each accessor is valid only until its manager's turn.
LightDataManager& RenderCore::lightData() { return *resources->lightData; }
ModelDataManager& RenderCore::modelData() { return *resources->modelData; }
SpriteDataManager& RenderCore::spriteData() { return *resources->spriteData; }
MovieDataManager& RenderCore::movieData() { return *resources->movieData; }
ParticleDataManager& RenderCore::particleData() { return *resources->particleData; }
SceneDataManager& RenderCore::sceneData() { return *resources->sceneData; }
FontData& RenderCore::fontData() { return *resources->fontData; }

// With `a` set, the work is split in two calls: (1, 0) recreates the device, resets the state
// cache, allocates the sky and loads the settings; (1, 1) loads the shaders and starts the
// particles. With `a` zero, one call does both halves, whatever `b` is.
bool RenderCore::initialize(int32_t a, int32_t b) {
  if (!a || !b) {
    textureManager->registerProceduralHandlers();
    step("init texture manager", true);
    if (!g_video || !g_video->device.recreate()) return logError("Can't initialize video device");
  }
  if (!initDevice(a, b)) return false;
  if (!a || b) {
    step("init particles", particleData().afterLoadInit());
    step("init lights", true);
    step("init default render data", procTextures->init());
  }
  if (a && b) return true;
  // A core without a sky counts as having succeeded.
  step("init misc objects", sky ? sky->allocate() : true);
  loadRenderSettings();
  return true;
}

bool RenderCore::initDevice(int32_t a, int32_t b) {
  // The state cache is initialised before it is reset, and both come after initialize has
  // recreated the device.
  if (!a || !b) {
    step("init render device", stateCache->initialize());
    step("reset render device", stateCache->reset());
    step("init stillframe core", stillFrame ? stillFrame->clearSelection() : true);
  }
  // The first half of a split start-up ends here, before the shaders are loaded.
  if (a && !b) return true;
  step("init debug core", debugCore.init());
  // A shader device cannot draw without its programs: a failed shader load
  // ends the start-up (a fixed-function device loads nothing and succeeds).
  const bool shadersLoaded = shaderManager->load();
  step("init shader core", shadersLoaded);
  if (!shadersLoaded) return false;
  // The movie manager has nothing to start.
  return true;
}

bool RenderCore::sceneCameraView(Matrix34& view) {
  RenderSceneService* scene = renderCoreServices().scene;
  RenderSceneCamera* camera = scene ? scene->currentCamera() : nullptr;
  // `view` is left untouched when there is no scene or no camera.
  if (!camera) return false;
  view = camera->viewRecord();
  return true;
}

bool RenderCore::detailsMinimum() {
  return g_video && g_video->profile().details == kDetailsMinimum;
}

void RenderCore::resetCurrentShaders() {
  shaderManager->resetCurrentShaders();
  stateCache->clearShaders();
}

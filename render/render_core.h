// The render core: the owner of the vertex declarations, the render lists,
// the state cache, the shader manager, the seven resource managers, the
// texture manager, the procedural textures, the sky and the interface
// system. It runs their initialisation, loading, release and ageing passes
// (render_core.cpp, render_core_passes.cpp), the splash and the draw commit
// (render_core_draw.cpp) and the frame with its post effects
// (render_frame.cpp, render_frame_hdr.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/argb_color.h"
#include "render/render_debug_core.h"
#include "render/render_list_services.h"

struct TimeFrame;
class MaterialStateBlock;
class ProcTextureTable;
class RenderLists;
class RenderSceneCamera;
class RenderStateCache;
class ShaderManager;
class SkySystem;
class StillFrameService;
class TextureManager;
class TextureSlotServices;
class VertexDeclarationTableService;
class LightDataManager;
class ModelDataManager;
class SpriteDataManager;
class MovieDataManager;
class ParticleDataManager;
class SceneDataManager;
class FontData;
struct RenderResources;

class RenderCore : public RenderListCoreService {
 public:
  // The step reporter's witness: every labelled step of the initialisation
  // and loading sequences, and the named steps of the release passes, in the
  // order they run.
  using StepTrace = std::function<void(const char* label)>;
  static void setStepTrace(StepTrace trace);

  RenderCore();
  ~RenderCore() override;
  RenderCore(const RenderCore&) = delete;
  RenderCore& operator=(const RenderCore&) = delete;

  // Members made by later subsystems, handed over by the application (or a
  // test). The core owns them from then on; without them it draws no
  // interface, shows no splash and has no sky.
  void setStillFrame(std::unique_ptr<StillFrameService> system);
  void setSky(std::unique_ptr<SkySystem> system);
  // The vertex declaration table of the geometry, which the state cache
  // then asks for declarations; without one no layout has a declaration.
  void setVertexDeclarations(std::unique_ptr<VertexDeclarationTableService> table);

  bool initialize(int32_t a, int32_t b);
  bool initDevice(int32_t a, int32_t b);
  bool loadDeviceObjects();
  bool ensureDeviceObjects();
  bool loadResources(bool reload);
  bool loadTexturesAndMovies(bool reload);
  void releaseResources();
  void resetLoadedFlags();
  void releaseUnusedResources();
  void ageResources();
  // The ageing, then the playing movies' per-frame update.
  void ageResources(const TimeFrame& frame);
  void shutdown();
  bool showSplash();

  // The last step before every draw call: the material state, the current
  // programs, the state cache's flush.
  void commitDrawState(bool forcePixel);
  // No texture on any of the block's 16 stages, applied at once.
  void clearTextureStages(MaterialStateBlock& block);

  // The frame (render_frame.cpp).
  bool renderFrame();
  bool renderSceneWithPostEffects(RenderSceneCamera& camera);
  bool renderHdrEffects();
  bool drawStillFrame();
  bool drawStillFrameOnly();
  void hidePostEffectLayers(bool bloom, bool depthOfField);
  bool hidePostEffectLayers();
  bool updateStillFrame(const TimeFrame& frame);
  // Fills the procedural texture "procscreenshot" with the back buffer as
  // it stands (the frame last drawn); the camera stack's screenshot
  // dissolve calls it before it starts. False when the texture cannot be
  // made or filled.
  bool captureScreenShotTexture();

  // What the render lists ask of the core.
  bool sceneCameraView(Matrix34& view) override;
  bool detailsMinimum() override;
  void resetCurrentShaders() override;

  // Members in their order of construction.
  RenderDebugCore debugCore;
  std::unique_ptr<VertexDeclarationTableService> vertexDeclarations;
  std::unique_ptr<RenderLists> renderLists;
  std::unique_ptr<RenderStateCache> stateCache;
  std::unique_ptr<ShaderManager> shaderManager;
  // lightData, modelData, spriteData, movieData, particleData, sceneData and
  // fontData, reached through the accessors below.
  std::unique_ptr<RenderResources> resources;
  std::unique_ptr<TextureManager> textureManager;
  std::unique_ptr<ProcTextureTable> procTextures;
  std::unique_ptr<SkySystem> sky;
  std::unique_ptr<StillFrameService> stillFrame;
  // What texture slots need of the core, connected while the core lives.
  std::unique_ptr<TextureSlotServices> slotServices;

  LightDataManager& lightData();
  ModelDataManager& modelData();
  SpriteDataManager& spriteData();
  MovieDataManager& movieData();
  ParticleDataManager& particleData();
  SceneDataManager& sceneData();
  FontData& fontData();

  bool deviceObjectsLoaded = false;
  // The post-effect switch, copied from the video system every frame.
  int32_t postEffects = 0;
  // Set while a secondary view (the mirror) is drawn; water is left out.
  bool secondaryRender = false;
  // Real time of the last periodic model maintenance; negative before it.
  double lastModelTouch = -1.0;
  int32_t frameCounter = 0;  // 0..999
  // The background colour, set from game.default_bg_color by the scene
  // settings; the sky of a scene sets it when it loads.
  ARGBColor backgroundColour{0.0f, 0.0f, 0.0f, 1.0f};

 private:
  // Reports a labelled step; the step's result never fails a sequence.
  static bool step(const char* label, bool result);
  // The program commit of `commitDrawState`: the current vertex and pixel
  // programs upload their constants and bind their device shaders.
  void commitPrograms(bool forcePixel);
  void maintainModels();
};

extern RenderCore* g_renderCore;

// The render core under test: the video surroundings with a device, the
// interface registry, a recording sky, scene camera, scene and application,
// and the step trace of the core.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/render_scene_services.h"
#include "render/render_state_cache.h"
#include "render/still_frame_services.h"
#include "tests/render/render_lists_fixture.h"
#include "tests/render/video_fixture.h"
#include "tests/support/shader_runtime.h"
#include "ui/still_frame_registry.h"

// The geometry's declaration table as the core drives it: made and released.
class RecordingDeclarations : public VertexDeclarationTableService {
 public:
  bool create() override { return made = true; }
  bool releaseAll() override {
    made = false;
    return true;
  }
  platform::IDirect3DVertexDeclaration9* declaration(int) override { return nullptr; }
  const char* layoutName(int) override { return "none"; }
  bool made = false;
};

class RecordingSky : public SkySystem {
 public:
  explicit RecordingSky(Trace* trace) : trace(trace) {}
  ~RecordingSky() override { trace->add("~sky"); }
  bool allocate() override { return note("sky.allocate"); }
  bool restore() override { return note("sky.restore"); }
  void releaseAll() override { note("sky.releaseAll"); }
  void release() override { note("sky.release"); }
  void resetRenderer() override { note("sky.resetRenderer"); }
  bool hasPendingBatch() override { return pending; }
  void drawPendingBatch() override { note("sky.batch"); }
  void bloomValues(float values[3]) override {
    for (int i = 0; i < 3; ++i) values[i] = bloom[i];
  }

  bool note(const std::string& line) {
    trace->add(line);
    return true;
  }
  Trace* trace;
  bool pending = false;
  float bloom[3] = {0.0f, 0.0f, 0.0f};
};

// A camera whose drawing reaches the lists as the scene camera's does, and
// which notes the lock bit and the colour-write mask it draws with.
class RecordingCamera : public RenderSceneCamera {
 public:
  RecordingCamera(Trace* trace, RenderCore* core) : trace(trace), core(core) {}
  void prepareFrame() override { trace->add("camera.prepare"); }
  const Matrix34& viewRecord() const override { return view; }
  const float* depthOfField() const override { return dof; }
  void drawScene() override {
    trace->add(std::string("camera.scene locked=") + (g_renderLists->locked() ? "1" : "0"));
    g_renderLists->drawScene();
    g_renderLists->resetFixedFunctionShaders();
  }
  void drawDepthPass() override {
    trace->add("camera.depth mask=" + std::to_string(mask()));
    g_renderLists->drawDepthPass();
  }
  uint32_t mask() const { return core->stateCache->renderState(platform::D3DRS_COLORWRITEENABLE); }

  Trace* trace;
  RenderCore* core;
  Matrix34 view;
  float dof[4] = {0.0f, 10.0f, 0.0f, 0.0f};
};

class RecordingScene : public RenderSceneService {
 public:
  explicit RecordingScene(Trace* trace) : trace(trace) {}
  RenderSceneCamera* currentCamera() override { return camera; }
  void renderSoftShadows(RenderSceneCamera&) override {
    trace->add("softShadows");
    if (onShadows) onShadows();
  }
  void markSceneModelsDirty() override { trace->add("scene.modelsDirty"); }
  std::vector<std::vector<RenderShadowCaster*>> softShadowCasterGroups() override {
    return shadowGroups;
  }

  Trace* trace;
  RenderSceneCamera* camera = nullptr;
  std::vector<std::vector<RenderShadowCaster*>> shadowGroups;
  std::function<void()> onShadows;
};

class TestApplicationForRender : public RenderApplicationService {
 public:
  int32_t effectiveCameraMode() override { return mode; }
  bool activityAllowsPostEffects() override { return allowsPostEffects; }
  int32_t mode = CAMERA_MODE_OBSERVER;
  bool allowsPostEffects = true;
};

class RenderCoreTest : public VideoTest {
 protected:
  RenderCoreTest() : camera(&trace, &core), scene(&trace) {
    makeVideo();
    auto registry = std::make_unique<StillFrameRegistry>();
    items = registry.get();
    core.setStillFrame(std::move(registry));
    auto recordingSky = std::make_unique<RecordingSky>(&trace);
    sky = recordingSky.get();
    core.setSky(std::move(recordingSky));
    auto recordingDeclarations = std::make_unique<RecordingDeclarations>();
    declarations = recordingDeclarations.get();
    core.setVertexDeclarations(std::move(recordingDeclarations));
    renderCoreServices() = RenderCoreServices{&scene, &application};
    RenderCore::setStepTrace([this](const char* label) { steps.push_back(label); });
    savedPaths = g_paths;
    paths.set(PATH_EXTERNAL_ROOT, folder.engine());
    g_paths = &paths;
    // A database whose only package beside the program holds the shader
    // package that the shader device's start loads.
    folder.writeFile("game.dat", shaderGamePackage());
    for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_RULES_ROOT, PATH_RULES_ALT_ROOT}) {
      paths.set(slot, folder.engine());
    }
    paths.set(PATH_LANGUAGE, "en");
    savedDatabase = g_fileDatabase;
    g_fileDatabase = &database;
    EXPECT_TRUE(database.init(false));
  }

  ~RenderCoreTest() override {
    // The sky notes its end in the trace, which goes before the core.
    core.setSky(nullptr);
    RenderCore::setStepTrace(nullptr);
    renderCoreServices() = RenderCoreServices();
    g_paths = savedPaths;
    g_fileDatabase = savedDatabase;
  }

  // The start-up's render steps: device, device objects, second phase.
  void start() {
    ASSERT_TRUE(core.initialize(1, 0));
    ASSERT_TRUE(core.loadDeviceObjects());
    ASSERT_TRUE(core.initialize(1, 1));
    steps.clear();
    trace.lines.clear();
  }

  // A registered object whose context files one entry of row 1 at every
  // prepare.
  TraceContext& addObject(const std::string& tag) {
    links.push_back(std::make_unique<RenderObjectLink>());
    RenderObjectLink& link = *links.back();
    link.setName(tag.c_str());
    auto* context = new TraceContext(&link, tag, &trace);
    context->lists = g_renderLists;
    context->files.push_back({1, 7, 1.0f, 0});
    EXPECT_TRUE(link.attach(context));
    return *context;
  }

  bool traced(const std::string& line) const {
    for (const std::string& l : trace.lines) {
      if (l == line) return true;
    }
    return false;
  }

  Trace trace;
  std::vector<std::string> steps;
  RecordingCamera camera;
  RecordingScene scene;
  TestApplicationForRender application;
  StillFrameRegistry* items = nullptr;
  RecordingSky* sky = nullptr;
  RecordingDeclarations* declarations = nullptr;
  TempDir folder;
  PathTable paths;
  PathTable* savedPaths = nullptr;
  FileDatabase database;
  FileDatabase* savedDatabase = nullptr;
  std::vector<std::unique_ptr<RenderObjectLink>> links;
};

// The render core under test: the video surroundings with a device, the
// interface system with a queue that notes what each pass draws, a
// recording sky, scene camera, scene and application, and the step trace of
// the core.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "geometry/vertex_declaration_table.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/render_scene_services.h"
#include "render/render_state_cache.h"
#include "render/still_frame_services.h"
#include "tests/render/render_lists_fixture.h"
#include "tests/render/video_fixture.h"
#include "tests/support/shader_runtime.h"
#include "files/image_buffer.h"
#include "render/still_frame_draw_record.h"
#include "render/texture_manager.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"

// The geometry's declaration table as the core drives it: made and released,
// with the real declarations behind it for what the core draws.
class RecordingDeclarations : public VertexDeclarationTableService {
 public:
  bool create() override {
    made = true;
    return table.create();
  }
  bool releaseAll() override {
    made = false;
    return table.releaseAll();
  }
  platform::IDirect3DVertexDeclaration9* declaration(int layout) override {
    return table.declaration(layout);
  }
  const char* layoutName(int layout) override { return table.layoutName(layout); }
  bool made = false;
  VertexDeclarationTable table;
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

// The interface system as the core drives it: notes its passes and updates,
// and the texture of every record that a pass queues. Items made through
// `addItem` show a texture of their own name, so the names drawn are the
// items drawn.
class RecordingStillFrame : public StillFrameSystem, public StillFrameDrawQueue {
 public:
  RecordingStillFrame() { connectStillFrameDrawQueue(this); }
  ~RecordingStillFrame() override {
    if (stillFrameDrawQueue() == this) connectStillFrameDrawQueue(nullptr);
  }

  bool render(int32_t pass) override {
    ++m_passes;
    m_current = pass ? 1 : 0;
    m_drawn[m_current].clear();
    return StillFrameSystem::render(pass);
  }
  bool update(const TimeFrame& frame) override {
    ++m_updates;
    return StillFrameSystem::update(frame);
  }
  bool queueDrawOrFlush(const StillFrameDrawRecord& record) override {
    if (!(record.alpha > 0.001f)) return false;
    m_drawn[m_current].push_back(record.texture ? record.texture->setupName : "");
    return true;
  }
  void flushDrawQueue() override {}

  // The textures drawn by the last pass of that number, in drawing order.
  const std::vector<std::string>& lastDrawn(int32_t pass) const { return m_drawn[pass ? 1 : 0]; }
  int32_t passesDrawn() const { return m_passes; }
  int32_t updates() const { return m_updates; }
  size_t itemCount() { return data().itemCount(); }
  StillFrameScriptDataItem* findByName(const char* name) { return data().findByName(name); }

 private:
  std::vector<std::string> m_drawn[2];
  int32_t m_current = 0;
  int32_t m_passes = 0;
  int32_t m_updates = 0;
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
    auto interface = std::make_unique<RecordingStillFrame>();
    items = interface.get();
    core.setStillFrame(std::move(interface));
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

  // An interface item showing a small texture of its own name, at that
  // order, in the layer pass (second pass) when asked. The core must have its
  // texture manager (after `initialize`).
  StillFrameScriptDataItem* addItem(const std::string& name, int32_t order,
                                    bool secondPass = false) {
    folder.writeFile("assets/.keep", "");
    ImageBuffer image;
    EXPECT_TRUE(image.allocateForDecode(4, 2, 3));
    for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(i * 9);
    EXPECT_TRUE(image.saveToFile(folder.enginePath("assets/" + name + ".jpg"),
                                 ImageBuffer::SAVE_JPEG, 90));
    EXPECT_TRUE(core.textureManager->importExternalTexture("assets\\" + name + ".jpg"));
    StillFrameScriptDataItem* item = items->data().create(name.c_str());
    if (!item) return nullptr;
    item->link.setOrder(order);
    EXPECT_TRUE(item->setItemImage(name.c_str()));
    if (secondPass) item->image().source.flags |= StillFrameImageSource::kSecondPass;
    item->setItemRect(10.0f, 10.0f, 100.0f, 50.0f);
    return item;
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
  RecordingStillFrame* items = nullptr;
  RecordingSky* sky = nullptr;
  RecordingDeclarations* declarations = nullptr;
  TempDir folder;
  PathTable paths;
  PathTable* savedPaths = nullptr;
  FileDatabase database;
  FileDatabase* savedDatabase = nullptr;
  std::vector<std::unique_ptr<RenderObjectLink>> links;
};

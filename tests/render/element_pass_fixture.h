// Element passes under test: a started render core on the software device,
// a shader package whose bodies the test names (every body declares the
// constants the passes set, at known registers), a recording model element
// that draws a triangle through the core's draw commit, and a scene with an
// environment texture and an optional shadow anchor light.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/resource_container.h"
#include "platform/d3d9_software/software_resources.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "render/dx_texture_handler.h"
#include "render/element_passes.h"
#include "render/element_scene_services.h"
#include "render/material_instance.h"
#include "render/model_element_instance.h"
#include "render/proc_texture_table.h"
#include "render/shader_manager.h"
#include "render/shader_package.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/shader_package_fixture.h"

// Registers of the constants every test body declares.
namespace pass_registers {
// Vertex float registers.
constexpr int kVertexTT0 = 0;
constexpr int kVertexTT1 = 1;
constexpr int kVertexTime = 2;
constexpr int kVertexTT2 = 3;
// Each matrix starts four registers after the one before, room for one 4x4 matrix: mWorld has 4 to
// 7 and mWorldViewProjection begins at 8. A further matrix would start at 28.
constexpr int kWorld = 4;
constexpr int kWorldViewProjection = 8;
constexpr int kWorldView = 12;
constexpr int kViewProjection = 16;
constexpr int kViewInverse = 20;
constexpr int kShadow = 24;
// Pixel float registers.
constexpr int kPixelTT0 = 0;
// Direct3D 9 keeps separate float registers for the vertex and pixel stages, so 0 to 2 are used
// again here without clashing with the vertex values above.
constexpr int kPixelTT1 = 1;
constexpr int kPixelTime = 2;
constexpr int kColorAmbient = 3;
constexpr int kColorMain = 4;
constexpr int kLightV1 = 5;
constexpr int kLightV2 = 6;
constexpr int kLightDirection = 7;
constexpr int kObjectLightPos = 8;
// Pixel samplers.
constexpr int kDiffuseSampler = 0;
constexpr int kLightSampler = 1;
constexpr int kNormalSampler = 2;
constexpr int kCubeSampler = 3;
constexpr int kSpecularSampler = 4;
}  // namespace pass_registers

// Vertex programs of different variants share this one table, so a test can look for a constant at
// the same register whichever variant drew. The name string ties a constant to its register, so a
// name and its index have to change together.
inline std::vector<uint8_t> passVertexBody() {
  using namespace pass_registers;
  return platform::writeShaderBodyBytes(
      platform::kVertexShader20,
      {vectorConstant("vTT0", kVertexTT0), vectorConstant("vTT1", kVertexTT1),
       scalarConstant("fTime", kVertexTime), vectorConstant("vTT2", kVertexTT2),
       matrixConstant("mWorld", kWorld),
       matrixConstant("mWorldViewProjection", kWorldViewProjection),
       matrixConstant("mWorldView", kWorldView),
       matrixConstant("mViewProjection", kViewProjection),
       matrixConstant("mViewInverse", kViewInverse), matrixConstant("mShadow", kShadow)});
}

// Float constants and samplers are numbered independently, which is why vTT0 and sDiffuseMap can
// both sit at index 0.
inline std::vector<uint8_t> passPixelBody() {
  using namespace pass_registers;
  return platform::writeShaderBodyBytes(
      platform::kPixelShader20,
      {vectorConstant("vTT0", kPixelTT0), vectorConstant("vTT1", kPixelTT1),
       scalarConstant("fTime", kPixelTime), vectorConstant("vColorAmbient", kColorAmbient),
       vectorConstant("vColorMain", kColorMain), vectorConstant("vLightV1", kLightV1),
       vectorConstant("vLightV2", kLightV2), vectorConstant("vLightDirection", kLightDirection),
       vectorConstant("vObjectSpaceLightPos", kObjectLightPos),
       samplerConstant("sDiffuseMap", kDiffuseSampler),
       samplerConstant("sLightMap", kLightSampler), samplerConstant("sNormalMap", kNormalSampler),
       samplerConstant("sCubeMap", kCubeSampler),
       samplerConstant("sSpecularMap", kSpecularSampler)});
}

// A texture of the texture manager backed by a device texture.
class DeviceTextureHandler : public DXTextureHandler {
 public:
  platform::IDirect3DBaseTexture9* deviceTexture() const override { return texture; }
  // The cast is unchecked, so the texture must have been made by the software device. A handler
  // without a texture gives 0.
  int serial() const {
    return texture ? static_cast<platform::SoftwareTexture9*>(texture)->serial() : 0;
  }
  // Copying a handler copies this pointer without adding a reference, and the class has no
  // destructor that releases it. The fixture releases it once for each handler it stores, so two
  // stored copies of one handler would release the texture twice.
  platform::IDirect3DTexture9* texture = nullptr;
};

// What the element was asked to do, in order.
struct ElementCall {
  std::string what;  // "render", "ffpLights" or "draw"
  ShaderProgram* vertex = nullptr;
  ShaderProgram* pixel = nullptr;
  int32_t light = 0;
  int32_t subPass = 0;
  int32_t part = 0;
  bool noLighting = false;
};

// Answers the passes' questions from public fields that a test fills in, and appends each render,
// light setup and draw request to calls, so their order can be checked. Of these three, only
// drawPart issues a draw itself.
class RecordingElement : public ModelElementInstance {
 public:
  // A level outside the vector has no bones instead of being an error: with the three default
  // entries, lod 3 or -1 gives 0.
  int32_t boneCount(int32_t lod) const override {
    return lod >= 0 && lod < int32_t(bones.size()) ? bones[lod] : 0;
  }
  int32_t lightCount() const override { return int32_t(lights.size()); }
  // at() throws for an index beyond lights, so a pass that asks for a light the test did not set
  // up stops the test instead of reading stray memory.
  uint32_t lightFlags(int32_t index) const override { return lights.at(size_t(index)); }
  bool render(ObjectContext*, MaterialInstance& material, int32_t, ShaderProgram* vertex,
              ShaderProgram* pixel, int32_t light, int32_t subPass, int32_t part) override {
    // The hook runs before the call is recorded, so count("render") inside it does not yet include
    // the current call.
    if (onRender) onRender(material, vertex, pixel);
    ElementCall call;
    call.what = "render";
    call.vertex = vertex;
    call.pixel = pixel;
    call.light = light;
    call.subPass = subPass;
    call.part = part;
    calls.push_back(call);
    return true;
  }
  void setupFfpLights(ObjectContext*, MaterialInstance&, int32_t, bool noLighting,
                      int32_t part) override {
    ElementCall call;
    call.what = "ffpLights";
    call.noLighting = noLighting;
    call.part = part;
    calls.push_back(call);
  }
  // Commits as a mesh does, then draws one triangle with the declaration
  // and stream bound straight on the device.
  bool drawPart(ObjectContext*, MaterialInstance&, int32_t, int32_t part, int32_t) override {
    ElementCall call;
    call.what = "draw";
    call.part = part;
    calls.push_back(call);
    // The commit comes before the direct device calls, so the declaration and stream set below are
    // the ones in force when the triangle is drawn.
    g_renderCore->commitDrawState(false);
    platform::IDirect3DDevice9* device = g_video->device.d3dDevice;
    device->SetVertexDeclaration(declaration);
    // The stride of 12 is one FLOAT3 position. Three such vertices fill the 36-byte buffer made in
    // SetUp, exactly enough for the single triangle.
    device->SetStreamSource(0, vertices, 0, 12);
    return platform::SUCCEEDED(device->DrawPrimitive(platform::D3DPT_TRIANGLELIST, 0, 1));
  }
  bool attachmentWorldTransform(Matrix34& transform, ObjectContext*) override {
    transform = attachment;
    return true;
  }

  int count(const std::string& what) const {
    int n = 0;
    for (const ElementCall& c : calls) n += c.what == what ? 1 : 0;
    return n;
  }

  // What the element does with its material at `render` (as a model binds
  // it), when set.
  std::function<void(MaterialInstance&, ShaderProgram*, ShaderProgram*)> onRender;
  // Indexed by level of detail; a test replaces the entries to make the passes see a skinned
  // element.
  std::vector<int32_t> bones{0, 0, 0};
  std::vector<uint32_t> lights;
  Matrix34 attachment{1.0f};
  std::vector<ElementCall> calls;
  platform::IDirect3DVertexDeclaration9* declaration = nullptr;
  platform::IDirect3DVertexBuffer9* vertices = nullptr;
};

class TestElementScene : public ElementSceneService {
 public:
  bool hasScene() override { return scene; }
  // The one scene flag drives both answers, so clearing it also withdraws the environment texture.
  TextureSlot* environmentTexture() override { return scene ? &environment : nullptr; }
  bool shadowAnchorLight(const SceneShadowRecord&, ShadowAnchorLight& out) override {
    // Without an anchor, out is left untouched, so the caller has to go by the return value.
    if (!anchored) return false;
    out = anchor;
    return true;
  }

  bool scene = true;
  TextureSlot environment;
  bool anchored = false;
  ShadowAnchorLight anchor;
};

class ElementPassTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    start();
    platform::IDirect3DDevice9* device = video->device.d3dDevice;
    const platform::D3DVERTEXELEMENT9 elements[] = {
        {0, 0, platform::D3DDECLTYPE_FLOAT3, platform::D3DDECLMETHOD_DEFAULT,
         platform::D3DDECLUSAGE_POSITION, 0},
        platform::D3DDECL_END()};
    ASSERT_EQ(platform::D3D_OK, device->CreateVertexDeclaration(elements, &element.declaration));
    ASSERT_EQ(platform::D3D_OK,
              device->CreateVertexBuffer(36, platform::D3DUSAGE_WRITEONLY, 0,
                                         platform::D3DPOOL_MANAGED, &element.vertices, nullptr));
    // The scene stays open for the whole test body, so draws made there fall between BeginScene
    // and the EndScene in TearDown.
    ASSERT_EQ(platform::D3D_OK, device->BeginScene());
    environmentTexture = makeTexture(4, 4);
    elementScene.environment.set(1, "env_cube", 1, 1, 0);
    elementScene.environment.mainHandler = &environmentTexture;
    // The service is reached through a global pointer to a fixture member, so TearDown has to null
    // it before this object goes away.
    elementSceneService() = &elementScene;
    // Starts from the stock bodies and then replaces the entries of the listed slots with ones
    // that declare the pass constants. None of this reaches the package until installBodies runs.
    bodies = fixedProgramBodies();
    // The fixed programs the shadow-receive and rain-map passes make current.
    for (int slot : {2, 17}) addFixedVertex(slot);
    for (int slot : {2, 16}) addFixedPixel(slot);
    material.slots[MaterialInstance::kDiffuse].set(0, "rock", 1, 1, 0);
    // The args hold raw pointers into the fixture, so a test can copy them and change only the
    // light fields. RecordingElement ignores its ObjectContext, so its own methods work with a
    // null one.
    args.context = nullptr;
    args.material = &material;
    args.element = &element;
  }

  // GoogleTest runs this even when an ASSERT in SetUp has failed, which is why the declaration,
  // buffer and textures are checked for null before release.
  void TearDown() override {
    elementSceneService() = nullptr;
    // Slots are detached before any texture is released. elementScene is declared before
    // environmentTexture and so is destroyed after it; its slot would otherwise still point at a
    // dead handler.
    for (TextureSlot* slot :
         {&elementScene.environment, &material.slots[MaterialInstance::kHeightMap]}) {
      slot->mainHandler = nullptr;
    }
    for (int i = 0; i < ProcTextureTable::kSlots; ++i) {
      TextureSlot& slot = core.procTextures->slot(i);
      for (DeviceTextureHandler& h : procHandlers) {
        // Only slots that point at this fixture's handlers are cleared; handlers set by others
        // stay in place.
        if (slot.mainHandler == &h) slot.mainHandler = nullptr;
      }
    }
    video->device.d3dDevice->EndScene();
    for (DeviceTextureHandler* h : {&environmentTexture}) {
      if (h->texture) h->texture->Release();
    }
    for (DeviceTextureHandler& h : procHandlers) {
      if (h.texture) h.texture->Release();
    }
    if (element.declaration) element.declaration->Release();
    if (element.vertices) element.vertices->Release();
  }

  // Returns the handler by value, handing its single texture reference to whoever stores it. The
  // caller must keep it somewhere TearDown releases.
  DeviceTextureHandler makeTexture(int width, int height) {
    DeviceTextureHandler handler;
    handler.width = width;
    handler.height = height;
    video->device.d3dDevice->CreateTexture(uint32_t(width), uint32_t(height), 1, 0,
                                           platform::D3DFMT_A8R8G8B8, platform::D3DPOOL_MANAGED,
                                           &handler.texture, nullptr);
    return handler;
  }

  // Gives a procedural slot a device texture of that size.
  DeviceTextureHandler& giveProcTexture(const char* name, int width, int height) {
    // procHandlers is a deque because push_back there does not move existing elements. Slots and
    // returned references keep pointing at earlier handlers; a vector could reallocate and leave
    // them dangling.
    procHandlers.push_back(makeTexture(width, height));
    TextureSlot* slot = core.procTextures->find(name);
    EXPECT_NE(nullptr, slot) << name;
    if (slot) slot->mainHandler = &procHandlers.back();
    return procHandlers.back();
  }

  void addFixedVertex(int slot) {
    // The key is the shader profile followed directly by the entry name. Assigning through it
    // replaces any body already held for that entry.
    bodies["vs_2_0" + core.shaderManager->sources().vertexSlot(slot).entryName] = passVertexBody();
  }
  void addFixedPixel(int slot) {
    bodies["ps_2_0" + core.shaderManager->sources().pixelSlot(slot).entryName] = passPixelBody();
  }
  // The bodies of the dynamic variant of these parameters.
  void addDynamic(const MultyShaderDynamic20::Setup& setup) {
    MultyShaderDynamic20& family = core.shaderManager->dynamic20();
    // The names are derived from the family's current setup, so it has to be assigned before
    // vertexName and pixelName are called. It stays set afterwards.
    family.setup = setup;
    bodies["vs_2_0" + family.vertexName()] = passVertexBody();
    bodies["ps_2_0" + family.pixelName()] = passPixelBody();
  }
  template <typename Family>
  void addWater(Family& family, const typename Family::Setup& setup) {
    // Setups that share a vertex or pixel name write the same key again, which is harmless because
    // the bodies are identical.
    family.setup = setup;
    bodies["vs_2_0" + family.vertexName()] = passVertexBody();
    bodies["ps_2_0" + family.pixelName()] = passPixelBody();
  }

  // Puts the bodies into the loaded package and reloads the fixed programs
  // so that they declare the pass constants.
  void installBodies() {
    // Has to be called after the last body is added, since it serializes the map as it stands. It
    // must keep returning void, because the ASSERT macros return from it.
    MemoryStream stream;
    const std::string bytes = shaderContainerBytes(bodies);
    ASSERT_TRUE(stream.assign(bytes.data(), int32_t(bytes.size())));
    ASSERT_GE(core.shaderManager->package().container().read(stream), 0);
    // These slots repeat the lists in SetUp; a slot added there needs adding here too, or its
    // program is not reloaded with the new body.
    for (int slot : {2, 17}) ASSERT_TRUE(core.shaderManager->vertexProgram(slot).load(true));
    for (int slot : {2, 16}) ASSERT_TRUE(core.shaderManager->pixelProgram(slot).load(true));
    // Cleared last, so the recorded device calls start with what the test itself does.
    platform::test::clearD3D9Calls();
  }

  // The device serials of the dynamic variant's programs (0 when it has
  // none made).
  std::pair<int, int> dynamicShaders(const MultyShaderDynamic20::Setup& setup) {
    MultyShaderDynamic20& family = core.shaderManager->dynamic20();
    // The cells are computed from the setup, so it is assigned first. This overwrites whatever
    // setup a pass left in the family.
    family.setup = setup;
    return serialsOf(family.vertexProgram(family.vertexCell()),
                     family.pixelProgram(family.pixelCell()));
  }
  template <typename Family>
  std::pair<int, int> waterShaders(Family& family, const typename Family::Setup& setup) {
    family.setup = setup;
    return serialsOf(family.vertexProgram(family.vertexCell()),
                     family.pixelProgram(family.pixelCell()));
  }
  static std::pair<int, int> serialsOf(ShaderProgram* vertex, ShaderProgram* pixel) {
    // A missing program and a program without a device shader both give 0, separately for each
    // stage.
    int v = 0, p = 0;
    if (vertex && vertex->vertexShader()) {
      v = static_cast<platform::SoftwareVertexShader9*>(vertex->vertexShader())->serial();
    }
    if (pixel && pixel->pixelShader()) {
      p = static_cast<platform::SoftwarePixelShader9*>(pixel->pixelShader())->serial();
    }
    return {v, p};
  }
  static std::pair<int, int> drawnShaders(const platform::test::D3D9Draw& draw) {
    // Same vertex, pixel order as serialsOf, so the pair can be compared directly with
    // dynamicShaders or waterShaders.
    return {draw.state->vertexShader, draw.state->pixelShader};
  }

  ShaderBodies bodies;
  RecordingElement element;
  TestElementScene elementScene;
  DeviceTextureHandler environmentTexture;
  std::deque<DeviceTextureHandler> procHandlers;
  MaterialInstance material;
  ElementPassArgs args;
};

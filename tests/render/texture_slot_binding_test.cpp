// Texture slots on the render core against the software device: binding a
// slot's current texture with its address and filter states, binding to
// the sampler registers a shader's constant table lists (which may name
// stages the device does not have), allocation through the texture manager
// and release.
#include "render/texture_slot_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9_software/software_resources.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "render/material_state_block.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/shader_program.h"
#include "render/texture_manager.h"
#include "tests/render/shader_test_host.h"
#include "tests/render/video_fixture.h"

using namespace platform;
using platform::test::d3d9Calls;

namespace {

// A texture handler backed by a device texture.
class DeviceTexture : public DXTextureHandler {
 public:
  IDirect3DBaseTexture9* deviceTexture() const override { return texture; }
  int serial() const { return static_cast<SoftwareTexture9*>(texture)->serial(); }
  IDirect3DTexture9* texture = nullptr;
};

ShaderBodyConstant samplerOn(const char* name, uint16_t reg) {
  ShaderBodyConstant c;
  c.name = name;
  c.parameterClass = D3DXPC_OBJECT;
  c.type = D3DXPT_SAMPLER2D;
  c.registerSet = D3DXRS_SAMPLER;
  c.registerIndex = reg;
  c.columns = 1;
  return c;
}

class TextureSlotBindingTest : public VideoTest {
 protected:
  void SetUp() override {
    makeVideo();
    ASSERT_TRUE(core.initialize(1, 0));
    ASSERT_EQ(D3D_OK, video->device.d3dDevice->CreateTexture(
                          4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture.texture, nullptr));
    slot.set(0, "rock", 1, 1, 1);
    slot.mainHandler = &texture;
    // A permutation, so that a wrong index shows.
    RenderDevice& d = video->device;
    d.addressModes[0] = D3DTADDRESS_BORDER;
    d.addressModes[1] = D3DTADDRESS_MIRROR;
    d.addressModes[2] = D3DTADDRESS_CLAMP;
    d.addressModes[3] = D3DTADDRESS_WRAP;
    d.samplerFilters[3] = {{D3DTEXF_POINT, D3DTEXF_LINEAR},
                           {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC},
                           {D3DTEXF_POINT, D3DTEXF_ANISOTROPIC}};
    d.maxAnisotropy = 2;
    d.capsMaxAnisotropy = 8;
    test::clearD3D9Calls();
  }
  void TearDown() override {
    slot.mainHandler = nullptr;
    slot.frameHandlers.release();
    if (texture.texture) texture.texture->Release();
  }

  MaterialStateBlock& block() { return core.shaderManager->materialState(); }
  const platform::DeviceState& deviceState() const { return softDevice()->state(); }
  uint32_t sampler(uint32_t stage, D3DSAMPLERSTATETYPE type) const {
    return deviceState().samplerState(stage, type);
  }
  void commit() { core.commitDrawState(false); }

  DeviceTexture texture;
  TextureSlot slot;
};

TEST_F(TextureSlotBindingTest, BindSetsTheTextureWithAddressAndFilterStates) {
  const uint32_t poison = 9;
  struct Case {
    const char* name;
    int32_t kind, addressU, addressV, filterKind, flag, details;
    uint32_t u, v, w, mip, min, mag, anisotropy;
  };
  const uint32_t P = poison;
  const Case cases[] = {
      {"basic filters", 0, 2, 3, 3, 0, 2, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, P, D3DTEXF_POINT,
       D3DTEXF_LINEAR, D3DTEXF_POINT, P},
      {"full filters", 0, 0, 1, 3, 1, 2, D3DTADDRESS_BORDER, D3DTADDRESS_MIRROR, P,
       D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, 8},
      {"full asked at minimum details", 0, 0, 1, 3, 1, 0, D3DTADDRESS_BORDER, D3DTADDRESS_MIRROR,
       P, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_POINT, P},
      {"cube map wraps", 1, 0, 2, 3, 0, 2, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
       D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_POINT, P},
      {"address out of range", 0, 7, -1, 3, 0, 2, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, P,
       D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_POINT, P},
      {"filter kind out of range", 0, 2, 2, 18, 1, 2, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, P, P,
       P, P, P},
      {"negative filter kind", 0, 2, 2, -1, 1, 2, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, P, P, P,
       P, P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (D3DSAMPLERSTATETYPE t : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW,
                                  D3DSAMP_MIPFILTER, D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER,
                                  D3DSAMP_MAXANISOTROPY}) {
      core.stateCache->setSamplerState(5, t, poison);
    }
    core.clearTextureStages(block());
    video->profile().details = c.details;
    slot.kind = c.kind;
    slot.addressU = c.addressU;
    slot.addressV = c.addressV;
    slot.bind(5, c.filterKind, c.flag != 0);
    commit();
    EXPECT_EQ(texture.serial(), deviceState().textures[5]);
    EXPECT_EQ(c.u, sampler(5, D3DSAMP_ADDRESSU));
    EXPECT_EQ(c.v, sampler(5, D3DSAMP_ADDRESSV));
    EXPECT_EQ(c.w, sampler(5, D3DSAMP_ADDRESSW));
    EXPECT_EQ(c.mip, sampler(5, D3DSAMP_MIPFILTER));
    EXPECT_EQ(c.min, sampler(5, D3DSAMP_MINFILTER));
    EXPECT_EQ(c.mag, sampler(5, D3DSAMP_MAGFILTER));
    EXPECT_EQ(c.anisotropy, sampler(5, D3DSAMP_MAXANISOTROPY));
  }
}

TEST_F(TextureSlotBindingTest, BindUsesTheCurrentFrameAndNothingWithoutATexture) {
  DeviceTexture frame;
  ASSERT_EQ(D3D_OK, video->device.d3dDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                                           D3DPOOL_MANAGED, &frame.texture,
                                                           nullptr));
  slot.frameHandlers.append(&frame);
  slot.currentFrame = 1;
  slot.bind(0, 0, 0);
  commit();
  EXPECT_EQ(frame.serial(), deviceState().textures[0]);

  // A disabled slot, and a slot without handlers, set nothing.
  block().reset();
  slot.enabled = false;
  slot.bind(1, 0, 0);
  TextureSlot empty;
  empty.set(0, "nothing", 1, 1, 1);
  empty.bind(2, 0, 0);
  EXPECT_FALSE(block().textureSet(1));
  EXPECT_FALSE(block().textureSet(2));
  slot.frameHandlers.release();
  frame.texture->Release();
}

// The mend: a shader's constant table names sampler register 20, beyond the
// 16 stages; binding to its registers sets the valid one only, and neither
// the block nor the device is asked about stage 20.
TEST_F(TextureSlotBindingTest, AShaderSamplerOnRegister20BindsNoTextureAndCorruptsNothing) {
  TestShaderHost host;
  host.currentDevice = video->device.d3dDevice;
  host.bodies.bodies["ps_2_0PS_SHADOWCAST"] = writeShaderBodyBytes(
      kPixelShader20, {samplerOn("sDiffuseMap", 20), samplerOn("$sDiffuseMap", 2)});
  ShaderProgram program;
  program.initPixel(host, 16);
  ASSERT_TRUE(program.load(false));
  VertexData* binding = program.binding(host.constantIndex("sdiffusemap"));
  ASSERT_NE(nullptr, binding);
  ASSERT_EQ(20, binding->registers[0]);
  ASSERT_EQ(2, binding->registers[1]);

  slot.bindToStages(binding->registers, 3, 0);
  commit();
  for (uint32_t stage = 0; stage < MaterialStateBlock::kStages; ++stage) {
    EXPECT_EQ(stage == 2, block().textureSet(stage)) << "stage " << stage;
  }
  EXPECT_EQ(texture.serial(), deviceState().textures[2]);
  EXPECT_EQ(uint32_t(D3DTEXF_LINEAR), sampler(2, D3DSAMP_MINFILTER));
  for (const char* method : {"SetTexture", "SetSamplerState"}) {
    for (const test::D3D9Call& call : d3d9Calls(method)) {
      EXPECT_EQ(D3D_OK, call.result) << method;
      EXPECT_NE(20.0, call.args[0]) << method;
    }
  }
  program.release();
}

TEST_F(TextureSlotBindingTest, AStageListEndsAtANegativeEntryOrAfterEight) {
  // Exactly eight entries on the heap: a read past them is caught.
  std::unique_ptr<int32_t[]> full(new int32_t[8]{0, 1, 2, 3, 4, 5, 6, 7});
  slot.bindToStages(full.get(), 0, 0);
  for (uint32_t stage = 0; stage < 8; ++stage) EXPECT_TRUE(block().textureSet(stage));
  EXPECT_FALSE(block().textureSet(8));

  block().reset();
  const int32_t ended[8] = {9, -1, 10, 11, 12, 13, 14, 15};
  slot.bindToStages(ended, 0, 0);
  for (uint32_t stage = 0; stage < MaterialStateBlock::kStages; ++stage) {
    EXPECT_EQ(stage == 9, block().textureSet(stage)) << "stage " << stage;
  }
  slot.bindToStages(nullptr, 0, 0);
}

TEST_F(TextureSlotBindingTest, AllocationAttachesTheManagersHandlerAndReleaseDetachesIt) {
  ASSERT_TRUE(core.textureManager->createRenderTargets());
  TextureSlot target;
  target.set(0, "ProcHDR2", 0, 0, 0);
  EXPECT_TRUE(target.allocateForQuality(0));
  DXTextureHandler* handler = core.textureManager->getHandler("prochdr2", 6, true);
  ASSERT_NE(nullptr, handler);
  EXPECT_EQ(handler, target.mainHandler);
  EXPECT_EQ(1, handler->references);

  TextureSlot missing;
  missing.set(0, "no_such_texture", 1, 1, 1);
  EXPECT_FALSE(missing.allocateForQuality(0, true));
  EXPECT_FALSE(missing.allocateForQuality(TextureSlot::kAnimated, true));
  EXPECT_EQ(nullptr, missing.mainHandler);

  TextureSlot disabled;
  EXPECT_TRUE(disabled.allocateForQuality(0));

  target.currentFrame = 3;
  std::strcpy(target.name, ">f>prochdr2");
  target.release(0);
  EXPECT_EQ(nullptr, target.mainHandler);
  EXPECT_EQ(0, handler->references);
  EXPECT_EQ(0, target.currentFrame);
  EXPECT_STREQ("prochdr2", target.name);
}

}  // namespace

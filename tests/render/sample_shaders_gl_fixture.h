// The render core on the OpenGL device with shader programs on, its shader
// package holding the sample's own programs of the full-screen passes and
// the interface's effects, built from their sources under sample/shaders/
// (every other fixed program an empty body). Helpers paint the back buffer
// with cleared rectangles and read a target's pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "render/dx_texture_handler.h"
#include "render/proc_hdr.h"
#include "render/proc_texture_table.h"
#include "render/shader_manager.h"
#include "render/texture_manager.h"
#include "tests/files/package_fixture.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/shader_package_fixture.h"
#include "tests/support/test_support.h"
#include "tools/shaderpack/shader_build.h"

class SampleShadersGlTest : public RenderCoreTest {
 protected:
  SampleShadersGlTest() {
    platform::setDefaultD3D9Backend(platform::D3D9Backend::kOpenGL);
    platform::test::d3d9Script().openGLShaders = 1;
  }
  ~SampleShadersGlTest() override {
    platform::setDefaultD3D9Backend(platform::D3D9Backend::kSoftware);
  }

  // A new video system (its device on the 1024 x 768 desktop) whose profile
  // `configure` may change, the package, the core's start and the targets
  // of the profile.
  template <typename Configure>
  void startGl(const Configure& configure) {
    makeVideo();
    ASSERT_EQ(platform::D3D9Backend::kOpenGL, platform::madeD3D9Backend());
    // Bilinear filtering (texture option 0): llvmpipe's anisotropic filter
    // spreads even a texel-for-pixel read over its neighbours, where
    // Direct3D's reads the texel alone.
    video->profile().texture = 0;
    configure(video->profile());
    std::string container;
    ASSERT_NO_FATAL_FAILURE(container = packageBytes());
    folder.writeFile("game.dat", makePackage({FixtureSection(
                                     ".sbin", {FixtureFile("shaders_0050", container)})}));
    ASSERT_TRUE(database.init(false));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(core.shaderManager->loaded());
    ASSERT_FALSE(video->device.fixedFunction);
    ASSERT_TRUE(core.textureManager->createRenderTargets());
    core.textureManager->allocateAll(false, false);
    scene.camera = &camera;
    device = video->device.d3dDevice;
    ASSERT_NE(nullptr, device);
    width = int(video->device.presentParameters.BackBufferWidth);
    height = int(video->device.presentParameters.BackBufferHeight);
  }

  // The body of the sample program in `file` with the engine's defines and
  // `extra` after them.
  static std::vector<uint8_t> sampleBody(const std::string& file,
                                         const std::vector<ShaderDefine>& extra = {}) {
    std::vector<ShaderDefine> defines = engineShaderDefines();
    defines.insert(defines.end(), extra.begin(), extra.end());
    std::vector<uint32_t> tokens;
    std::string errors;
    const bool built = buildShaderProgram(std::string(testSourceDir()) + "/sample/shaders", file,
                                          defines, tokens, errors);
    EXPECT_TRUE(built) << file << ": " << errors;
    const auto* bytes = reinterpret_cast<const uint8_t*>(tokens.data());
    return std::vector<uint8_t>(bytes, bytes + tokens.size() * 4);
  }

  // The container: the programs written here by their full names, an empty
  // body for every other fixed program with a source.
  static std::string packageBytes() {
    ShaderSourceRegistry registry;
    ShaderBodies bodies;
    for (int slot = 0; slot < 23; ++slot) {
      const ShaderSourceSlot& s = registry.vertexSlot(slot);
      if (s.sourceId >= 0) bodies["vs_2_0" + s.entryName] = vertexBody({});
    }
    for (int slot = 0; slot < 30; ++slot) {
      const ShaderSourceSlot& s = registry.pixelSlot(slot);
      if (s.sourceId >= 0) bodies["ps_2_0" + s.entryName] = pixelBody({});
    }
    const ShaderDefine sepia{"SEPIA", "1"};
    const ShaderDefine mask{"MASK", "1"};
    bodies["vs_2_0VS_HDR_plain"] = sampleBody("hdr_screen.vsh");
    bodies["ps_2_0PS_HDR_BLUR"] = sampleBody("hdr_blur.psh");
    bodies["ps_2_0PS_HDR_BRIGHTPASS"] = sampleBody("hdr_bright.psh");
    bodies["ps_2_0PS_HDR_POISSON_DOF"] = sampleBody("hdr_poisson_dof.psh");
    bodies["ps_2_0PS_HDR_POISSON_DOF_DEBUG"] = sampleBody("hdr_poisson_dof_debug.psh");
    bodies["ps_2_0PS_PP_BLACKWHITE"] = sampleBody("pp_tone.psh");
    bodies["ps_2_0PS_PP_SEPIA"] = sampleBody("pp_tone.psh", {sepia});
    bodies["ps_2_0PS_PP_BLACKWHITE_MASK"] = sampleBody("pp_tone.psh", {mask});
    bodies["ps_2_0PS_PP_SEPIA_MASK"] = sampleBody("pp_tone.psh", {sepia, mask});
    return shaderContainerBytes(bodies);
  }

  // Paints the back buffer: `background` everywhere, then each rectangle
  // with its colour (ARGB, alpha included).
  struct Paint {
    int32_t x1, y1, x2, y2;
    uint32_t colour;
  };
  void paintBackBuffer(uint32_t background, const std::vector<Paint>& paints) {
    device->SetRenderState(platform::D3DRS_COLORWRITEENABLE, 15);
    ASSERT_EQ(platform::D3D_OK,
              device->Clear(0, nullptr, platform::D3DCLEAR_TARGET, background, 1.0f, 0));
    for (const Paint& p : paints) {
      const platform::D3DRECT rect{p.x1, p.y1, p.x2, p.y2};
      ASSERT_EQ(platform::D3D_OK,
                device->Clear(1, &rect, platform::D3DCLEAR_TARGET, p.colour, 1.0f, 0));
    }
  }

  TextureSlot& slot(int index) { return core.procTextures->slot(index); }
  DXTextureHandler* handler(int index) { return slot(index).currentHandler(); }
  ProcHDR* hdr(int index) { return dynamic_cast<ProcHDR*>(handler(index)); }

  // The pixels (ARGB, rows from the top) of the target of a table slot.
  std::vector<uint32_t> targetPixels(int index) {
    DXTextureHandler* target = handler(index);
    if (!target || !target->texture) return {};
    platform::IDirect3DSurface9* level = nullptr;
    if (static_cast<platform::IDirect3DTexture9*>(target->texture)->GetSurfaceLevel(0, &level) !=
        platform::D3D_OK) {
      return {};
    }
    std::vector<uint32_t> out = surfacePixels(level, uint32_t(target->width),
                                              uint32_t(target->height));
    level->Release();
    return out;
  }
  // The back buffer's pixels.
  std::vector<uint32_t> backBufferPixels() {
    platform::IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back) != platform::D3D_OK) {
      return {};
    }
    const platform::D3DPRESENT_PARAMETERS& p = video->device.presentParameters;
    std::vector<uint32_t> out =
        surfacePixels(back, p.BackBufferWidth, p.BackBufferHeight);
    back->Release();
    return out;
  }

  static int channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

  platform::IDirect3DDevice9* device = nullptr;
  int width = 0;   // the back buffer's
  int height = 0;

 private:
  // Through a system-memory copy of the surface's own 32-bit format.
  std::vector<uint32_t> surfacePixels(platform::IDirect3DSurface9* surface, uint32_t width,
                                      uint32_t height) {
    platform::D3DSURFACE_DESC desc;
    if (surface->GetDesc(&desc) != platform::D3D_OK) return {};
    const platform::D3DFORMAT format = desc.Format;
    platform::IDirect3DSurface9* copy = nullptr;
    if (device->CreateOffscreenPlainSurface(width, height, format,
                                            platform::D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr) != platform::D3D_OK) {
      return {};
    }
    std::vector<uint32_t> pixels;
    platform::D3DLOCKED_RECT locked;
    if (device->GetRenderTargetData(surface, copy) == platform::D3D_OK &&
        copy->LockRect(&locked, nullptr, platform::D3DLOCK_READONLY) == platform::D3D_OK) {
      pixels.resize(size_t(width) * height);
      for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + size_t(y) * width,
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    width * 4);
      }
      copy->UnlockRect();
    }
    copy->Release();
    return pixels;
  }
};

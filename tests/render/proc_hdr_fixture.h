// The render core with the HDR targets: a full-screen device of the
// desktop's size, the full-screen pixel programs (5 blur, 8 bright pass,
// 10 and 11 depth of field) loaded with the constants their passes set, and
// readers of what the device recorded: copies and draws by the target they
// went into, the source bound to a stage, the pixel constants uploaded.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9_software/software_resources.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "render/proc_hdr.h"
#include "render/proc_texture_table.h"
#include "render/render_settings.h"
#include "render/shader_manager.h"
#include "render/texture_manager.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/shader_test_host.h"

class ProcHdrCoreTest : public RenderCoreTest {
 protected:
  ~ProcHdrCoreTest() override { shadowSettings() = ShadowSettings(); }

  // Registers of the pass programs' constants (pixel shader 2.0 has 32).
  static constexpr uint16_t kTT0Register = 0;
  static constexpr uint16_t kGaussianRegister = 1;       // 13 entries
  static constexpr uint16_t kGaussianSmallRegister = 14;  // 5 entries (blur only)
  static constexpr uint16_t kDofRegister = 1;            // 7 entries (depth of field)
  static constexpr uint16_t kDofLowRegister = 8;         // 7 entries
  static constexpr uint16_t kDofGaussianRegister = 15;   // 13 entries

  // A new video system on a `width` x `height` desktop (full screen takes
  // its size), whose profile `configure` may change, then the core's start.
  template <typename Configure>
  void startWith(int width, int height, const Configure& configure) {
    platform::test::setScreenSize(width, height);
    makeVideo();
    configure(video->profile());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(loadPassPrograms());
  }
  void startWith(int width, int height) {
    startWith(width, height, [](VideoSettings&) {});
  }

  // The targets of the profile, set up and given their textures as the
  // loading does.
  void setupTargets() {
    ASSERT_TRUE(core.textureManager->createRenderTargets());
    core.textureManager->allocateAll(false, false);
  }

  TextureSlot& slot(int index) { return core.procTextures->slot(index); }
  DXTextureHandler* handler(int index) { return slot(index).currentHandler(); }
  ProcHDR* hdr(int index) { return dynamic_cast<ProcHDR*>(handler(index)); }

  // The name of the handler whose texture has this serial number, or the
  // number itself.
  std::string textureName(int serial) {
    for (int32_t i = 0; i < core.textureManager->count(); ++i) {
      DXTextureHandler* h = core.textureManager->handlerAt(i);
      if (h->texture && serialOf(h->texture) == serial) return h->name;
    }
    return std::to_string(serial);
  }
  static int serialOf(platform::IDirect3DBaseTexture9* texture) {
    return static_cast<platform::SoftwareTexture9*>(static_cast<platform::IDirect3DTexture9*>(texture))
        ->serial();
  }

  // In order: "copy <target>" for a stretch copy into a target's level and
  // "draw <target> <source on stage 0>" for a draw into a target's level.
  std::vector<std::string> targetWork() {
    std::vector<std::string> out;
    const std::vector<platform::test::D3D9Draw> draws = platform::test::d3d9Draws();
    size_t drawn = 0;
    for (const platform::test::D3D9Call& call : platform::test::d3d9Calls()) {
      if (call.method == "StretchRect" && call.result == platform::D3D_OK) {
        out.push_back("copy " + textureName(int(call.args[3])));
      } else if (call.method == "DrawPrimitive" && call.result == platform::D3D_OK &&
                 drawn < draws.size()) {
        const platform::DeviceState& state = *draws[drawn++].state;
        if (state.renderTargetTexture == 0) continue;
        out.push_back("draw " + textureName(state.renderTargetTexture) + " " +
                      textureName(state.textures[0]));
      }
    }
    return out;
  }

  // The x, y and z of `count` pixel constants from `reg` on, as the last
  // draw saw them.
  std::vector<FilterTap> drawnTaps(uint16_t reg, int count) {
    std::vector<FilterTap> out;
    const std::vector<platform::test::D3D9Draw> draws = platform::test::d3d9Draws();
    if (draws.empty()) return out;
    const platform::DeviceState& state = *draws.back().state;
    for (int i = 0; i < count; ++i) {
      const float* r = state.pixelConstant(reg + i);
      out.push_back(FilterTap{r[0], r[1], r[2]});
    }
    return out;
  }

 private:
  static TestShaderHost& passHost() {
    // Outlives every core: the programs keep their host until they go.
    static TestShaderHost host;
    return host;
  }

  static platform::ShaderBodyConstant constant(const char* name, platform::D3DXPARAMETER_CLASS cls,
                                               uint16_t reg, uint16_t columns,
                                               uint16_t elements) {
    platform::ShaderBodyConstant c;
    c.name = name;
    c.parameterClass = cls;
    c.type = cls == platform::D3DXPC_OBJECT ? platform::D3DXPT_SAMPLER2D : platform::D3DXPT_FLOAT;
    c.registerSet =
        cls == platform::D3DXPC_OBJECT ? platform::D3DXRS_SAMPLER : platform::D3DXRS_FLOAT4;
    c.registerIndex = reg;
    c.rows = 1;
    c.columns = columns;
    c.elements = elements;
    return c;
  }

  void loadPassPrograms() {
    using platform::D3DXPC_OBJECT;
    using platform::D3DXPC_VECTOR;
    TestShaderHost& host = passHost();
    host.currentDevice = video->device.d3dDevice;
    host.otherCache = core.stateCache.get();
    const std::vector<platform::ShaderBodyConstant> samplers = {
        constant("sDiffuseMap", D3DXPC_OBJECT, 0, 1, 1),
        constant("sLightMap", D3DXPC_OBJECT, 1, 1, 1),
        constant("vTT0", D3DXPC_VECTOR, kTT0Register, 4, 1)};
    std::vector<platform::ShaderBodyConstant> blur = samplers;
    blur.push_back(constant("GaussianFilter", D3DXPC_VECTOR, kGaussianRegister, 3, 13));
    blur.push_back(constant("GaussianFilterSmall", D3DXPC_VECTOR, kGaussianSmallRegister, 3, 5));
    std::vector<platform::ShaderBodyConstant> dof = samplers;
    dof.push_back(constant("DOF_filterTaps", D3DXPC_VECTOR, kDofRegister, 3, 7));
    dof.push_back(constant("DOF_filterTapsLow", D3DXPC_VECTOR, kDofLowRegister, 3, 7));
    dof.push_back(constant("GaussianFilter", D3DXPC_VECTOR, kDofGaussianRegister, 3, 13));
    const struct {
      int slot;
      const char* entry;
      const std::vector<platform::ShaderBodyConstant>* constants;
    } programs[] = {{5, "PS_PASS_BLUR", &blur},
                    {8, "PS_PASS_BRIGHT", &samplers},
                    {10, "PS_PASS_DOF", &dof},
                    {11, "PS_PASS_DOF_DEBUG", &dof}};
    for (const auto& p : programs) {
      host.bodies.bodies[std::string("ps_2_0") + p.entry] =
          platform::writeShaderBodyBytes(platform::kPixelShader20, *p.constants);
      ShaderProgram& program = core.shaderManager->pixelProgram(p.slot);
      program.release();
      program.initPixel(host, p.slot, p.entry);
      // The fixture's bodies under names of their own: the load is forced.
      ASSERT_TRUE(program.load(true)) << p.entry;
    }
  }
};

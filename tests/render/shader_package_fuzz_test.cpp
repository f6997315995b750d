// A deterministic mutation loop over shader packages: whatever the bytes,
// the manager's load answers with a result and a logged reason, never a
// crash, an out-of-bounds read or a hang (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "render/shader_manager.h"
#include "render/video_system.h"
#include "tests/render/shader_package_fixture.h"

namespace {

using ShaderPackageFuzzTest = ShaderPackageTest;

// Bodies with every kind of constant the binding knows, so that mutations
// land in scalars, vectors, matrices, arrays and samplers.
ShaderBodies richBodies() {
  ShaderBodies bodies = fixedProgramBodies();
  platform::ShaderBodyConstant bones;
  bones.name = "mBones";
  bones.parameterClass = platform::D3DXPC_MATRIX_ROWS;
  bones.rows = 3;
  bones.columns = 4;
  bones.elements = 78;
  bones.registerIndex = 8;
  platform::ShaderBodyConstant time;
  time.name = "fTime";
  time.parameterClass = platform::D3DXPC_SCALAR;
  time.columns = 1;
  platform::ShaderBodyConstant sampler;
  sampler.name = "sDiffuseMap";
  sampler.parameterClass = platform::D3DXPC_OBJECT;
  sampler.type = platform::D3DXPT_SAMPLER2D;
  sampler.registerSet = platform::D3DXRS_SAMPLER;
  sampler.rows = sampler.columns = 1;
  bodies["vs_2_0VS_SHADOWCAST"] = vertexBody({bones, time});
  bodies["ps_2_0PS_SHADOWCAST"] = pixelBody({sampler, time});
  return bodies;
}

}  // namespace

TEST_F(ShaderPackageFuzzTest, MutatedPackagesFailCleanly) {
  const std::string base = shaderContainerBytes(richBodies());
  std::mt19937 random(2207);
  int loaded = 0;
  int failed = 0;
  for (int round = 0; round < 150; ++round) {
    std::string bytes = base;
    switch (round % 4) {
      case 0:  // a few flipped bytes
        for (int n = 0; n < 4; ++n) bytes[random() % bytes.size()] ^= char(1 + random() % 255);
        break;
      case 1:  // cut short
        bytes.resize(random() % bytes.size());
        break;
      case 2: {  // a huge length or count somewhere
        size_t at = random() % (bytes.size() - 4);
        for (int n = 0; n < 4; ++n) bytes[at + n] = char(0xFF);
        break;
      }
      default: {  // bytes zeroed in a run
        size_t at = random() % bytes.size();
        for (size_t n = at; n < bytes.size() && n < at + 16; ++n) bytes[n] = 0;
        break;
      }
    }
    installPackageBytes(bytes);
    LogCapture log;
    ShaderManager manager;
    bool ok = manager.load();
    EXPECT_EQ(ok, manager.loaded()) << round;
    if (ok) {
      ++loaded;
      // Whatever bound, the draw-side operations still run.
      manager.setVertexShader(17);
      manager.setPixelShader(16);
      manager.selectVariant(manager.dynamic20());
      manager.releaseDeviceShaders();
    } else {
      ++failed;
      EXPECT_FALSE(log.messages().empty()) << round;
    }
    manager.unload();
  }
  // The loop reaches both outcomes, so it exercises the readers past the
  // container's framing.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
}

// A deterministic mutation loop over shader packages: whatever the bytes,
// the manager's load answers with a result and a logged reason, never a
// crash, an out-of-bounds read or a hang (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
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

// The package as the game package stores it: a compressed block, which the
// load unpacks while it reads the items.
std::string packedBlock(const std::string& content) {
  MemoryStream in;
  in.assign(content.data(), int32_t(content.size()));
  MemoryStream out;
  EXPECT_GT(in.writeBlock(out, true, 9), 0);
  return bytesOf(out);
}

// Half the rounds mutate the package stored as it is, half the compressed
// block of it (its stored length kept true when it is cut, so that the
// unpacking runs out in the middle of the items).
TEST_F(ShaderPackageFuzzTest, MutatedPackagesFailCleanly) {
  const std::string base = shaderContainerBytes(richBodies());
  const std::string packedBase = packedBlock(base);
  std::mt19937 random(2207);
  int loaded = 0;
  int failed = 0;
  for (int round = 0; round < 300; ++round) {
    const bool packed = (round / 4) % 2 == 1;
    std::string bytes = packed ? packedBase : base;
    switch (round % 4) {
      case 0:  // a few flipped bytes
        for (int n = 0; n < 4; ++n) bytes[random() % bytes.size()] ^= char(1 + random() % 255);
        break;
      case 1:  // cut short
        bytes.resize(random() % bytes.size());
        if (packed && bytes.size() > 9) {
          const uint32_t stored = uint32_t(bytes.size() - 9);
          std::memcpy(&bytes[1], &stored, 4);
        }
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

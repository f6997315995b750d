#include "tests/support/shader_runtime.h"

#include <filesystem>
#include <map>
#include <vector>

#include "platform/d3dx9/shader_body_writer.h"
#include "render/shader_sources.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"

std::string fixedShaderContainer() {
  ShaderSourceRegistry registry;
  std::map<std::string, std::vector<uint8_t>> bodies;
  // The manager loads vertex slots 0..22 and pixel slots 0..29.
  for (int slot = 0; slot < 23; ++slot) {
    const ShaderSourceSlot& s = registry.vertexSlot(slot);
    if (s.sourceId >= 0) {
      bodies["vs_2_0" + s.entryName] = platform::writeShaderBodyBytes(platform::kVertexShader20, {});
    }
  }
  for (int slot = 0; slot < 30; ++slot) {
    const ShaderSourceSlot& s = registry.pixelSlot(slot);
    if (s.sourceId >= 0) {
      bodies["ps_2_0" + s.entryName] = platform::writeShaderBodyBytes(platform::kPixelShader20, {});
    }
  }
  MemoryStream out;
  out.writeValue(uint32_t(bodies.size()));
  for (const auto& item : bodies) {
    out.writeString16(item.first);
    out.writeValue(uint32_t(item.second.size()));
    out.write(item.second.data(), int32_t(item.second.size()));
  }
  return bytesOf(out);
}

FixtureSection shaderPackageSection() {
  return FixtureSection(".sbin", {FixtureFile("shaders_0050", fixedShaderContainer())});
}

std::string shaderGamePackage() { return makePackage({shaderPackageSection()}); }

std::string placeGameWithShaders(const TempDir& program) {
  std::string built = std::string(testBinaryDir()) + "/bin/game";
  std::string game = program.hostPath("bin/game");
  program.writeFile("bin/game.dat", shaderGamePackage());
  std::error_code ec;
  std::filesystem::create_hard_link(built, game, ec);
  if (ec) std::filesystem::copy_file(built, game, ec);
  return game;
}

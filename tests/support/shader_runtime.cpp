#include "tests/support/shader_runtime.h"

#include <filesystem>

#include "tests/files/package_fixture.h"
#include "tests/support/fixed_shader_container.h"
#include "tests/support/test_support.h"

std::string fixedShaderContainer() { return fixedShaderContainerBytes(); }

FixtureSection shaderPackageSection() {
  return FixtureSection(".sbin", {FixtureFile("shaders_0050", fixedShaderContainer())});
}

std::string shaderGamePackage() { return makePackage({shaderPackageSection()}); }

std::string placeGameWithShaders(const TempDir& program) {
  std::string built = std::string(testBinaryDir()) + "/bin/game";
  std::string game = program.hostPath("bin/game");
  program.writeFile("bin/game.dat", shaderGamePackage());
  // The folder above it is its run-time root, as the sample's is.
  program.writeFile("data.txt", "");
  std::error_code ec;
  std::filesystem::create_hard_link(built, game, ec);
  if (ec) std::filesystem::copy_file(built, game, ec);
  return game;
}

// The sample's shader package, built from its manifest under
// sample/shaders/ as the packaging tool builds it, for tests that draw with
// the sample's own programs.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tools/shaderpack/shaderpack.h"

inline std::string sampleShaderPackageBytes() {
  const std::string folder = std::string(testSourceDir()) + "/sample/shaders";
  const std::string text = readHostFile(folder + "/shaders.txt");
  ShaderPackManifest manifest;
  std::ostringstream err;
  EXPECT_TRUE(parseShaderPackManifest(text, manifest, err)) << err.str();
  std::vector<ShaderPackItem> items;
  EXPECT_TRUE(buildShaderPackItems(folder, manifest, items, err)) << err.str();
  MemoryStream stream;
  EXPECT_GE(writeShaderPackage(items, stream), 0);
  return bytesOf(stream);
}

// A game package ("game.dat") holding only the sample's shader package.
inline std::string sampleShaderGamePackage() {
  return makePackage(
      {FixtureSection(".sbin", {FixtureFile("shaders_0050", sampleShaderPackageBytes())})});
}

// The sky system on a started render core and its software device: the
// shader package holds the sky programs with the constants of the sample's
// package (vertex slots 20 to 22, pixel slots 20 to 25), the geometry's
// vertex declarations are real, and the core's sky is the world's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "geometry/vertex_declaration_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/render_cache_settings.h"
#include "render/sky_data.h"
#include "tests/files/package_fixture.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/shader_package_fixture.h"
#include "world/sky_system.h"

// Registers of the sky programs' constants.
namespace sky_registers {
// Supplies the sky tests with a shader package and a running core. skyProgramBodies() describes
// each sky program by its constants and their registers, SetUp() writes those bodies into
// game.dat, and the database must read that file before start() brings the core up. The test body
// then runs inside an open scene, with the settings at their defaults apart from the 3D sky being
// on. A matrix takes four registers, so the five matrices fill 0 to 19, the layer transforms 20 to
// 22, and the time follows at 23.
constexpr int kWorldViewProjection = 0, kWorld = 4, kWorldView = 8, kViewProjection = 12,
              kViewInverse = 16, kTransform0 = 20, kVertexTime = 23;
// Up to three tints take registers 0 to 2, which leaves 3 for the time.
constexpr int kTint0 = 0, kPixelTime = 3;
}  // namespace sky_registers

// Adds the sky programs to the fixed ones. The key is the profile joined to the program name, for
// example "vs_2_0VS_OPS2".
inline ShaderBodies skyProgramBodies() {
  using platform::ShaderBodyConstant;
  const auto vector = vectorConstant;
  const auto matrix = columnMatrixConstant;
  const auto sampler = samplerConstant;
  using namespace sky_registers;
  ShaderBodies bodies = fixedProgramBodies();
  const char* vertexNames[3] = {"VS_OPS1", "VS_OPS2", "VS_OPS3"};
  const char* transforms[3] = {"vTT0", "vTT1", "vTT2"};
  for (int layers = 1; layers <= 3; ++layers) {
    std::vector<ShaderBodyConstant> constants = {
        matrix("mWorldViewProjection", kWorldViewProjection), matrix("mWorld", kWorld),
        matrix("mWorldView", kWorldView), matrix("mViewProjection", kViewProjection),
        matrix("mViewInverse", kViewInverse), vector("fTime", kVertexTime)};
    // A program declares just the transforms of its own layers, so the one for two layers has vTT0
    // and vTT1 at registers 20 and 21.
    for (int i = 0; i < layers; ++i) constants.push_back(vector(transforms[i], kTransform0 + i));
    bodies[std::string("vs_2_0") + vertexNames[layers - 1]] = vertexBody(constants);
  }
  struct Pixel {
    const char* name;
    int tints, samplers;
  };
  // Tints and samplers are counted separately: the last program has three tints but two samplers.
  const Pixel pixels[] = {{"PS_OPS_RGB1", 1, 1},           {"PS_OPS_A1", 1, 1},
                          {"PS_OPS_RGB1_ADD_A2", 2, 2},    {"PS_OPS_RGB1_LERP_RGB2", 2, 2},
                          {"PS_OPS_A1_LERP_RGB2", 2, 2},   {"PS_OPS_RGB1_ADD_A2_LERP_RGB3", 3, 2}};
  const char* tints[3] = {"vColorMain", "vColorDiffuse", "vColorSpecular"};
  const char* samplers[2] = {"sDiffuseMap", "sLightMap"};
  for (const Pixel& p : pixels) {
    std::vector<ShaderBodyConstant> constants = {vector("fTime", kPixelTime)};
    for (int i = 0; i < p.tints; ++i) constants.push_back(vector(tints[i], kTint0 + i));
    for (int i = 0; i < p.samplers; ++i) constants.push_back(sampler(samplers[i], i));
    bodies[std::string("ps_2_0") + p.name] = pixelBody(constants);
  }
  return bodies;
}

class SkyDrawTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    folder.writeFile("game.dat", makePackage({FixtureSection(
                                     ".sbin", {FixtureFile("shaders_0050",
                                                           shaderContainerBytes(skyProgramBodies()))})}));
    ASSERT_TRUE(database.init(false));
    core.setVertexDeclarations(std::make_unique<VertexDeclarationTable>());
    auto world = std::make_unique<WorldSkySystem>();
    // The raw pointer is taken before the move, because the core owns the sky afterwards. It is
    // good only until TearDown() sets the core's sky to null.
    system = world.get();
    core.setSky(std::move(world));
    sky = nullptr;
    skySettings() = SkySettings();
    skySettings().support3dSky = true;
    skyDomeSettings() = SkyDomeSettings();
    renderCacheSettings() = RenderCacheSettings();
    start();
    ASSERT_TRUE(g_video->device.beginScene());
    // Drops the calls made by the start-up, so that draws() and the call counts hold the test's
    // own work.
    platform::test::clearD3D9Calls();
  }
  void TearDown() override {
    core.setSky(nullptr);
    skySettings() = SkySettings();
    skyDomeSettings() = SkyDomeSettings();
    renderCacheSettings() = RenderCacheSettings();
  }

  static std::vector<platform::test::D3D9Draw> draws() { return platform::test::d3d9Draws(); }

  WorldSkySystem* system = nullptr;
};

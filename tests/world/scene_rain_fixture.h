// The scene's rain on a started render core and its software device: the
// rain programs with the constants of the sample's package, a texture
// manager that finds the drop and ripple textures, a rain map item named
// "game" whose set-up and grid are made in the test, and a scene camera
// looking along -z that sees every box in front of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data_stream.h"
#include "geometry/vertex_declaration_table.h"
#include "objects/intersection_obbox.h"
#include "objects/model_services.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/world_data_items.h"
#include "tests/files/package_fixture.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/shader_package_fixture.h"
#include "tests/render/texture_manager_fixture.h"
#include "world/rain_map_data.h"
#include "world/rain_settings.h"
#include "world/scene.h"
#include "world/scene_rain.h"

// Registers of the rain programs' constants.
namespace rain_registers {
constexpr int kWorldViewProjection = 0, kWorld = 4, kWorldView = 8, kViewInverse = 12, kTT0 = 16,
              kTT1 = 17, kTT2 = 18, kWaveOffset = 19, kColorVertex = 24;
constexpr int kColorPixel = 0;
}  // namespace rain_registers

inline ShaderBodies rainProgramBodies() {
  using platform::ShaderBodyConstant;
  const auto vector = vectorConstant;
  const auto matrix = columnMatrixConstant;
  using namespace rain_registers;
  ShaderBodies bodies = fixedProgramBodies();
  const std::vector<ShaderBodyConstant> vertex = {
      matrix("mWorldViewProjection", kWorldViewProjection),
      matrix("mWorld", kWorld),
      matrix("mWorldView", kWorldView),
      matrix("mViewInverse", kViewInverse),
      vector("vTT0", kTT0),
      vector("vTT1", kTT1),
      vector("vTT2", kTT2),
      vector("vWaveOffset", kWaveOffset),
      vector("vWave1Dir", 20),
      vector("vWave1PowerFreqAmpScale", 21),
      vector("vWave2Dir", 22),
      vector("vWave2PowerFreqAmpScale", 23),
      vector("vColorMain", kColorVertex)};
  bodies["vs_2_0VS_RAINMAP_DROP"] = vertexBody(vertex);
  bodies["vs_2_0VS_RAINMAP_RIPPLE"] = vertexBody(vertex);
  bodies["ps_2_0PS_RAINMAP_RENDER"] =
      pixelBody({vector("vColorMain", kColorPixel), samplerConstant("sDiffuseMap", 0)});
  return bodies;
}

// Sees the boxes whose centre lies in front of (below) `z`, as a camera at
// that z looking along -z would.
class FrontOfCamera : public Intersection {
 public:
  IntersectionType type() const override { return IntersectionType_FRUSTUM; }
  bool intersects(const Intersection* other) const override {
    const auto* box = dynamic_cast<const IntersectionOBBox*>(other);
    return box && box->centre().z < z;
  }
  void setTransform(const Matrix34&) override {}
  void setupUniform(const Matrix34&, float) override {}
  void setupHalfSizes(const Matrix34&, const Vector3&) override {}
  const Matrix34& transform() const override { return placement; }
  float radius() const override { return 0.0f; }
  int32_t save(DataStream&) const override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  float z = 0.0f;
  Matrix34 placement = Matrix34(1.0f);
};

class RainCamera : public SceneCameraView {
 public:
  const Matrix34& transform() const override { return placement; }
  float actionRange() const override { return 10.0f; }
  const Intersection& frustum() const override { return view; }
  int32_t placementKind() const override { return 10; }
  bool assignedToScreen() const override { return false; }

  // Places the camera; it sees what lies in front of it (lower z).
  void moveTo(float x, float z) {
    placement.t = Vector3(x, 2.0f, z);
    view.z = z;
  }
  Matrix34 placement = Matrix34(1.0f);
  FrontOfCamera view;
};

// A flat ground at height 1 over cells x, z from 0 to `cells` - 1 (origin
// at 0), n samples a unit.
class FlatGround : public RainHeightSource {
 public:
  float heightAt(float, float) const override { return 1.0f; }
};

class SceneRainTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    folder.writeFile(
        "game.dat",
        makePackage({FixtureSection(
            ".sbin", {FixtureFile("shaders_0050", shaderContainerBytes(rainProgramBodies()))})}));
    ASSERT_TRUE(database.init(false));
    core.setVertexDeclarations(std::make_unique<VertexDeclarationTable>());
    auto textures = std::make_unique<MapTextureManager>();
    textures->files["p_liquid_splat.dds"] = ddsFile(DdsKind::Argb, 8, 8);
    textures->files["p_spark_tail.dds"] = ddsFile(DdsKind::Argb, 8, 8);
    core.textureManager = std::move(textures);
    rainMapSettings() = RainMapSettings();
    start();
    ASSERT_TRUE(g_video->device.beginScene());
    scene.setCamera(&camera);
    camera.moveTo(35.0f, 35.0f);
    platform::test::clearD3D9Calls();
  }
  void TearDown() override {
    rain.reset();
    rainMapSettings() = RainMapSettings();
  }

  // The map "game": the default set-up with n samples a unit, a flat ground
  // over cells x 0..cellsX-1 and z 0..cellsZ-1, header and data in memory.
  RainMapData& loadMap(int32_t n, int32_t cellsX, int32_t cellsZ) {
    auto data = std::make_unique<RainMapData>("game");
    data->setup().samplesPerUnit = n;
    FlatGround ground;
    EXPECT_TRUE(data->grid().build(Vector3(0.0f, 0.0f, 0.0f),
                                   Vector3(10.0f * float(cellsX), 5.0f, 10.0f * float(cellsZ)), n,
                                   ground));
    RainMapData& map = *data;
    item.holder.resource = data.release();
    item.holder.flags = ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kDataInMemory;
    return map;
  }

  SceneRain& makeRain() {
    rain = std::make_unique<SceneRain>("game", &item);
    rain->setShown(true);
    return *rain;
  }

  static std::vector<platform::test::D3D9Draw> draws() { return platform::test::d3d9Draws(); }

  RainMapResource item{"game"};
  Scene scene{"game"};
  RainCamera camera;
  std::unique_ptr<SceneRain> rain;
};

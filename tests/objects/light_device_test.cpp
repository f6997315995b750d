// A light on the software device: its fixed-function light in a slot of the
// state cache, and its shader constants and light texture stages in the
// bound programs' tables, as the device records them.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
#include "platform/d3d9_software/software_resources.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "render/material_state_block.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "tests/objects/point_light_resource.h"
#include "tests/objects/test_game_objects.h"
#include "tests/render/element_pass_fixture.h"
#include "tests/render/shader_test_host.h"
#include "tests/render/video_fixture.h"

using namespace platform;

namespace {

// Registers of the light's constants in the test bodies.
constexpr uint16_t kDirectionRegister = 10;
constexpr uint16_t kPositionRegister = 11;
constexpr uint16_t kInverseRangeRegister = 12;
constexpr uint16_t kProjectionRegister = 13;  // to 16
constexpr uint16_t kDiffuseRegister = 3;
constexpr uint16_t kSpecularRegister = 4;
constexpr uint16_t kMaskStage = 5;

class DeviceTexture : public DXTextureHandler {
 public:
  IDirect3DBaseTexture9* deviceTexture() const override { return texture; }
  int serial() const { return static_cast<SoftwareTexture9*>(texture)->serial(); }
  IDirect3DTexture9* texture = nullptr;
};

class LightDeviceTest : public VideoTest {
 protected:
  void SetUp() override {
    makeVideo();
    ASSERT_TRUE(core.initialize(1, 0));
    PointLightResource lamp(Vector3(1.0f, 0.5f, 0.25f), Vector3(2.0f, 3.0f, 4.0f), 5.0f);
    record = std::move(lamp.record);
    resource = std::move(lamp.resource);
    light.reset(resource->createLight(nullptr, "lamp", false));
    light->relight(*record);
  }
  void TearDown() override {
    record->textureSlot(0).mainHandler = nullptr;
    if (mask.texture) mask.texture->Release();
    light.reset();
    resource.reset();
  }

  const platform::DeviceState& deviceState() const { return softDevice()->state(); }

  RepositoryScope objects;
  std::unique_ptr<ZelkLight> record;
  std::unique_ptr<LightResource> resource;
  std::unique_ptr<Light> light;
  DeviceTexture mask;
};

TEST_F(LightDeviceTest, TheFixedFunctionLightFillsItsSlot) {
  LightPass pass;
  ASSERT_TRUE(light->setupFfpLight(3, pass));
  core.stateCache->flush();
  ASSERT_TRUE(deviceState().lightEnabled(3));
  const D3DLIGHT9& set = deviceState().lights.at(3).light;
  EXPECT_EQ(D3DLIGHT_POINT, set.Type);
  EXPECT_FLOAT_EQ(2.0f, set.Position.x);
  EXPECT_FLOAT_EQ(3.0f, set.Position.y);
  EXPECT_FLOAT_EQ(4.0f, set.Position.z);
  // The third axis of the light's placement.
  EXPECT_FLOAT_EQ(1.0f, set.Direction.z);
  EXPECT_GT(set.Diffuse.r, set.Diffuse.g);
  EXPECT_FALSE(deviceState().lightEnabled(2));

  // A pass of a material the light does not light leaves the slot alone.
  record->material = LightMaterial_Interior;
  EXPECT_FALSE(light->setupFfpLight(4, pass));
  core.stateCache->flush();
  EXPECT_FALSE(deviceState().lightEnabled(4));
}

TEST_F(LightDeviceTest, ShaderConstantsAndTheMaskStageReachTheDevice) {
  ASSERT_EQ(D3D_OK, video->device.d3dDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                                           D3DPOOL_MANAGED, &mask.texture,
                                                           nullptr));
  TextureSlot& slot = record->textureSlot(0);
  slot.set(0, "lamp_mask", 1, 1, 1);
  slot.mainHandler = &mask;

  TestShaderHost host;
  host.currentDevice = video->device.d3dDevice;
  host.bodies.bodies["vs_2_0VS_LIGHT"] = writeShaderBodyBytes(
      kVertexShader20, {vectorConstant("vLightDirection", kDirectionRegister),
                        vectorConstant("vObjectSpaceLightPos", kPositionRegister),
                        vectorConstant("vInvLightRadius", kInverseRangeRegister),
                        matrixConstant("mLightTransform", kProjectionRegister)});
  host.bodies.bodies["ps_2_0PS_LIGHT"] = writeShaderBodyBytes(
      kPixelShader20, {vectorConstant("vColorDiffuse", kDiffuseRegister),
                       vectorConstant("vColorSpecular", kSpecularRegister),
                       samplerConstant("sLightMaskMap", kMaskStage)});
  ShaderProgram vertex, pixel;
  vertex.initVertex(host, 0, "VS_LIGHT");
  pixel.initPixel(host, 0, "PS_LIGHT");
  ASSERT_TRUE(vertex.load(true));
  ASSERT_TRUE(pixel.load(true));

  // The drawn object stands at (1, 0, 0): its inverse moves the light by -1.
  Matrix34 objectInverse(1.0f);
  objectInverse.t = Vector3(-1.0f, 0.0f, 0.0f);
  LightPass pass;
  pass.fillColour = Vector3(0.5f, 0.0f, 0.0f);
  ASSERT_TRUE(light->setupShaderConstants(objectInverse, pass, &vertex, &pixel, 0));
  vertex.commit();
  pixel.commit();
  core.commitDrawState(false);

  const float* diffuse = deviceState().pixelConstant(kDiffuseRegister);
  EXPECT_FLOAT_EQ(0.5f, diffuse[0]);  // less the fill colour
  EXPECT_FLOAT_EQ(0.5f, diffuse[1]);
  EXPECT_FLOAT_EQ(0.25f, diffuse[2]);
  EXPECT_FLOAT_EQ(1.0f, deviceState().pixelConstant(kSpecularRegister)[0]);
  const float* position = deviceState().vertexConstant(kPositionRegister);
  EXPECT_FLOAT_EQ(1.0f, position[0]);
  EXPECT_FLOAT_EQ(3.0f, position[1]);
  EXPECT_FLOAT_EQ(4.0f, position[2]);
  const float* range = deviceState().vertexConstant(kInverseRangeRegister);
  EXPECT_FLOAT_EQ(0.2f, range[0]);
  EXPECT_FLOAT_EQ(0.0f, range[1]);
  EXPECT_FLOAT_EQ(1.0f, deviceState().vertexConstant(kDirectionRegister)[2]);
  // A point light's projection (its inverse placement) followed by the
  // object's inverse: a translation by (-3, -3, -4), with the fourth column
  // (0, 0, 0, 1).
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-3, -3, -4, 1}};
  for (int r = 0; r < 4; ++r) {
    const float* row = deviceState().vertexConstant(uint32_t(kProjectionRegister + r));
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(expected[r][c], row[c]) << r << "," << c;
  }
  // The enabled mask slot is bound to the stage the pixel table lists.
  EXPECT_EQ(mask.serial(), deviceState().textures[kMaskStage]);

  vertex.release();
  pixel.release();
}

TEST_F(LightDeviceTest, ADirectionalLightProjectsFromTheObjectIntoItsBox) {
  std::unique_ptr<ZelkLight> sun(createZelkLight(1));
  sun->colour = Vector3(1.0f, 1.0f, 1.0f);
  sun->setRadius(2.0f);
  sun->setDistance(10.0f);
  LightResource sunResource("sun");
  sunResource.holder.resource = new ModelLightData(*sun);
  sunResource.holder.flags |= ResourceHolderBase::kHeaderLoaded;
  std::unique_ptr<Light> light(sunResource.createLight(nullptr, "sun", false));
  light->relight(*sun);

  TestShaderHost host;
  host.currentDevice = video->device.d3dDevice;
  host.bodies.bodies["vs_2_0VS_SUN"] = writeShaderBodyBytes(
      kVertexShader20, {matrixConstant("mLightTransform", kProjectionRegister)});
  ShaderProgram vertex;
  vertex.initVertex(host, 0, "VS_SUN");
  ASSERT_TRUE(vertex.load(true));
  // The object at (1, 0, 0): the light, at the origin, stands at -1 in its
  // space; the object's origin lands a quarter across the box from its
  // middle.
  Matrix34 objectInverse(1.0f);
  objectInverse.t = Vector3(-1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(light->setupShaderConstants(objectInverse, LightPass(), &vertex, nullptr, 0));
  vertex.commit();
  const float expected[4][4] = {
      {0.25f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.1f, 0}, {0.75f, 0.5f, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    const float* row = deviceState().vertexConstant(uint32_t(kProjectionRegister + r));
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(expected[r][c], row[c]) << r << "," << c;
  }
  vertex.release();
  light.reset();
}

}  // namespace

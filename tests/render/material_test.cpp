// The material instance's fixed-function material and its fall-back to a
// plain material.
#include "render/material.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

// Checks two results of a material: the Direct3D material it fills in for fixed-function drawing,
// and the state it falls back to when it has failed. Both tests start from values that differ from
// most of the expected ones, so a field that was not written shows up.
TEST(MaterialTest, TheFixedFunctionMaterialIsWhiteWithHalfTheAmbient) {
  Material material;
  material.ambientColor = ARGBColor(0.5f, 1.0f, 0.25f, 0.9f);
  material.diffuseColor = ARGBColor(0.1f, 0.2f, 0.3f, 0.4f);
  material.opacity = 0.75f;
  platform::D3DMATERIAL9 out;
  // Power and emissive start non-zero, so the zeros expected below must have been written.
  out.Power = 9.0f;
  out.Emissive = {1.0f, 1.0f, 1.0f, 1.0f};
  material.fixedFunctionMaterial(out);
  // Ambient is the material's ambient colour halved, 0.5 to 0.25 and 0.25 to 0.125, but its alpha
  // is the opacity 0.75 and not half of 0.9. The diffuse colour set above has no effect: white is
  // expected.
  const float expected[17] = {1.0f,   1.0f, 1.0f,   1.0f,   // diffuse
                              0.25f,  0.5f, 0.125f, 0.75f,  // ambient
                              0.0f,   0.0f, 0.0f,   0.0f,   // specular
                              0.0f,   0.0f, 0.0f,   0.0f,   // emissive
                              0.0f};                        // power
  // The order must match the rows of expected, since colour i is compared with entries i * 4 to i
  // * 4 + 3.
  const platform::D3DCOLORVALUE* colours[4] = {&out.Diffuse, &out.Ambient, &out.Specular,
                                               &out.Emissive};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(expected[i * 4 + 0], colours[i]->r) << i;
    EXPECT_FLOAT_EQ(expected[i * 4 + 1], colours[i]->g) << i;
    EXPECT_FLOAT_EQ(expected[i * 4 + 2], colours[i]->b) << i;
    EXPECT_FLOAT_EQ(expected[i * 4 + 3], colours[i]->a) << i;
  }
  EXPECT_FLOAT_EQ(expected[16], out.Power);
}

TEST(MaterialTest, AFailedMaterialLogsItsModesAndBecomesPlain) {
  Material material;
  material.type = 11;
  material.ambientMode = 3;
  material.environmentMode = 2;
  material.specularMode = 1;
  material.terrainMode = 2;
  material.normalMapMode = 1;
  material.waveMode = 2;
  material.alphaTestMode = 2;
  material.blendMode = 8;
  material.depthFunction = 1;
  material.cullMode = 0;
  material.opacity = 0.5f;
  material.ambientColor = ARGBColor(0.1f, 0.2f, 0.3f, 0.4f);
  material.ambientOffset = ARGBColor(0.5f, 0.5f, 0.5f, 0.0f);
  material.mainColor = ARGBColor(0.0f, 0.0f, 0.0f, 0.0f);
  material.flags = 0xffffu;

  LogCapture log;
  material.reduceToPlain();
  // The message carries the old type and modes, so it has to be built before the fields are
  // overwritten.
  EXPECT_EQ((std::vector<std::string>{
                "Failed material [11]: [AMBIENT=3][ENVMAP=2][SPEC=1][TERRAIN=2][NMAP=1]"}),
            log.texts());
  EXPECT_EQ(Material::kPlainType, material.type);
  EXPECT_EQ(1, material.ambientMode);
  for (int mode : {material.environmentMode, material.specularMode, material.terrainMode,
                   material.normalMapMode, material.waveMode, material.alphaTestMode,
                   material.blendMode}) {
    EXPECT_EQ(0, mode);
  }
  // Depth function 6 is less-or-equal in the material state block.
  EXPECT_EQ(6, material.depthFunction);
  // 0x8f covers bits 0 to 3 and bit 7, so 0xffff becomes 0xff70 and the other flags survive.
  EXPECT_EQ(0xffffu & ~0x8fu, material.flags);
  EXPECT_FLOAT_EQ(1.0f, material.ambientColor.r);
  EXPECT_FLOAT_EQ(1.0f, material.ambientColor.a);
  EXPECT_FLOAT_EQ(0.0f, material.ambientOffset.r);
  EXPECT_FLOAT_EQ(1.0f, material.mainColor.g);
  // What a plain material does not decide stays.
  EXPECT_FLOAT_EQ(0.5f, material.opacity);
  EXPECT_EQ(0, material.cullMode);
}

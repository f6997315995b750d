// The per-draw constants a model element writes on the shader path, read
// back from the registers of the recorded draw: the bone palette by palette
// slot with each bone's translation, the eye in the model's space, the
// material's colours and falloff, the linear fog range, and the diffuse
// colour a light writes in place of the material's.
#include <gtest/gtest.h>

#include "render/material_environment.h"
#include "render/material_state_block.h"
#include "render/shader_constant_names.h"
#include "render/shader_shared_values.h"
#include "tests/objects/model_draw_fixture.h"
#include "tests/objects/model_element_fixture.h"
#include "tests/objects/test_element_light.h"

using namespace platform;
using Dynamic = MultyShaderDynamic20::Setup;
using platform::test::d3d9Draws;

namespace {

// Vertex registers of the test programs.
constexpr int kWorldRegister = 0;
constexpr int kEyeRegister = 4;
constexpr int kFogRegister = 5;
constexpr int kBonesRegister = 8;  // 78 bones of three registers: up to 241
// Pixel registers.
constexpr int kAmbientRegister = 0;
constexpr int kDiffuseRegister = 1;
constexpr int kSpecularRegister = 2;
constexpr int kMainRegister = 3;
constexpr int kGlobalRegister = 4;
constexpr int kEnvironmentRegister = 5;
constexpr int kFalloffRegister = 6;
constexpr int kPixelEyeRegister = 7;

ShaderBodyConstant paletteConstant() {
  // Each bone a 4 x 3 matrix stored by columns: three registers, the
  // translation in the fourth component of each.
  ShaderBodyConstant c = columnMatrixConstant("mBones", kBonesRegister);
  c.rows = 4;
  c.columns = 3;
  c.elements = 78;
  return c;
}

std::vector<uint8_t> elementVertexBody() {
  return vertexBody({columnMatrixConstant("mWorld", kWorldRegister),
                     vectorConstant("vObjectSpaceEyePos", kEyeRegister),
                     vectorConstant("vLinearFog", kFogRegister), paletteConstant()});
}

std::vector<uint8_t> elementPixelBody() {
  return pixelBody({vectorConstant("vColorAmbient", kAmbientRegister),
                    vectorConstant("vColorDiffuse", kDiffuseRegister),
                    vectorConstant("vColorSpecular", kSpecularRegister),
                    vectorConstant("vColorMain", kMainRegister),
                    vectorConstant("vColorGlobal", kGlobalRegister),
                    vectorConstant("vColorEnvironment", kEnvironmentRegister),
                    vectorConstant("vFalloff", kFalloffRegister),
                    vectorConstant("vObjectSpaceEyePos", kPixelEyeRegister),
                    samplerConstant("sDiffuseMap", 0)});
}

Dynamic variant(int32_t bones, int32_t light) {
  Dynamic s;
  s.AMBIENT = 1;
  s.BONES = bones;
  s.LIGHT = light;
  return s;
}

ElementRecipe skinnedElement(int32_t bones) {
  ElementRecipe recipe;
  recipe.name = "lid";
  recipe.lods[0].partTypes = {3};
  recipe.lods[0].drawable = true;
  recipe.lods[0].bones = bones;
  return recipe;
}

void expectVector(const float* actual, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(x, actual[0]);
  EXPECT_FLOAT_EQ(y, actual[1]);
  EXPECT_FLOAT_EQ(z, actual[2]);
  EXPECT_FLOAT_EQ(w, actual[3]);
}

// A light that writes a diffuse colour of its own.
class ColouredLight : public TestLight {
 public:
  ColouredLight() : TestLight("lamp") {}
  void setShaderConstants(ShaderProgram* vertex, ShaderProgram* pixel, const Matrix34& inverse,
                          int32_t subPass) override {
    TestLight::setShaderConstants(vertex, pixel, inverse, subPass);
    if (VertexData* b = pixel ? pixel->binding(shader_constant::kVColorDiffuse) : nullptr) {
      b->set(0.9f, 0.8f, 0.7f, 1.0f);
    }
  }
};

}  // namespace

class ModelElementConstantsTest : public ModelDrawTest {
 protected:
  void addVariant(const Dynamic& setup) {
    MultyShaderDynamic20& family = core.shaderManager->dynamic20();
    family.setup = setup;
    bodies["vs_2_0" + family.vertexName()] = elementVertexBody();
    bodies["ps_2_0" + family.pixelName()] = elementPixelBody();
  }
  // The shader details, the variant the draws select and the programs.
  void useVariant(int32_t bones, int32_t light) {
    video->profile().details = 1;
    addVariant(variant(bones, light));
    installBodies();
  }
  // Draws the element's part once and gives the one draw it records.
  void drawOnce(ModelElement& element, std::vector<test::D3D9Draw>& draws) {
    test::clearD3D9Calls();
    ASSERT_TRUE(element.renderPart(0.0f, nullptr, 0, 0));
    draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
  }
  void TearDown() override {
    materialEnvironment().fogMode = 0;
    ModelDrawTest::TearDown();
  }
};

// Bone i sits in palette slot (i + 2) mod 3, so the palette is not the
// bones' order; each bone turns a quarter about z and moves by its own
// offset, and the registers hold the columns of that transform.
TEST_F(ModelElementConstantsTest, BonesGoToTheirPaletteSlotsWithTheirTranslation) {
  useVariant(3, 0);
  ModelKit kit({skinnedElement(3)});
  kit.data->allocated = true;
  ModelElement& lid = kit.element(0);
  ZelkMesh& mesh = kit.data->elements[0]->meshes[0];
  for (uint32_t i = 0; i < 3; ++i) mesh.bones[i].paletteSlot = (i + 2) % 3 + 1;
  ASSERT_TRUE(lid.push());
  ASSERT_EQ(3u, lid.lods[0].boneMatrices.size());
  for (int i = 0; i < 3; ++i) {
    Matrix34& m = lid.lods[0].boneMatrices[size_t(i)];
    m = Matrix34(0.0f);
    m.axes.row[0] = Vector3(0.0f, 1.0f, 0.0f);   // x goes to y
    m.axes.row[1] = Vector3(-1.0f, 0.0f, 0.0f);  // y goes to -x
    m.axes.row[2] = Vector3(0.0f, 0.0f, 1.0f);
    m.t = Vector3(float(i + 1), 10.0f * float(i + 1), 0.5f);
  }

  std::vector<test::D3D9Draw> draws;
  ASSERT_NO_FATAL_FAILURE(drawOnce(lid, draws));
  for (int bone = 0; bone < 3; ++bone) {
    SCOPED_TRACE(bone);
    const int base = kBonesRegister + 3 * ((bone + 2) % 3);
    const float t = float(bone + 1);
    // Column k: (X_k, Y_k, Z_k, T_k); a point p lands at dp4((p, 1), column k).
    expectVector(draws[0].state->vertexConstant(uint32_t(base)), 0.0f, -1.0f, 0.0f, t);
    expectVector(draws[0].state->vertexConstant(uint32_t(base + 1)), 1.0f, 0.0f, 0.0f,
                 10.0f * t);
    expectVector(draws[0].state->vertexConstant(uint32_t(base + 2)), 0.0f, 0.0f, 1.0f, 0.5f);
  }
  kit.data->allocated = false;
}

// Slots up to the 78th of the palette are reached; a slot no bone takes is
// zero, and a bone whose slot lies past the palette is left out.
TEST_F(ModelElementConstantsTest, ThePaletteReachesItsLastSlotAndLeavesGapsZero) {
  useVariant(3, 0);
  ModelKit kit({skinnedElement(3)});
  kit.data->allocated = true;
  ModelElement& lid = kit.element(0);
  ZelkMesh& mesh = kit.data->elements[0]->meshes[0];
  mesh.bones[0].paletteSlot = 78;   // the last slot
  mesh.bones[1].paletteSlot = 200;  // past the palette
  mesh.bones[2].paletteSlot = 2;
  ASSERT_TRUE(lid.push());
  for (int i = 0; i < 3; ++i) lid.lods[0].boneMatrices[size_t(i)].t = Vector3(float(i + 1), 0, 0);

  std::vector<test::D3D9Draw> draws;
  ASSERT_NO_FATAL_FAILURE(drawOnce(lid, draws));
  const test::D3D9Draw& d = draws[0];
  // Slot 77 (78th): bone 0, identity axes, translation 1.
  expectVector(d.state->vertexConstant(kBonesRegister + 3 * 77), 1.0f, 0.0f, 0.0f, 1.0f);
  // Slot 1: bone 2, translation 3.
  expectVector(d.state->vertexConstant(kBonesRegister + 3 * 1), 1.0f, 0.0f, 0.0f, 3.0f);
  // Slot 0 and slot 40: no bone.
  for (int slot : {0, 40}) {
    for (int k = 0; k < 3; ++k) {
      expectVector(d.state->vertexConstant(uint32_t(kBonesRegister + 3 * slot + k)), 0, 0, 0, 0);
    }
  }
  // Nothing is written past the palette's 234 registers.
  expectVector(d.state->vertexConstant(kBonesRegister + 234), 0, 0, 0, 0);
  kit.data->allocated = false;
}

TEST_F(ModelElementConstantsTest, TheEyeColoursAndFogAreTheDrawsOwn) {
  useVariant(0, 0);
  ModelKit kit({skinnedElement(0)});
  kit.data->allocated = true;
  Matrix34 placement(1.0f);
  placement.t = Vector3(1.0f, 2.0f, 3.0f);
  kit.model->setWorldTransform(placement);
  kit.model->setScale(Vector3(2.0f, 1.0f, 1.0f));
  ModelElement& lid = kit.element(0);
  ASSERT_TRUE(lid.push());
  MaterialInstance& m = lid.lods[0].materials[0]->material;
  m.ambientColor = ARGBColor(0.2f, 0.3f, 0.4f, 1.0f);
  m.ambientOffset = ARGBColor(0.01f, 0.02f, 0.03f, 1.0f);
  m.opacity = 0.5f;
  m.diffuseColor = ARGBColor(0.6f, 0.7f, 0.8f, 1.0f);
  m.environmentColor = ARGBColor(1.2f, 1.4f, 1.6f, 1.0f);
  m.mainColor = ARGBColor(0.1f, 0.2f, 0.3f, 0.4f);
  m.globalColor = ARGBColor(0.5f, 0.6f, 0.7f, 0.8f);
  m.scaleConstants[0] = 0.25f;
  m.scaleConstants[1] = 1.0f;
  m.scaleConstants[2] = 0.5f;
  // The camera at (5, 2, 3): in the model's space, 4 units along its
  // doubled x axis.
  ShaderSharedValues& shared = *core.shaderManager->sharedValues();
  shared.viewInverse = identityMatrix();
  shared.viewInverse.m[3][0] = 5.0f;
  shared.viewInverse.m[3][1] = 2.0f;
  shared.viewInverse.m[3][2] = 3.0f;
  materialEnvironment().fogMode = MaterialStateBlock::kFogLinear;
  materialEnvironment().fogStart = 10.0f;
  materialEnvironment().fogEnd = 30.0f;

  struct Case {
    const char* what;
    uint32_t colourSet;
    float fog[4];
  };
  const Case cases[] = {{"fogged", 0, {10.0f, 30.0f, 0.05f, 1.0f}},
                        {"colour set 1 draws without fog", 1, {0.0f, 0.0f, 0.0f, 0.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.header.colourSet = c.colourSet;
    std::vector<test::D3D9Draw> draws;
    ASSERT_NO_FATAL_FAILURE(drawOnce(lid, draws));
    const auto& s = *draws[0].state;
    expectVector(s.vertexConstant(kEyeRegister), 2.0f, 0.0f, 0.0f, 1.0f);
    expectVector(s.pixelConstant(kPixelEyeRegister), 2.0f, 0.0f, 0.0f, 1.0f);
    expectVector(s.vertexConstant(kFogRegister), c.fog[0], c.fog[1], c.fog[2], c.fog[3]);
    expectVector(s.pixelConstant(kAmbientRegister), 0.21f, 0.32f, 0.43f, 0.5f);
    expectVector(s.pixelConstant(kDiffuseRegister), 0.6f, 0.7f, 0.8f, 1.0f);
    expectVector(s.pixelConstant(kSpecularRegister), 1.2f, 1.4f, 1.6f, 1.0f);
    expectVector(s.pixelConstant(kEnvironmentRegister), 1.2f, 1.4f, 1.6f, 1.0f);
    expectVector(s.pixelConstant(kMainRegister), 0.1f, 0.2f, 0.3f, 0.4f);
    expectVector(s.pixelConstant(kGlobalRegister), 0.5f, 0.6f, 0.7f, 0.8f);
    expectVector(s.pixelConstant(kFalloffRegister), 0.25f, 1.0f, 0.5f, 0.0f);
  }
  kit.data->allocated = false;
}

TEST_F(ModelElementConstantsTest, ALitDrawTakesTheLightsDiffuseColour) {
  useVariant(0, 2);
  ModelKit kit({skinnedElement(0)});
  kit.data->allocated = true;
  ModelElement& lid = kit.element(0);
  ASSERT_TRUE(lid.push());
  lid.lods[0].materials[0]->material.diffuseColor = ARGBColor(0.1f, 0.1f, 0.1f, 1.0f);
  ColouredLight lamp;
  lid.lightHandles = {ObjectHandle(&lamp)};

  std::vector<test::D3D9Draw> draws;
  ASSERT_NO_FATAL_FAILURE(drawOnce(lid, draws));
  EXPECT_EQ(1, lamp.constantSets);
  expectVector(draws[0].state->pixelConstant(kDiffuseRegister), 0.9f, 0.8f, 0.7f, 1.0f);
  lid.lightHandles.clear();
  kit.data->allocated = false;
}

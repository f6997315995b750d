// The passes themselves against the variant sweep: with a package that
// holds exactly the sweep's variants, every draw a pass makes on a table
// of materials, lights and settings finds its programs, and a material
// fails only where the pass asks for a variant its family does not allow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/element_pass_variants.h"
#include "render/element_passes.h"
#include "tests/render/element_pass_fixture.h"

namespace pass_sweep_tests {

namespace {

// Light flag bits, combined below into the four flag words each material is tried with.
constexpr uint32_t kBit15 = 1u << 15, kBit8 = 1u << 8, kBit9 = 1u << 9, kBit10 = 1u << 10;

class PassSweepTest : public ElementPassTest {
 protected:
  void installSweep() {
    // The package gets bodies for the swept variants on top of the fixed ones, so a pass that
    // picks a dynamic or water variant outside the sweep has no body to find. installBodies comes
    // last because it serializes what was added.
    const VariantSweep sweep = sweepPassVariants();
    for (const MultyShaderDynamic20::Setup& s : sweep.dynamic20) addDynamic(s);
    for (const MultyShaderWater20::Setup& s : sweep.water20) {
      addWater(core.shaderManager->water20(), s);
    }
    for (const MultyShaderWaterNorm20::Setup& s : sweep.waterNorm20) {
      addWater(core.shaderManager->waterNorm20(), s);
    }
    installBodies();
  }

  void setMaterial(const PassMaterial& m, bool relief) {
    material.header.type = uint32_t(m.type);
    // Opacity is put back to 1 for every case, because the test reads 0 as the sign of a failed
    // material and the same material object is reused.
    material.header.opacity = 1.0f;
    material.opacity = 1.0f;
    material.ambientMode = m.ambientMode;
    material.specularMode = m.specularMode;
    material.terrainMode = m.terrainMode;
    material.normalMapMode = m.normalMapMode;
    material.environmentMode = m.environmentMode;
    material.waves.count = m.waves;
    material.blendMode = m.blendMode;
    material.alphaTestMode = m.alphaTestMode;
    // Any parallax above 0 gives the height-map slot a handler, borrowing the environment texture.
    // TearDown detaches it again.
    material.slots[MaterialInstance::kHeightMap].mainHandler =
        m.parallax > 0 ? &environmentTexture : nullptr;
    if (relief) {
      // The flag is cleared as well as set, so relief from one case does not leak into the next.
      material.flags |= MaterialInstance::kReliefFlag;
    } else {
      material.flags &= ~MaterialInstance::kReliefFlag;
    }
  }
};

// Whether every variant the pure rules give for these inputs is one its
// family allows (otherwise the pass fails the material by design).
bool allValid(const PassMaterial& m, int32_t bones, const PassLight* light, int32_t lightPass,
              int32_t subPass, int32_t water) {
  if (m.type >= 26 && m.type <= 28) {
    MultyShaderWater20::Setup s;
    // Water setting 2 is judged by the Water20 rules, any other by WaterNorm20. The lambda
    // captures s by reference, so it judges whichever setup was filled in last.
    const bool high = water == 2;
    auto valid = [&]() {
      return high ? MultyShaderWater20::validSetup(s) : MultyShaderWaterNorm20::validSetup(s);
    };
    // The 2 and 1 repeat the details and waterReflection values the test puts in the profile; they
    // must change together or the prediction drifts from the pass.
    waterAmbientSetup(m, bones, waterReflects(2, 1, water), s);
    // Light pass 0 needs both the ambient and the light variant to be valid, while pass 1 needs
    // only the light one.
    if (lightPass < 1 && !valid()) return false;
    if (lightPass >= 0 && light) {
      waterLightSetup(m, bones, waterReflects(2, 1, water), *light, high, s);
      if (!valid()) return false;
    }
    return true;
  }
  if (m.type == 16 || m.type == 17) return MultyShaderDynamic20::validSetup(unlit20Setup(m, bones));
  if (m.type == 62) return MultyShaderDynamic20::validSetup(material62Setup(m, bones));
  // One invalid draw is enough to fail the material; no draws at all counts as valid.
  const Dynamic20Draws d = dynamic20Draws(m, bones, light, lightPass, subPass);
  for (int i = 0; i < d.count; ++i) {
    if (!MultyShaderDynamic20::validSetup(d.draws[i].setup)) return false;
  }
  return true;
}

}  // namespace

TEST_F(PassSweepTest, EveryDrawOfThePassesFindsItsVariantInTheSweep) {
  installSweep();
  video->profile().details = 2;
  video->profile().waterReflection = 1;
  int drawn = 0, failedByDesign = 0;
  for (uint32_t type : {0u, 5u, 11u, 16u, 26u, 28u, 29u, 34u, 42u, 53u, 62u}) {
    for (const PassMaterial& base : materialModeChoices(type, 2).materials) {
      PassMaterial m = base;
      // Waves, blending, bones and water are derived from the type to vary them without more
      // loops. Type 26 gives water 2 and 1 bone, type 28 gives water 1 and 3 bones, so both water
      // families are reached.
      m.waves = int32_t(type % 3);
      m.blendMode = type % 2 ? 2 : 0;
      const bool relief = m.parallax == 2;
      for (uint32_t flags : {0u, kBit15, kBit8 | kBit9, kBit10 | kBit8}) {
        for (int32_t lightPass : {0, 1}) {
          const int32_t water = int32_t(type % 3);
          video->profile().water = water;
          element.lights = {flags};
          element.bones = {int32_t(type % 5), 0, 0};
          setMaterial(m, relief);
          PassLight light{flags, 0};
          // The prediction gets the same bones, flags, light pass and water value as the element
          // and profile.
          const bool valid = allValid(m, int32_t(type % 5), &light, lightPass, 0, water);
          ElementPassArgs a = args;
          a.light = 0;
          a.lightPass = lightPass;
          a.subPass = 0;
          element.renderPasses(a);
          const bool failed = material.opacity == 0.0f;
          EXPECT_EQ(!valid, failed) << "type " << type << " ambient " << m.ambientMode
                                    << " specular " << m.specularMode << " terrain "
                                    << m.terrainMode << " normals " << m.normalMapMode
                                    << " environment " << m.environmentMode << " parallax "
                                    << m.parallax << " flags " << flags << " pass " << lightPass;
          (valid ? drawn : failedByDesign) += 1;
        }
      }
    }
  }
  EXPECT_GT(drawn, 0);
  // Relief mapping (PARALLAX 2) is one such case.
  EXPECT_GT(failedByDesign, 0);
}

}  // namespace pass_sweep_tests

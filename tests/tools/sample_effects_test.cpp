// The sample's particle effects: written by contentgen into the ".effect"
// rule's folder, packed into the game package beside the module data
// "particles" (particles.sf), and read by the engine with their frames
// resolved.
#include <gtest/gtest.h>

#include <sstream>

#include "core/memory_stream.h"
#include "modules/sf_module_particle_textures.h"
#include "modules/sf_module_script_manager.h"
#include "objects/zelk_particle_data.h"
#include "tests/objects/particle_data_fixture.h"
#include "tests/support/test_support.h"
#include "tools/respack/respack.h"

// Checks the sample's effects twice: as entries listed from the built game package, and as effect
// files parsed by the engine's own reader. Both tests read what the build left under the test
// binary folder. For parsing, the module data is read first and handed to the script manager, and
// the textures object built on that manager is put in scope before an effect is read, so that its
// frames can be resolved.
TEST(SampleEffects, TheGamePackageHoldsTheEffectsAndTheirModule) {
  const std::string game = std::string(testBinaryDir()) + "/runtime/bin/game.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(game, out, err)) << err.str();
  const std::string text = out.str();
  for (const char* line : {"section .effect", "  sparks offset ", "  glow offset ",
                           "section .sf@particles", "  particles offset "}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  }
}

TEST(SampleEffects, WrittenEffectsReadWithTheirFrames) {
  SFModuleScriptManager modules;
  SFModuleDataHeader data;
  const std::string module = readHostFile(std::string(testBinaryDir()) +
                                          "/sample-source/.texture/en/particles/particles.sf");
  MemoryStream moduleStream(module.data(), int32_t(module.size()));
  // read returns the bytes it used, so a match with the file's size means nothing was left over.
  ASSERT_EQ(data.read(moduleStream, "particles"), int32_t(module.size()));
  // data is moved from here, so checks on it belong above.
  modules.openWithData("particles", std::move(data));
  SFModuleParticleTextures textures(modules);
  particle_fixture::ModulesScope scope(&textures);
  struct Sample {
    const char* name;
    uint32_t kind;
    // Frame rows expected in the effect's single layer.
    int32_t rows;
  };
  for (const Sample& s : {Sample{"sparks", ParticleEffectKind_System, 2},
                          Sample{"glow", ParticleEffectKind_SingleSprite, 1}}) {
    SCOPED_TRACE(s.name);
    const std::string bytes = readHostFile(std::string(testBinaryDir()) +
                                           "/sample-source/.particles/export/" + s.name + ".effect");
    ASSERT_FALSE(bytes.empty());
    ZelkParticleData effect;
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(effect.read(stream), int32_t(bytes.size()));
    EXPECT_EQ(effect.name, s.name);
    EXPECT_EQ(effect.kind, s.kind);
    // Stops before layer(0) is touched if there is no layer.
    ASSERT_EQ(effect.layerCount(), 1);
    EXPECT_EQ(effect.layer(0).frames.rowCount(), s.rows);
  }
}

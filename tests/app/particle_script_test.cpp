// Scripts drive particles through the script class "Particle": a particle
// started in the loaded scene (the test hands the script "create_particle")
// is found by the World, shown, hidden, paused, restarted, linked to a
// model's bone and hidden behind a screen sprite; every refusal logs its
// own line. An interface particle, which has no scene, refuses the sprite
// methods, and a script object whose particle is gone refuses every call
// instead of touching freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "geometry/particle_attachment.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "objects/particle_script.h"
#include "objects/sprite.h"
#include "objects/zelk_particle_data.h"
#include "platform/clock.h"
#include "platform/dinput.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/app/script_run.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/objects/particle_data_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

using particle_fixture::put;
using particle_fixture::putText;

// Sample i of the curve at `offset` of a block holds from + (to - from) i / 99.
void putRamp(std::string& block, size_t offset, double from, double to) {
  for (int i = 0; i < 100; ++i) put(block, offset + 8 * size_t(i), from + (to - from) * i / 99.0);
}

// The module "particles": the group "sparks" with its one frame "0_0".
std::string particleModule() {
  sf_bytes::Group sparks;
  sparks.name = "sparks";
  sparks.layers = {sf_bytes::frameLayer("0_0", "sample_checker", 1, 0, 0, 0.5f, 0.5f)};
  sparks.index = {0};
  sf_bytes::Group root;
  root.children = {sparks};
  return sf_bytes::file("particles", "particles", root);
}

// The effect "sparks": one looping layer of one-second cycles that emits 20
// long-lived particles a cycle, framed by the module "particles".
std::vector<FixtureSection> sparksSections() {
  particle_fixture::LayerBytes layer;
  std::string& a = layer.blockA;
  putText(a, 0, "sparks");
  putRamp(a, 5000, 100.0, 100.0);   // lifetime low
  putRamp(a, 5800, 100.0, 100.0);   // lifetime high
  putRamp(a, 7400, 0.0, 20.0);      // emission A
  putRamp(a, 8200, 0.0, 20.0);      // emission B
  put(a, 9800, 1.0f);               // period
  put(a, 9808, uint8_t(1));         // loop
  putRamp(a, 9816, 1.0, 1.0);       // size scale low
  putRamp(a, 10616, 1.0, 1.0);      // size scale high
  putRamp(layer.blockB, 176, 1.0, 1.0);  // size over the life
  layer.label = "sparks";
  layer.group = "sparks";
  put(layer.middle, 0, 1.0f);          // colour multiplier
  put(layer.tail, 0, 1.0f);            // time scale
  put(layer.tail, 16, 1.0f);           // scale
  put(layer.tail, 28, int32_t(100));   // maximum particles
  const std::string effect =
      particle_fixture::effectBytes("sparks", "", 0, ParticleEffectKind_System, {layer});
  return {FixtureSection(".effect", {FixtureFile("sparks", effect)}),
          FixtureSection(".sf@particles", {FixtureFile("particles", particleModule())})};
}

// The package of a run: the crate (bones root and hinge, and these
// particle attachments), the screen sprite, the scene "game" that places
// the crate "crate_1" at (0, 0, -4) and the screen "screen_1", the effect
// with its module and the shaders.
std::string particleRunPackage(const std::vector<ParticleAttachment>& attachments = {}) {
  std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box"}, {"root", "hinge"});
  crate->attachments = attachments;
  std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
  crate->release();
  sections.push_back(scene_world::spriteSection("screen", {"background", "bg-sky", "door"}));
  for (FixtureSection& section : scene_world::loadableSceneSections(
           "game", {{"crate_1", "crate", {0, 0, -4}}}, {{"screen_1", "screen"}})) {
    sections.push_back(section);
  }
  for (FixtureSection& section : sparksSections()) sections.push_back(section);
  sections.push_back(shaderPackageSection());
  return makePackage(sections);
}

// create_particle(resource, name, x, y, z): whether the current scene
// started a particle of the effect there under that name (running, at
// scale 1).
int createParticle(lua_State* state) {
  const char* resource = luaL_checkstring(state, 1);
  const char* name = luaL_checkstring(state, 2);
  const float x = float(luaL_checknumber(state, 3));
  const float y = float(luaL_checknumber(state, 4));
  const float z = float(luaL_checknumber(state, 5));
  Scene* scene = currentScene();
  lua_pushboolean(state, scene && scene->particles().createAt(resource, name,
                                                              scene_world::at(x, y, z)) != nullptr);
  return 1;
}

class ParticleScriptRunTest : public ::testing::Test {
 protected:
  ParticleScriptRunTest() { surroundings.program.writeFile("bin/game.dat", particleRunPackage()); }

  // Runs a start script that loads the scene "game", starts the particle
  // "sparks_1" at (5, 5, 5) in it and finds it as `p` and the screen as
  // `s`, then runs `body`. The run ends itself after a few frames;
  // `atTheEnd` sees the scene in the last one.
  int run(const std::string& body, const std::function<void(Scene&)>& atTheEnd = {}) {
    const std::string source = inLoadedGameScene(
        "  msg('made ', tostring(create_particle('sparks', 'sparks_1', 5, 5, 5)))\n"
        "  local p = world:particle('sparks_1')\n"
        "  local s = world:sprite('screen_1')\n" +
        body);
    return runStartScript(app, scripts, source, 5, 0.02, atTheEnd, [](lua_State* state) {
      lua_register(state, "create_particle", createParticle);
    });
  }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

const ScriptCase kParticleCases[] = {
    {"classof", "  msg('class ', p:classof(), ' missing ', tostring(world:particle('nothing')))\n",
     {{"msg(): class Particle missing nil", 1}, {"Can't find particle with name [nothing]", 1}}},
    // Writing the current value logs nothing; a change logs.
    {"visible",
     "  msg('visible ', tostring(p.visible))\n"
     "  p.visible = true\n"
     "  p.visible = false\n"
     "  msg('hidden ', tostring(p.visible))\n"
     "  p.visible = false\n"
     "  p.visible = true\n"
     "  msg('shown ', tostring(p.visible))\n",
     {{"msg(): visible true", 1},
      {"msg(): hidden false", 1},
      {"msg(): shown true", 1},
      {"Hide particle [sparks_1] (sparks)", 1},
      {"Show particle [sparks_1] (sparks)", 1}}},
    {"pause",
     "  msg('paused ', tostring(p.pause))\n"
     "  p.pause = false\n"
     "  p.pause = true\n"
     "  p.pause = true\n"
     "  msg('paused ', tostring(p.pause))\n"
     "  p.pause = false\n"
     "  msg('paused ', tostring(p.pause))\n",
     {{"msg(): paused false", 2},
      {"msg(): paused true", 1},
      {"Pause particle [sparks_1] (sparks)", 1},
      {"Play particle [sparks_1] (sparks)", 1}}},
    {"reset", "  msg('reset ', select('#', p:reset()), ' ', tostring(p.visible))\n",
     {{"msg(): reset 0 true", 1}}},
    // The scene has no waypoints.
    {"teleport",
     "  msg('teleport ', tostring(p:teleport('', 1)), ' ', tostring(p:teleport('door', 1)))\n",
     {{"msg(): teleport false false", 1},
      {"Fail teleport particle to empty destination: [sparks_1]->NULL", 1},
      {"Required waypoint with name [door] to execute TELEPORT for particle object [sparks_1]",
       1}}},
    {"link_object",
     "  msg('lamp ', tostring(p:link_object('lamp', 'hinge')))\n"
     "  msg('link ', tostring(p:link_object('crate_1', 'hinge')))\n"
     "  msg('unlink ', tostring(p:unlink()))\n",
     {{"msg(): lamp false", 1},
      {"Particle [sparks_1] link: Can't find parent object [lamp] to link", 1},
      {"msg(): link true", 1},
      {"msg(): unlink true", 1}}},
    // Twice keeps one entry and logs twice.
    {"hide_sprite",
     "  msg('hide ', tostring(p:hide_sprite('screen_1')), ' ',\n"
     "      tostring(p:hide_sprite('screen_1')))\n"
     "  msg('listed ', s:particle_count(), ' [', s:particle_name(0), ']')\n"
     "  msg('nothing ', tostring(p:hide_sprite('nothing')))\n",
     {{"msg(): hide true true", 1},
      {"Script call: Hide particle [sparks_1] for sprite [screen_1]", 2},
      {"msg(): listed 1 [sparks_1]", 1},
      {"Can't hide particle  [sparks_1] for sprite [nothing]: Sprite NOT found", 1},
      {"msg(): nothing false", 1}}},
    // A sprite that does not list the particle answers true silently.
    {"show_sprite",
     "  msg('unlisted ', tostring(p:show_sprite('screen_1')))\n"
     "  p:hide_sprite('screen_1')\n"
     "  msg('show ', tostring(p:show_sprite('screen_1')), ' ', s:particle_count())\n"
     "  msg('nothing ', tostring(p:show_sprite('nothing')))\n",
     {{"msg(): unlisted true", 1},
      {"Script call: Show particle [sparks_1] for sprite [screen_1]", 1},
      {"msg(): show true 0", 1},
      {"Can't show particle [sparks_1] for sprite [nothing]: Sprite NOT found", 1},
      {"msg(): nothing false", 1}}},
};

class ParticleScriptCaseTest : public ParticleScriptRunTest,
                               public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ParticleScriptCaseTest, TheScriptSeesWhatTheParticleDid) {
  const ScriptCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(0, run(c.body));
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("msg(): made true")) << texts;
  for (const auto& line : c.lines) {
    EXPECT_EQ(line.second, log.count(line.first)) << line.first << " in " << texts;
  }
  EXPECT_FALSE(log.contains("Particle deleted")) << texts;
}

INSTANTIATE_TEST_SUITE_P(Particle, ParticleScriptCaseTest, ::testing::ValuesIn(kParticleCases),
                         scriptCaseName);

// From the next render preparation on, a linked particle follows the bone.
TEST_F(ParticleScriptRunTest, ALinkedParticleFollowsTheBone) {
  LogCapture log;
  bool checked = false;
  EXPECT_EQ(0, run("  msg('link ', tostring(p:link_object('crate_1', 'hinge')))\n",
                   [&](Scene& scene) {
                     Model* crate = scene.findModel("crate_1");
                     auto* particle = dynamic_cast<Particle*>(scene.findParticle("sparks_1"));
                     ASSERT_NE(nullptr, crate);
                     ASSERT_NE(nullptr, particle);
                     EXPECT_TRUE(particle->link().target().refersTo(crate));
                     EXPECT_STREQ("hinge", particle->link().boneName());
                     Matrix34 bone(1.0f);
                     ASSERT_TRUE(crate->getBoneWorldTransform(bone, crate->findBone("hinge")));
                     const Vector3 at = particle->worldTransform().t;
                     EXPECT_NEAR(bone.t.x, at.x, 1e-4f);
                     EXPECT_NEAR(bone.t.y, at.y, 1e-4f);
                     EXPECT_NEAR(bone.t.z, at.z, 1e-4f);
                     EXPECT_FALSE(at.x == 5.0f && at.y == 5.0f && at.z == 5.0f);
                     checked = true;
                   }));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(log.has("msg(): link true")) << ::testing::PrintToString(log.texts());
}

// "reset" clears the particles in flight; the layer starts a new cycle.
TEST_F(ParticleScriptRunTest, ResetClearsTheParticlesInFlight) {
  int32_t before = -1;
  int32_t after = -1;
  EXPECT_EQ(0, run("  function reset_sparks() p:reset() end\n", [&](Scene& scene) {
    auto* particle = dynamic_cast<Particle*>(scene.findParticle("sparks_1"));
    ASSERT_NE(nullptr, particle);
    ASSERT_NE(nullptr, particle->layer(0));
    before = particle->layer(0)->points.count();
    EXPECT_TRUE(app.runScriptFunction("reset_sparks", nullptr));
    after = particle->layer(0)->points.count();
  }));
  EXPECT_GT(before, 0);
  EXPECT_EQ(0, after);
}

// Script objects pushed from the engine side: an interface particle (handle
// 0, no scene) and particles deleted while a script still holds them.
class ParticleScriptObjectTest : public ::testing::Test {
 protected:
  ParticleScriptObjectTest() { opened = host.open(); }

  // Sets the global `name` to the script object of `particle`.
  void expose(const char* name, Particle* particle) {
    pushParticleScriptObject(host.state(), particle);
    lua_setglobal(host.state(), name);
  }

  ScriptHost host;
  bool opened = false;
  ParticleResource resource{"sparks"};
};

TEST_F(ParticleScriptObjectTest, AnInterfaceParticleRefusesTheSpriteMethods) {
  ASSERT_TRUE(opened);
  Particle* particle = resource.createDetachedParticle("ui_sparks", false);
  ASSERT_NE(nullptr, particle);
  ASSERT_TRUE(particle->handle().isNull());
  expose("p", particle);
  LogCapture log;
  EXPECT_EQ("", host.run("class = p:classof()\n"
                         "hidden = p:hide_sprite('screen_1')\n"
                         "shown = p:show_sprite('screen_1')\n"));
  EXPECT_EQ("Particle", host.global("class"));
  EXPECT_EQ("false", host.global("hidden"));
  EXPECT_EQ("false", host.global("shown"));
  EXPECT_EQ(1, log.count("script_hide_sprite: Particle [ui_sparks] is NOT 3d object"));
  EXPECT_EQ(1, log.count("script_show_sprite: Particle [ui_sparks] is NOT 3d object"));
  EXPECT_FALSE(log.contains("Script call:"));
  particle->release();
  delete particle;
}

TEST_F(ParticleScriptObjectTest, NoParticleIsNil) {
  ASSERT_TRUE(opened);
  expose("p", nullptr);
  EXPECT_EQ("nil", host.global("p"));
}

// A call on a particle that is gone is a logged refusal: every method and
// property answers false and nothing is touched.
TEST_F(ParticleScriptObjectTest, AParticleDeletedUnderTheScriptIsRefused) {
  ASSERT_TRUE(opened);
  Particle* detached = resource.createDetachedParticle("ui_sparks", false);
  Particle* scene = resource.createParticle(nullptr, "loose_sparks", false);
  ASSERT_NE(nullptr, detached);
  ASSERT_NE(nullptr, scene);
  ASSERT_FALSE(scene->handle().isNull());
  for (Particle* particle : {detached, scene}) {
    SCOPED_TRACE(particle->instanceName());
    expose("p", particle);
    // A second script object of the same particle shares its fate.
    expose("q", particle);
    EXPECT_EQ("", host.run("before = p.pause"));
    EXPECT_EQ("false", host.global("before"));
    particle->release();
    delete particle;
    LogCapture log;
    EXPECT_EQ("", host.run("p.visible = true\n"
                           "p.pause = true\n"
                           "p:reset()\n"
                           "results = table.concat({tostring(p.visible), tostring(p.pause),\n"
                           "  tostring(p:teleport('door', 1)), tostring(p:unlink()),\n"
                           "  tostring(p:link_object('crate_1', 'hinge')),\n"
                           "  tostring(p:hide_sprite('screen_1')),\n"
                           "  tostring(q:show_sprite('screen_1')), q:classof()}, ' ')\n"));
    EXPECT_EQ("false false false false false false false Particle", host.global("results"));
    for (const char* call : {"visible", "pause", "reset", "teleport", "unlink", "link_object",
                             "hide_sprite", "show_sprite"}) {
      EXPECT_TRUE(log.has(std::string("Particle script call [") + call + "]: Particle deleted"))
          << call << " in " << ::testing::PrintToString(log.texts());
    }
  }
}

// The sample's start script loads its scene, pauses and plays the sparks the
// first crate brings at its hinge through the class and hides them behind
// its screen sprite.
TEST(ParticleSampleScript, TheSampleDrivesItsSparksThroughTheClass) {
  platform::test::resetDirectInput();
  const char* sourceDir = testSourceDir();
  const std::string text =
      readHostFile(std::string(sourceDir ? sourceDir : ".") + "/sample/scripts/main.lua");
  ASSERT_FALSE(text.empty());
  RunSurroundings surroundings;
  ParticleAttachment sparks;
  sparks.name = "bg_sparks";
  sparks.particle = "sparks";
  sparks.bone = "hinge";
  sparks.size = Vector3(1.0f, 1.0f, 1.0f);
  surroundings.program.writeFile("bin/game.dat", particleRunPackage({sparks}));
  MemoryScripts scripts;
  Application app;
  scripts.add("main", compileLua(text, "main"));
  // Its screens: the menu that begins the story.
  scripts.add("screens",
              compileLua(readHostFile(std::string(sourceDir ? sourceDir : ".") +
                                      "/sample/scripts/screens.lua"),
                         "screens"));
  app.scriptEngine->setResourceReader(&scripts);
  int frames = 0;
  size_t hiddenParticles = 0;
  app.mainLoop->setStepTrace([&](const char* step) {
    if (std::string(step) != "config") return;
    platform::test::advanceFakeClock(0.02);
    if (Scene* scene = currentScene()) {
      if (Sprite* screen = scene->findSprite("screen_1")) {
        hiddenParticles = screen->hiddenParticles.size();
      }
    }
    // The sample's timer ends the run; the cap only keeps a broken run finite.
    if (++frames == kSampleFrameCap) app.exit(0);
  });
  LogCapture log;
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_LT(frames, kSampleFrameCap);
  const std::string texts = ::testing::PrintToString(log.texts());
  // This package holds no quests, so the sample's saved game does not load
  // back and the sample starts a new game, which does it all again: each
  // happens once in the first game.
  std::vector<std::string> firstGame = log.texts();
  for (size_t i = 0; i < firstGame.size(); ++i) {
    if (firstGame[i].rfind("log():the saved game slot1 did not load", 0) != 0) continue;
    firstGame.resize(i);
    break;
  }
  const auto once = [&](const std::string& text) {
    return std::count(firstGame.begin(), firstGame.end(), text);
  };
  EXPECT_EQ(1, once("Success load scene [game]")) << texts;
  EXPECT_EQ(1, once("Pause particle [crate_1.bg_sparks] (sparks)")) << texts;
  EXPECT_EQ(1, once("Play particle [crate_1.bg_sparks] (sparks)")) << texts;
  EXPECT_EQ(1, once("Script call: Hide particle [crate_1.bg_sparks] for sprite [screen_1]"))
      << texts;
  EXPECT_TRUE(log.contains("log():crate_1.bg_sparks paused: true, then paused: false")) << texts;
  EXPECT_TRUE(log.contains("log():crate_1.bg_sparks hidden behind screen_1: true")) << texts;
  EXPECT_EQ(1u, hiddenParticles);
  platform::test::resetDirectInput();
}

}  // namespace

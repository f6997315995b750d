// Animation events on a model: the code and argument split, the detail and
// visibility gates, sounds, footsteps from the script variables, footstep
// particles near the main character, actions for the controller or the
// scripts, and the model's particles started and paused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "objects/animation_sound_source.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_settings.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "objects/particle_scene.h"
#include "objects/world_effects.h"
#include "script/script_call.h"
#include "script/script_variables.h"
#include "tests/objects/model_motion_fixture.h"

namespace {

// What the application was asked to play and queue, one line each.
class RecordingEffects : public WorldEffects {
 public:
  // A tag is noted only as present or absent, not by its value.
  bool play3dSound(const char* name, const Vector3& at, uintptr_t tag) override {
    sounds.push_back(std::string(name) + " at " + where(at) + (tag ? " tagged" : ""));
    return true;
  }
  bool play3dParticle(const char* name, const Matrix34& transform) override {
    particles.push_back(std::string(name) + " at " + where(transform.t));
    return true;
  }
  // The delay is written with six decimals, so a call without delay ends in "delay 0.000000".
  bool queueScriptEvent(const ScriptCall& call, const char* label) override {
    events.push_back(std::string(label) + ": " + call.text() + " delay " +
                     std::to_string(call.delay));
    return true;
  }

  // With %g whole numbers print without decimals, which is why the expected texts read "(1, 2,
  // 3)".
  static std::string where(const Vector3& v) {
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", v.x, v.y, v.z);
    return text;
  }

  std::vector<std::string> sounds;
  std::vector<std::string> particles;
  std::vector<std::string> events;
};

// An animation instance that records what the model asks of it.
class RecordingInstance : public AnimationSoundSource {
 public:
  bool playSound(const char* alias, const Vector3& at) override {
    calls.push_back(std::string("play ") + alias + " at " + RecordingEffects::where(at));
    return true;
  }
  bool stopSounds() override {
    calls.push_back("stop");
    return true;
  }
  std::vector<std::string> calls;
};

// A controller that takes or refuses the actions it is offered.
class OfferController : public RecordingController {
 public:
  OfferController() : RecordingController(ModelControllerType_CHARACTER) {}
  bool offerAction(const char* argument) override {
    offers.push_back(argument);
    // A refusal sends the action on to the scripts; the offer is recorded either way.
    return accepts;
  }
  std::vector<std::string> offers;
  bool accepts = true;
};

// The scene of the event tests: a main character, and real particles next
// to the fixture's stand-in objects. As a particle scene it keeps no
// registry.
class EventScene : public MotionScene, public ParticleScene {
 public:
  ObjectHandle handle() const override { return ObjectHandle(); }
  SceneCameraView* currentCamera() override { return MotionScene::currentCamera(); }
  GameObject* findParticle(const char* name) override {
    for (Particle* particle : realParticles) {
      if (std::string(particle->instanceName()) == name) return particle;
    }
    return MotionScene::findParticle(name);
  }
  // Reports success without keeping anything; the particle tests here do not depend on visibility.
  bool addParticleToVisibility(Particle&) override { return true; }
  void removeParticleFromVisibility(Particle&) override {}
  void setParticleAreaState(int32_t, int32_t) override {}
  bool particleLayerInVisibleArea(int32_t, int32_t) const override { return true; }

  // Plain pointers that the scene does not free; the test fixture's destructor deletes them.
  std::vector<Particle*> realParticles;
};

class AnimationEventTest : public ModelTest {
 protected:
  AnimationEventTest() {
    modelSettings() = ModelSettings();
    setWorldEffects(&effects);
    savedVariables = g_scriptVariables;
    // Tests start without script variables. Those that need them point this global at a local of
    // their own, and the destructor puts the saved pointer back.
    g_scriptVariables = nullptr;
    setModelControllerFactory(&AnimationEventTest::makeController);
  }
  ~AnimationEventTest() override {
    // Each model is released, newest first, before clear() deletes it. The particles follow while
    // the resource they were made from still exists, and only then are the factory and the effects
    // unhooked.
    for (auto it = placedModels.rbegin(); it != placedModels.rend(); ++it) (*it)->release();
    placedModels.clear();
    for (Particle* particle : scene2.realParticles) delete particle;
    scene2.realParticles.clear();
    setModelControllerFactory(nullptr);
    g_scriptVariables = savedVariables;
    // The effects object is a member of this fixture, so the global must let go of it before it is
    // destroyed.
    setWorldEffects(nullptr);
    modelSettings() = ModelSettings();
  }

  // Ignores the requested type and hands out an OfferController each time. The cast in the
  // controller test relies on this.
  static std::unique_ptr<ModelControllerService> makeController(int32_t, Model&) {
    return std::make_unique<OfferController>();
  }

  // A completed model in the event scene; `elementNames` empty gives a
  // model without elements.
  Model* placed(const char* instance, const std::vector<std::string>& elementNames = {"body"}) {
    // The resource name is derived from the instance name, so models of different names do not
    // share a resource.
    ModelResource& r = resource((std::string("res_") + instance).c_str(), elementNames);
    Model* m = r.createModel(&scene2, instance, false);
    if (!m) return nullptr;
    // Owned from here on, so the model is freed even if completing it fails. It stands at the
    // origin until a test moves it.
    placedModels.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), 0));
    scene2.models.push_back(m);
    return m;
  }

  // A visible model at (1, 2, 3) with its first element at the level.
  Model& visibleAt(const char* instance, int32_t lod = 0) {
    Model* m = placed(instance);
    Matrix34 at(1.0f);
    at.t = Vector3(1.0f, 2.0f, 3.0f);
    m->setWorldTransform(at);
    // Visibility and level 0 are what let sounds and particles through by default; tests take away
    // one or the other to see the gate close.
    m->flags |= Model::kVisible;
    m->elements[0]->currentLod = lod;
    return *m;
  }

  // By default this is the entering call without an animation instance, the case in which sounds
  // go to the world effects.
  bool event(Model& m, const char* text, bool leaving = false,
             AnimationSoundSource* animation = nullptr) {
    return m.handleAnimationEvent(animation, "test", text, frame, leaving);
  }

  // A global variable holding a text, made with its path.
  void setGlobal(ScriptVariables& vars, const std::string& path, const char* value) {
    ScriptVariable* root = vars.root(VAR_GLOBALS);
    ASSERT_NE(nullptr, root);
    // The path is created first so that the lookup after it finds a variable to write to.
    ASSERT_TRUE(ScriptVariable::createPath(root, path.c_str()));
    ScriptVariable::findByPath(root, path.c_str())->setString(value);
  }

  Particle* realParticle(const char* name) {
    Particle* p = particleResource.createParticle(&scene2, name, false);
    // Listing the particle makes it findable by name and hands it to the destructor for deletion.
    if (p) scene2.realParticles.push_back(p);
    return p;
  }

  RecordingEffects effects;
  ScriptVariables* savedVariables = nullptr;
  EventScene scene2;
  TimeFrame frame;
  LogCapture log;
  ParticleResource particleResource{"sparks"};
  std::vector<std::unique_ptr<Model>> placedModels;
};

// With no variables at all the name falls back to material "default" and category "male"; the
// letter after the bracket tells the kind of step.
TEST_F(AnimationEventTest, FootstepWithoutVariablesIsDefaultMaleAndNoParticle) {
  Model& m = visibleAt("walker");
  EXPECT_TRUE(event(m, "footstep=left"));
  EXPECT_EQ(std::vector<std::string>{"fs_default(male)l_## at (1, 2, 3)"}, effects.sounds);
  EXPECT_TRUE(effects.particles.empty());
}

TEST_F(AnimationEventTest, FootstepTypesGiveTheirSuffixes) {
  Model& m = visibleAt("walker");
  for (const char* text : {"footstep=left", "footstep=right", "footstep=turn"}) {
    EXPECT_TRUE(event(m, text)) << text;
  }
  EXPECT_EQ((std::vector<std::string>{"fs_default(male)l_## at (1, 2, 3)",
                                      "fs_default(male)r_## at (1, 2, 3)",
                                      "fs_default(male)t_## at (1, 2, 3)"}),
            effects.sounds);
}

TEST_F(AnimationEventTest, FootstepTakesMaterialAndCategoryFromTheVariables) {
  ScriptVariables vars;
  ASSERT_TRUE(vars.loadDefaults());
  g_scriptVariables = &vars;
  Model& m = visibleAt("walker");
  // The built-in globals remap "default" to "default" and name no category.
  EXPECT_TRUE(event(m, "footstep=right"));
  // The remap applies to every model on that material, whereas the category below is looked up by
  // instance name. That is why "other" gets gravel but stays male.
  setGlobal(vars, "sounds.footstep-repository.physics-material-remap.default", "gravel");
  setGlobal(vars, "sounds.footstep-repository.object-category.walker", "heavy");
  EXPECT_TRUE(event(m, "footstep=right"));
  // A category for another instance is not this model's.
  Model& other = visibleAt("other");
  EXPECT_TRUE(event(other, "footstep=left"));
  EXPECT_EQ((std::vector<std::string>{"fs_default(male)r_## at (1, 2, 3)",
                                      "fs_gravel(heavy)r_## at (1, 2, 3)",
                                      "fs_gravel(male)l_## at (1, 2, 3)"}),
            effects.sounds);
}

TEST_F(AnimationEventTest, FootstepParticlePlaysOnlyNearTheMainCharacter) {
  ScriptVariables vars;
  ASSERT_TRUE(vars.loadDefaults());
  g_scriptVariables = &vars;
  Model& m = visibleAt("walker");
  // The main character starts at the origin, about 3.7 units from the walker. The missing particle
  // in the first check is therefore due to the variables, not to the distance.
  Model* main = placed("hero");
  scene2.leader = main;

  // The built-in globals name no footstep particle.
  EXPECT_TRUE(event(m, "footstep=left"));
  EXPECT_TRUE(effects.particles.empty());

  setGlobal(vars, "sounds.footstep-repository.particle.default", "dust_puff");
  const struct {
    float x;  // of the main character; the model stands at (1, 2, 3)
    bool particle;
  } cases[] = {{1.0f, true}, {30.9f, true}, {31.0f, false}, {-40.0f, false}};
  for (const auto& c : cases) {
    Matrix34 at(1.0f);
    // Only x differs from the walker's position, so the distance is |x - 1|: 0, 29.9, 30 and 41.
    // The default limit is 30 and exclusive, as 30 itself gives no particle.
    at.t = Vector3(c.x, 2.0f, 3.0f);
    main->setWorldTransform(at);
    effects.sounds.clear();
    effects.particles.clear();
    EXPECT_TRUE(event(m, "footstep=left"));
    // The distance holds back only the particle; the sound plays in all cases.
    EXPECT_EQ(1u, effects.sounds.size()) << c.x;
    EXPECT_EQ(c.particle ? std::vector<std::string>{"dust_puff at (1, 2, 3)"}
                         : std::vector<std::string>{},
              effects.particles)
        << c.x;
  }

  // Without a main character the distance is unbounded: no particle.
  scene2.leader = nullptr;
  effects.particles.clear();
  EXPECT_TRUE(event(m, "footstep=left"));
  EXPECT_TRUE(effects.particles.empty());
}

TEST_F(AnimationEventTest, FootstepParticleDistanceFollowsTheSetting) {
  ScriptVariables vars;
  ASSERT_TRUE(vars.loadDefaults());
  g_scriptVariables = &vars;
  setGlobal(vars, "sounds.footstep-repository.particle.default", "dust_puff");
  Model& m = visibleAt("walker");
  Model* main = placed("hero");
  scene2.leader = main;
  Matrix34 at(1.0f);
  at.t = Vector3(6.0f, 2.0f, 3.0f);  // 5 units away
  main->setWorldTransform(at);
  // The distance equals the limit and is refused. The single particle expected at the end comes
  // from the second event, with the limit at 5.5.
  modelSettings().maxFootstepsParticlesDistance = 5.0f;
  EXPECT_TRUE(event(m, "footstep=left"));
  modelSettings().maxFootstepsParticlesDistance = 5.5f;
  EXPECT_TRUE(event(m, "footstep=left"));
  EXPECT_EQ(std::vector<std::string>{"dust_puff at (1, 2, 3)"}, effects.particles);
}

TEST_F(AnimationEventTest, FootstepNeedsAVisibleModelOrTheMainCharacter) {
  Model& m = visibleAt("walker");
  // Level of detail is still 0 here, so visibility alone decides, and it decides the leaving call
  // as well.
  m.flags &= ~Model::kVisible;
  EXPECT_FALSE(event(m, "footstep=left"));
  EXPECT_FALSE(event(m, "footstep=left", true));
  EXPECT_TRUE(effects.sounds.empty());

  // The main character's footsteps are heard even when its model is not visible.
  m.flags |= Model::kMainCharacter;
  EXPECT_TRUE(event(m, "footstep=left"));
  EXPECT_EQ(1u, effects.sounds.size());

  // Without elements only this gate applies.
  Model* bare = placed("bare", {});
  ASSERT_TRUE(bare->elements.empty());
  EXPECT_FALSE(event(*bare, "footstep=left"));
  bare->flags |= Model::kVisible;
  EXPECT_TRUE(event(*bare, "footstep=left"));
  // One sound from the walker and one from the bare model; the refused events added none.
  EXPECT_EQ(2u, effects.sounds.size());
}

TEST_F(AnimationEventTest, InvalidFootstepTypeIsLoggedAndRefused) {
  Model& m = visibleAt("walker");
  EXPECT_FALSE(event(m, "footstep=jump"));
  EXPECT_TRUE(log.has("Invalid animation footstep type [jump]"));
  // Without "=" the argument is empty, which is no valid footstep type either.
  EXPECT_FALSE(event(m, "footstep"));
  EXPECT_TRUE(log.has("Invalid animation footstep type []"));
  // Leaving calls do not look at the type.
  EXPECT_TRUE(event(m, "footstep=jump", true));
  EXPECT_TRUE(effects.sounds.empty());
}

// The gates by the first element's level of detail, with the default
// settings (particles and sounds only at level 0, footsteps also at 1).
TEST_F(AnimationEventTest, DetailGatesFollowTheFirstElementsLevel) {
  // The sound gate closes at levels 1 and 2 only, so level 3 passes. Sounds and footsteps are
  // gated on leaving as well, but a leaving particle event passes at level 1, so that a particle
  // started at full detail can still be paused. Actions and sound releases ignore the level.
  const struct {
    const char* text;
    int32_t lod;
    bool leaving;
    bool taken;
  } cases[] = {
      {"sound=door", 0, false, true},     {"sound=door", 1, false, false},
      {"sound=door", 2, false, false},    {"sound=door", 1, true, false},
      {"sound=door", 3, false, true},     {"footstep=left", 1, false, true},
      {"footstep=left", 2, false, false}, {"footstep=left", 2, true, false},
      {"particle=A", 1, false, false},    {"particle=A", 2, false, false},
      {"particle=A", 1, true, true},      {"action=x", 2, false, true},
      {"release_sounds", 2, false, true},
  };
  Model& m = visibleAt("walker");
  for (const auto& c : cases) {
    m.elements[0]->currentLod = c.lod;
    // No particle "walker.A" exists, so a taken particle event only means that the gate let it
    // through.
    EXPECT_EQ(c.taken, event(m, c.text, c.leaving)) << c.text << " lod " << c.lod;
  }
}

TEST_F(AnimationEventTest, EnabledSettingsLetEventsThroughAtLowerDetail) {
  Model& m = visibleAt("walker", 1);
  EXPECT_FALSE(event(m, "sound=door"));
  EXPECT_TRUE(effects.sounds.empty());
  // Each level has its own switch: opening level 1 leaves level 2 closed until its own setting is
  // turned on.
  modelSettings().enableLod1Sounds = true;
  EXPECT_TRUE(event(m, "sound=door"));
  m.elements[0]->currentLod = 2;
  EXPECT_FALSE(event(m, "sound=door"));
  modelSettings().enableLod2Sounds = true;
  EXPECT_TRUE(event(m, "sound=door"));
  EXPECT_EQ(2u, effects.sounds.size());

  // Footsteps pass at level 1 by default, so here the setting is turned off to see the gate close.
  modelSettings().enableLod1Footsteps = false;
  m.elements[0]->currentLod = 1;
  EXPECT_FALSE(event(m, "footstep=left"));
  modelSettings().enableLod2Particles = true;
  m.elements[0]->currentLod = 2;
  EXPECT_TRUE(event(m, "particle=A"));
}

TEST_F(AnimationEventTest, SoundPlaysAtTheModelThroughTheAnimationOrUntagged) {
  Model& m = visibleAt("walker");
  RecordingInstance instance;
  // Given an animation instance, the sound goes to it and the world effects hear nothing; without
  // one it goes to the world effects, untagged.
  EXPECT_TRUE(event(m, "sound=door_creak", false, &instance));
  EXPECT_EQ(std::vector<std::string>{"play door_creak at (1, 2, 3)"}, instance.calls);
  EXPECT_TRUE(effects.sounds.empty());

  // No "=": the code alone with an empty argument.
  EXPECT_TRUE(event(m, "sound"));
  EXPECT_TRUE(event(m, "sound=bell"));
  EXPECT_EQ((std::vector<std::string>{" at (1, 2, 3)", "bell at (1, 2, 3)"}), effects.sounds);

  // The leaving call plays nothing.
  EXPECT_TRUE(event(m, "sound=bell", true, &instance));
  // The count is unchanged: the leaving call is taken but adds no sound on either path.
  EXPECT_EQ(1u, instance.calls.size());
  EXPECT_EQ(2u, effects.sounds.size());
}

TEST_F(AnimationEventTest, ReleaseSoundsAsksTheAnimationOnEnteringOnly) {
  Model& m = visibleAt("walker");
  RecordingInstance instance;
  // Taken without stopping anything, since the release belongs to the entering call.
  EXPECT_TRUE(event(m, "release_sounds", true, &instance));
  EXPECT_TRUE(instance.calls.empty());
  EXPECT_TRUE(event(m, "release_sounds", false, &instance));
  EXPECT_EQ(std::vector<std::string>{"stop"}, instance.calls);
  // With no animation there is nothing to stop, yet the event still counts as taken.
  EXPECT_TRUE(event(m, "release_sounds"));
}

TEST_F(AnimationEventTest, ActionWithoutControllerQueuesTheScriptCallback) {
  Model& m = visibleAt("walker");
  EXPECT_TRUE(event(m, "action=open_door"));
  // Taken as well, but only entering queues a callback, so the two calls leave one event. Its text
  // carries the instance name and the argument in quotes.
  EXPECT_TRUE(event(m, "action=open_door", true));
  EXPECT_EQ(std::vector<std::string>{"Animation callback: "
                                     "callback_animation_enter('walker', 'open_door'); "
                                     "delay 0.000000"},
            effects.events);
}

TEST_F(AnimationEventTest, ActionGoesToTheControllerFirst) {
  Model& m = visibleAt("walker");
  ASSERT_TRUE(m.createController(ModelControllerType_CHARACTER));
  // The cast holds because the fixture's factory makes nothing but OfferController.
  auto& controller = static_cast<OfferController&>(*m.controller());
  EXPECT_TRUE(event(m, "action=wave"));
  EXPECT_TRUE(effects.events.empty());

  controller.accepts = false;
  EXPECT_TRUE(event(m, "action=sit"));
  // The controller was asked both times; only the refused "sit" went on to the scripts.
  EXPECT_EQ((std::vector<std::string>{"wave", "sit"}), controller.offers);
  ASSERT_EQ(1u, effects.events.size());
  EXPECT_NE(std::string::npos, effects.events[0].find("('walker', 'sit')"));
}

TEST_F(AnimationEventTest, InvalidCodesAreReportedOnBothCalls) {
  // A "=" at the very start separates nothing, so the whole text becomes the code and the argument
  // is empty. Codes must match exactly: a capital letter or a trailing space makes them unknown.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"=x", "Invalid animation event code [=x] with arg []"},
      {"=x=y", "Invalid animation event code [=x=y] with arg []"},
      {"jump=high", "Invalid animation event code [jump] with arg [high]"},
      {"Sound=bell", "Invalid animation event code [Sound] with arg [bell]"},
      {"sound =bell", "Invalid animation event code [sound ] with arg [bell]"},
      {"", "Invalid animation event code [] with arg []"},
  };
  Model& m = visibleAt("walker");
  for (const auto& c : cases) {
    log.clear();
    EXPECT_FALSE(event(m, c.text)) << c.text;
    EXPECT_FALSE(event(m, c.text, true)) << c.text;
    // Two messages, one from entering and one from leaving. An unknown code is checked on both
    // calls, unlike a footstep type, which is checked on entering only.
    EXPECT_EQ(2, log.count(c.message)) << c.text;
  }
  // A null name and a null text are refused as well and must not be read.
  EXPECT_FALSE(m.handleAnimationEvent(nullptr, nullptr, nullptr, frame, false));
  EXPECT_TRUE(effects.sounds.empty());
}

TEST_F(AnimationEventTest, LongTextsAreCutTo127Characters) {
  Model& m = visibleAt("walker");
  // The cut falls inside the argument.
  const std::string text = "sound=" + std::string(200, 'a');
  EXPECT_TRUE(event(m, text.c_str()));
  ASSERT_EQ(1u, effects.sounds.size());
  // "sound=" takes 6 of the 127 characters, which leaves 121 for the argument.
  EXPECT_EQ(std::string(121, 'a') + " at (1, 2, 3)", effects.sounds[0]);

  // An "=" beyond the cut splits nothing.
  const std::string late = std::string(130, 'c') + "=x";
  log.clear();
  // The "=" stands at index 130, beyond the cut, so the first 127 characters are all code.
  EXPECT_FALSE(event(m, late.c_str()));
  EXPECT_TRUE(log.has("Invalid animation event code [" + std::string(127, 'c') + "] with arg []"));
}

// Event texts come from animation data: any bytes, any length.
TEST_F(AnimationEventTest, ArbitraryTextsAreHandledWithinBounds) {
  Model& m = visibleAt("walker");
  RecordingInstance instance;
  const char* pieces[] = {"sound", "footstep", "particle", "action", "release_sounds",
                          "=", "left", "==", "\xff", "%s%n", " "};
  uint32_t state = 12345u;
  const auto next = [&state]() {
    // A small generator with a fixed start value; the unsigned state wraps around by design. The
    // shift drops the low bits, which vary least in a generator of this kind.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Up to 11 parts of as many as 79 characters, so a text may reach 869 and go well beyond the
    // cut.
    const uint32_t parts = next() % 12;
    for (uint32_t i = 0; i < parts; ++i) {
      if (next() % 3 == 0) {
        // The byte runs from 1 to 255 and never 0, because a zero would end the text early at
        // c_str().
        text.append(size_t(next() % 80), char(1 + next() % 255));
      } else {
        text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
      }
    }
    event(m, text.c_str(), next() % 2 == 0, next() % 2 ? &instance : nullptr);
  }
  // A name is at most 127 characters long and " at (1, 2, 3)" adds 13, so the bound of 16 leaves a
  // little room. A longer record would mean the cut was missed.
  for (const std::string& sound : effects.sounds) EXPECT_LE(sound.size(), 127u + 16u);
}

TEST_F(AnimationEventTest, ParticleEventStartsAndPausesTheModelsParticle) {
  Model& m = visibleAt("N");
  Particle* particle = realParticle("N.A");
  ASSERT_NE(nullptr, particle);
  // Paused and with the pending flag cleared, so that both changes seen below must come from the
  // event.
  particle->setPaused(true, true);
  particle->flags &= ~Particle::kSoundPending;
  log.clear();

  // The particle is found as instance name, dot and argument: "N" and "A" give "N.A". The log adds
  // the name of its resource in brackets.
  EXPECT_TRUE(event(m, "particle=A"));
  EXPECT_FALSE(particle->isPaused());
  // The layers began a new cycle, so the start sound is due again.
  EXPECT_TRUE(particle->flags & Particle::kSoundPending);
  EXPECT_TRUE(log.has("Play particle [N.A] (sparks)"));

  // Leaving pauses the particle rather than deleting it, so the next entering call can start it
  // again.
  EXPECT_TRUE(event(m, "particle=A", true));
  EXPECT_TRUE(particle->isPaused());
  EXPECT_TRUE(log.has("Pause particle [N.A] (sparks)"));
}

TEST_F(AnimationEventTest, MissingParticleIsLoggedAndTheEventStillTaken) {
  Model& m = visibleAt("N");
  // A missing particle is reported, but the event still counts as taken.
  EXPECT_TRUE(event(m, "particle=B"));
  EXPECT_TRUE(log.has("Can't play object [N] animation event: particle [N.B] NOT found."));

  // An object of that name that is not a particle is left alone.
  scene2.makeObjects = true;
  ASSERT_NE(nullptr, scene2.createParticle("sparks", "N.C", Vector3(1.0f, 1.0f, 1.0f),
                                           Matrix34(1.0f), true));
  log.clear();
  EXPECT_TRUE(event(m, "particle=C"));
  // The name was found, so there is no "NOT found" message, and nothing was started, so there is
  // no "Play" message either.
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(AnimationEventTest, ParticleNameIsCutTo127Characters) {
  const std::string instance(100, 'n');
  Model& m = visibleAt(instance.c_str());
  // The instance name takes 100 characters and the dot one, so 26 of the 40 argument characters
  // fit into 127.
  EXPECT_TRUE(event(m, ("particle=" + std::string(40, 'p')).c_str()));
  EXPECT_TRUE(log.has("Can't play object [" + instance + "] animation event: particle [" +
                      instance + "." + std::string(26, 'p') + "] NOT found."));
}

TEST_F(AnimationEventTest, MainCharacterDistanceOfTheScene) {
  // With no main character the distance is the largest float, so no finite limit below it can be
  // met. The footstep particles rely on this.
  EXPECT_EQ(FLT_MAX, scene2.mainCharacterDistance(Vector3(0.0f, 0.0f, 0.0f)));
  Model* main = placed("hero");
  scene2.leader = main;
  Matrix34 at(1.0f);
  at.t = Vector3(3.0f, 0.0f, 4.0f);
  main->setWorldTransform(at);
  // The offsets 3 and 4 give sqrt(9 + 16) = 5.
  EXPECT_FLOAT_EQ(5.0f, scene2.mainCharacterDistance(Vector3(0.0f, 0.0f, 0.0f)));
  EXPECT_FLOAT_EQ(0.0f, scene2.mainCharacterDistance(Vector3(3.0f, 0.0f, 4.0f)));
}

}  // namespace

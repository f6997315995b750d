// The particle object: both kinds of construction, the switches with their
// log lines, placement and its move threshold, push and pop with the
// details gate, the per-frame visibility and render preparation, the start
// sound, the one-shot finish and the pre-simulation rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "core/config_store.h"
#include "tests/objects/particle_fixture.h"
#include "tests/support/test_support.h"

namespace {

TEST_F(ParticleObjectTest, SceneParticleIsRegisteredOwnedAndPlaced) {
  ParticleResource& fx = resource("fx", 2);
  Particle& p = sceneParticle(fx, "spark");
  EXPECT_FALSE(p.handle().isNull());
  EXPECT_EQ(sceneObject->handle(), p.ownerHandle());
  EXPECT_STREQ("spark", p.instanceName());
  EXPECT_STREQ(fx.name(), p.resourceName());
  EXPECT_EQ(GameObjectType_PARTICLE, p.objectType());
  EXPECT_EQ(2, p.layerCount());
  EXPECT_EQ(0, p.visibilityIndex);
  EXPECT_EQ(std::vector<std::string>{"add spark"}, scene.calls);
  EXPECT_EQ(&scene, p.scene());
  EXPECT_EQ(&camera, p.sceneCamera());
  const uint32_t set = Particle::kShown | Particle::kLinkVisible | Particle::kSoundPending |
                       Particle::kRegistryUpdate | Particle::kBoundsDirty |
                       Particle::kLightingRefresh;
  EXPECT_EQ(set, p.flags & set);
  EXPECT_EQ(0u, p.flags & (Particle::kPushed | Particle::kInterface | Particle::kPaused));
  EXPECT_FLOAT_EQ(1.0f, p.density());
  EXPECT_EQ(0, p.distanceKey);
  EXPECT_FLOAT_EQ(-10.0f, p.worldTransform().t.z);
  EXPECT_FLOAT_EQ(10.0f, p.inverseWorldTransform().t.z);
}

TEST_F(ParticleObjectTest, InterfaceParticleKeepsHandleZeroAndHasNoOwner) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = interfaceParticle(fx, "item");
  EXPECT_TRUE(p.handle().isNull());
  EXPECT_EQ(ObjectHandle(0xFFFFFFFFu), p.ownerHandle());
  EXPECT_TRUE(p.isInterfaceParticle());
  EXPECT_EQ(nullptr, p.scene());
  EXPECT_EQ(nullptr, p.sceneCamera());
  EXPECT_EQ(-1, p.visibilityIndex);
  EXPECT_TRUE(scene.calls.empty());
  EXPECT_TRUE(p.layerInVisibleArea(0));
  EXPECT_EQ(1, p.layerCount());
  EXPECT_EQ(0, repository.repository.requestedIndex());
}

TEST_F(ParticleObjectTest, UnnamedSceneParticleIsNamedByItsAddress) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, nullptr);
  const std::string name = p.instanceName();
  const std::string prefix = "auto_particle_";
  ASSERT_EQ(prefix.size() + 8, name.size()) << name;
  EXPECT_EQ(prefix, name.substr(0, prefix.size()));
  EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789ABCDEF", prefix.size()))
      << name;
  char expected[64];
  std::snprintf(expected, sizeof expected, "auto_particle_%08X",
                unsigned(uint32_t(reinterpret_cast<uintptr_t>(&p))));
  EXPECT_STREQ(expected, p.instanceName());
}

TEST_F(ParticleObjectTest, ShowingAndHidingLogOnlyChangesAndPopAndPushAgain) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "spark");
  ASSERT_TRUE(p.push());
  LogCapture log;
  EXPECT_TRUE(p.setShown(true, false));
  EXPECT_TRUE(log.messages().empty());

  EXPECT_TRUE(p.setShown(false, false));
  EXPECT_FALSE(p.isShown());
  EXPECT_FALSE(p.pushed());
  EXPECT_EQ(0, fx.instanceCount());
  EXPECT_FALSE(p.setShown(false, false));
  EXPECT_TRUE(p.setShown(true, false));
  EXPECT_TRUE(p.pushed());
  EXPECT_EQ(1, fx.instanceCount());
  EXPECT_EQ(std::vector<std::string>({"Hide particle [spark] (fx)", "Show particle [spark] (fx)"}),
            log.texts());
  EXPECT_EQ(LOG_INFO, log.messages()[0].level);

  log.clear();
  EXPECT_TRUE(p.setShown(false, true));
  EXPECT_FALSE(p.pushed());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ParticleObjectTest, PauseStopsEmissionWhileParticlesInFlightMove) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "spark");
  ASSERT_TRUE(p.push());
  runFrames(p, 0.1, 5);
  const int32_t emitted = pointCount(p);
  ASSERT_GT(emitted, 0);

  LogCapture log;
  EXPECT_TRUE(p.setPaused(true, false));
  EXPECT_TRUE(p.setPaused(true, false));
  const float before = p.layers[0]->points[0].worldPosition.x;
  runFrames(p, 0.1, 5);
  EXPECT_EQ(emitted, pointCount(p));
  EXPECT_GT(p.layers[0]->points[0].worldPosition.x, before + 0.4f);

  EXPECT_TRUE(p.setPaused(false, false));
  runFrames(p, 0.1, 5);
  EXPECT_GT(pointCount(p), emitted);
  EXPECT_EQ(std::vector<std::string>({"Pause particle [spark] (fx)", "Play particle [spark] (fx)"}),
            log.texts());
}

TEST_F(ParticleObjectTest, OnlyAMoveOfMoreThanATenthIsAMove) {
  struct Case {
    int axis;
    float distance;
    bool moved;
  };
  const Case cases[] = {{0, 0.1f, false},    {1, 0.1f, false},    {2, 0.1f, false},
                        {0, 0.1001f, true},  {1, 0.1001f, true},  {2, -0.1001f, true},
                        {0, -0.1f, false}};
  ParticleResource& fx = resource("fx", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.axis) + " " + std::to_string(c.distance));
    at.t = Vector3(0.0f, 0.0f, 0.0f);
    Particle& p = sceneParticle(fx, nullptr);
    const uint32_t moveFlags =
        Particle::kRegistryUpdate | Particle::kBoundsDirty | Particle::kLightingRefresh;
    p.flags &= ~moveFlags;
    Matrix34 m(1.0f);
    (&m.t.x)[c.axis] = c.distance;
    EXPECT_TRUE(p.setWorldTransform(m));
    EXPECT_EQ(c.moved ? moveFlags : 0u, p.flags & moveFlags);
    const Vector3& registry = p.placement.registryPosition;
    EXPECT_FLOAT_EQ(c.moved ? c.distance : 0.0f, (&registry.x)[c.axis]);
    // The transform is taken either way.
    EXPECT_FLOAT_EQ(c.distance, (&p.worldTransform().t.x)[c.axis]);
    EXPECT_FLOAT_EQ(-c.distance, (&p.inverseWorldTransform().t.x)[c.axis]);
  }
}

TEST_F(ParticleObjectTest, TooFewDetailsHideTheParticleAndThePushSucceeds) {
  struct Case {
    int32_t profileDetails;
    int32_t layerDetails;
    bool startsShown;
    bool disabled;
  };
  const Case cases[] = {{2, 3, true, true}, {0, 1, false, true}, {2, 2, true, false},
                        {1, 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.profileDetails) + " " + std::to_string(c.layerDetails));
    ParticleResource& fx = resource("fx", 2);
    effect(fx).layer(1).minimumDetails = c.layerDetails;
    video.profile().details = c.profileDetails;
    Particle& p = sceneParticle(fx, "spark");
    if (!c.startsShown) p.flags &= ~Particle::kShown;
    LogCapture log;
    EXPECT_TRUE(p.push());
    EXPECT_EQ(!c.disabled, p.pushed());
    EXPECT_EQ(c.disabled ? 0 : 1, fx.instanceCount());
    EXPECT_EQ(c.startsShown && !c.disabled, p.isShown());
    EXPECT_EQ(c.disabled, log.has("Disable particle [spark] (class [fx]): current graphics "
                                  "details too low"));
    if (p.pushed()) p.pop(true);
    p.release();
  }
}

TEST_F(ParticleObjectTest, PushAndPopRefuseTheWrongState) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "spark");
  LogCapture log;
  EXPECT_FALSE(p.pop(false));
  ASSERT_TRUE(p.push());
  EXPECT_FALSE(p.push());
  EXPECT_EQ(1, fx.instanceCount());
  EXPECT_TRUE(p.pop(false));
  EXPECT_EQ(0, fx.instanceCount());
  EXPECT_EQ(std::vector<std::string>(
                {"Can't pop particle [spark]: push first", "Can't push particle [spark] twice"}),
            log.texts());
}

TEST_F(ParticleObjectTest, PushRefusesLayersThatNoLongerMatchTheEffect) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "spark");
  effect(fx).layers.push_back(std::make_unique<ParticleLayerData>());
  fillEmittingLayer(effect(fx).layer(1), "extra", 1.0, 1.0, 0.0);
  LogCapture log;
  EXPECT_FALSE(p.push());
  EXPECT_TRUE(log.has("Can't push particle [spark]: particle layers is changed from [1] to [2]"));
  // A refused push leaves nothing listed.
  EXPECT_FALSE(p.pushed());
  EXPECT_EQ(0, fx.instanceCount());
}

TEST_F(ParticleObjectTest, RenameRefusesANameTheSceneHolds) {
  ParticleResource& fx = resource("fx", 1);
  Particle& a = sceneParticle(fx, "a");
  sceneParticle(fx, "b");
  LogCapture log;
  EXPECT_TRUE(a.rename("a"));
  EXPECT_FALSE(a.rename("b"));
  EXPECT_STREQ("a", a.instanceName());
  EXPECT_EQ(std::vector<std::string>{"Particle with name [b] already exist in this scene"},
            log.texts());
  const std::string longName(200, 'n');
  EXPECT_TRUE(a.rename(longName.c_str()));
  EXPECT_EQ(longName.substr(0, 127), a.instanceName());
}

TEST_F(ParticleObjectTest, TeleportGoesToAWaypointMovedAlongItsFirstAxis) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "spark");
  Matrix34 waypoint(1.0f);
  waypoint.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
  waypoint.axes.row[2] = Vector3(1.0f, 0.0f, 0.0f);
  waypoint.t = Vector3(5.0f, 1.0f, 2.0f);
  effects.waypoints["door"] = waypoint;
  LogCapture log;
  EXPECT_FALSE(p.teleport("", 0.0f));
  EXPECT_FALSE(p.teleport(nullptr, 0.0f));
  EXPECT_FALSE(p.teleport("gate", 0.0f));
  ASSERT_EQ(3u, log.messages().size());
  EXPECT_EQ("Fail teleport particle to empty destination: [spark]->NULL", log.texts()[0]);
  EXPECT_EQ(LOG_KIND_SCRIPT, log.messages()[0].kind);
  EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
  EXPECT_EQ("Required waypoint with name [gate] to execute TELEPORT for particle object [spark]",
            log.texts()[2]);
  EXPECT_FLOAT_EQ(-10.0f, p.worldTransform().t.z);

  EXPECT_TRUE(p.teleport("door", 2.0f));
  const Matrix34& m = p.worldTransform();
  EXPECT_FLOAT_EQ(5.0f, m.t.x);
  EXPECT_FLOAT_EQ(1.0f, m.t.y);
  EXPECT_FLOAT_EQ(0.0f, m.t.z);
  EXPECT_FLOAT_EQ(-1.0f, m.axes.row[0].z);
  EXPECT_TRUE(p.flags & Particle::kRegistryUpdate);
}

TEST_F(ParticleObjectTest, PlacingIntoARegistryThatRefusesIsReported) {
  ParticleResource& fx = resource("fx", 1);
  scene.refuseAdd = true;
  LogCapture log;
  Particle& p = sceneParticle(fx, "spark");
  EXPECT_EQ(-1, p.visibilityIndex);
  EXPECT_TRUE(log.has("Particle [spark] is not registered in PVS system"));
  EXPECT_TRUE(p.layerInVisibleArea(0));
}

TEST_F(ParticleObjectTest, PlacingAgainReplacesTheRegistryEntry) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "spark");
  p.placeAt(at, false);
  EXPECT_EQ(std::vector<std::string>({"add spark", "remove spark", "add spark"}), scene.calls);
  EXPECT_EQ(1, p.visibilityIndex);
  EXPECT_EQ(std::set<int32_t>{1}, scene.entries);
}

TEST_F(ParticleObjectTest, ReleaseLeavesTheRegistryPopsAndFreesTheLayers) {
  ParticleResource& fx = resource("fx", 2);
  Particle& p = sceneParticle(fx, "spark");
  ASSERT_TRUE(p.push());
  runFrames(p, 0.1, 3);
  EXPECT_TRUE(p.release());
  EXPECT_EQ(0, p.layerCount());
  EXPECT_FALSE(p.pushed());
  EXPECT_EQ(0, fx.instanceCount());
  EXPECT_EQ(-1, p.visibilityIndex);
  EXPECT_TRUE(scene.entries.empty());
  // A second release has nothing left to do.
  LogCapture log;
  EXPECT_TRUE(p.release());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ParticleObjectTest, MovedParticleAsksTheRegistryAgainOnce) {
  // Without particles the bounds never grow: only the move asks again.
  ParticleResource& fx = resource("fx", 1, "", 0.0);
  Particle& p = sceneParticle(fx, "spark");
  ASSERT_TRUE(p.push());
  runFrame(p, 0.05);
  EXPECT_EQ(std::vector<std::string>({"add spark", "area 0 0"}), scene.calls);
  EXPECT_FALSE(p.flags & Particle::kRegistryUpdate);
  runFrame(p, 0.05);
  EXPECT_EQ(2u, scene.calls.size());
  Matrix34 moved = at;
  moved.t.x += 1.0f;
  p.setWorldTransform(moved);
  runFrame(p, 0.05);
  EXPECT_EQ("area 0 0", scene.calls.back());
  EXPECT_EQ(3u, scene.calls.size());
}

TEST_F(ParticleObjectTest, VisibilityNeedsCameraScreenAndArea) {
  ParticleResource& fx = resource("fx", 2);
  Particle& p = sceneParticle(fx, "spark");
  ASSERT_TRUE(p.push());
  runFrames(p, 0.1, 3);
  ASSERT_GT(pointCount(p), 0);
  EXPECT_TRUE(p.testVisibility());
  EXPECT_TRUE(p.flags & Particle::kInArea);
  EXPECT_EQ(0, p.distanceKey);

  // One layer outside the visible areas still leaves the particle in view.
  scene.hiddenLayers = {{0, 0}};
  EXPECT_TRUE(p.testVisibility());
  scene.hiddenLayers = {{0, 0}, {0, 1}};
  EXPECT_FALSE(p.testVisibility());
  EXPECT_FALSE(p.flags & (Particle::kInArea | Particle::kInView));
  scene.hiddenLayers.clear();

  effects.freeCamera = true;
  EXPECT_TRUE(p.testVisibility());
  EXPECT_EQ(int32_t(1e8 - 10.0 * 10000.0), p.distanceKey);
  effects.hidden = {"spark"};
  EXPECT_FALSE(p.testVisibility());
  EXPECT_FALSE(p.flags & (Particle::kInArea | Particle::kInView));
  effects.hidden.clear();

  scene.camera = nullptr;
  EXPECT_FALSE(p.testVisibility());
  scene.camera = &camera;
  p.setShown(false, true);
  EXPECT_FALSE(p.testVisibility());
}

TEST_F(ParticleObjectTest, LinkedParticleFollowsItsTarget) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "spark");
  ASSERT_TRUE(p.push());
  auto* target = new TestObject(GameObjectType_MODEL, "crate", "crate_1");
  target->hasPositions = true;
  target->displayed = true;
  target->world.t = Vector3(3.0f, 0.0f, -5.0f);
  Matrix34 local(1.0f);
  local.t = Vector3(0.0f, 1.0f, 0.0f);
  p.link().set(target, local, nullptr);
  runFrame(p, 0.05);
  EXPECT_TRUE(p.linkVisible());
  EXPECT_FLOAT_EQ(3.0f, p.worldTransform().t.x);
  EXPECT_FLOAT_EQ(1.0f, p.worldTransform().t.y);
  EXPECT_FLOAT_EQ(-5.0f, p.worldTransform().t.z);

  // A target that is not shown hides the particle's link.
  target->displayed = false;
  runFrame(p, 0.05);
  EXPECT_FALSE(p.linkVisible());
  EXPECT_FALSE(p.testVisibility());
}

TEST_F(ParticleObjectTest, StartSoundPlaysAtTheFirstEmissionInAnArea) {
  ParticleResource& fx = resource("fx", 1, "crackle");
  Particle& p = sceneParticle(fx, "spark");
  ASSERT_TRUE(p.push());
  runFrames(p, 0.05, 10);
  ASSERT_EQ(1u, effects.sounds.size());
  EXPECT_EQ("crackle", effects.sounds[0].name);
  EXPECT_FLOAT_EQ(-10.0f, effects.sounds[0].position.z);
  EXPECT_EQ(0u, effects.sounds[0].tag);
  EXPECT_FLOAT_EQ(-1.0f, effects.sounds[0].volume);
  EXPECT_FALSE(p.flags & Particle::kSoundPending);

  // A reset makes it due again.
  p.resetLayers(frameAt(10.0));
  EXPECT_TRUE(p.flags & Particle::kSoundPending);
  runFrames(p, 0.05, 10);
  EXPECT_EQ(2u, effects.sounds.size());

  // An interface particle plays it as a global sound.
  Particle& item = interfaceParticle(fx, "item");
  ASSERT_TRUE(item.push());
  runFrames(item, 0.05, 10);
  ASSERT_EQ(3u, effects.sounds.size());
  EXPECT_FLOAT_EQ(Particle::kInterfaceSoundVolume, effects.sounds[2].volume);

  // Without an area nothing plays.
  p.resetLayers(frameAt(10.0));
  scene.hiddenLayers = {{0, 0}};
  runFrames(p, 0.05, 10);
  EXPECT_EQ(3u, effects.sounds.size());
}

TEST_F(ParticleObjectTest, OneShotFinishesOnlyAfterItHadParticles) {
  struct Case {
    double perCycle;
    bool finished;
  };
  const Case cases[] = {{0.0, false}, {5.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perCycle);
    ParticleResource& fx = resource("fx", 1, "", c.perCycle, 0.5, 0.0);
    effect(fx).layer(0).emitter.loop = 0;
    Particle& p = sceneParticle(fx, nullptr);
    p.flags |= Particle::kOneShot;
    ASSERT_TRUE(p.push());
    bool hadParticles = false;
    for (int i = 0; i < 40 && !p.finished(); ++i) {
      runFrame(p, 0.05);
      hadParticles = hadParticles || (p.flags & Particle::kHadParticles);
    }
    EXPECT_EQ(c.finished, p.finished());
    EXPECT_EQ(c.finished, hadParticles);
    EXPECT_EQ(0, pointCount(p));
    EXPECT_FALSE(p.flags & Particle::kHadParticles);
  }
}

TEST_F(ParticleObjectTest, PreSimulationStepsFollowTheSimulationRate) {
  struct Case {
    const char* fps;
    size_t steps;  // each step emits at least once: one position per step
  };
  // Rates whose periods add up to the second exactly.
  const Case cases[] = {{"0", 1}, {"1", 1}, {"2", 2}, {"4", 4}};
  ConfigStore config;
  ConfigStore* savedConfig = g_config;
  g_config = &config;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    config.parseText({"[particle]", std::string("bg_particle_simulation_fps = ") + c.fps}, false,
                     false);
    loadParticleSettings();
    ParticleResource& fx = resource("fx", 1, "", 10.0, 100.0, 1.0);
    Particle& p = interfaceParticle(fx, "item");
    ASSERT_TRUE(p.push());
    p.requestRefresh();
    runFrame(p, 0.0);
    EXPECT_FALSE(p.flags & Particle::kPreSimulationRequest);
    std::set<long> positions;
    for (const ParticlePoint& q : p.layers[0]->points) {
      positions.insert(std::lround(q.worldPosition.x * 1000.0f));
    }
    EXPECT_GE(p.layers[0]->points.count(), 9);
    EXPECT_EQ(c.steps, positions.size());
  }
  g_config = savedConfig;
}

TEST_F(ParticleObjectTest, DrawingIntoARecordNeedsAShownPushedParticle) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = interfaceParticle(fx, "item");
  StillFrameDrawRecord record;
  EXPECT_FALSE(p.drawLayers(&record));
  EXPECT_TRUE(p.flags & Particle::kDrawnIntoRecord);
  ASSERT_TRUE(p.push());
  EXPECT_TRUE(p.drawLayers(&record));
  EXPECT_FALSE(p.drawLayer(&record, 1));
  EXPECT_FALSE(p.drawLayer(&record, -1));
}

TEST_F(ParticleObjectTest, ScaleReachesEveryLayer) {
  ParticleResource& fx = resource("fx", 2);
  effect(fx).layer(1).scale = 2.0f;
  Particle& p = sceneParticle(fx, "spark");
  EXPECT_TRUE(p.setScale(Vector3(3.0f, 3.0f, 3.0f)));
  EXPECT_FLOAT_EQ(3.0f, p.layers[0]->layerScale.x);
  EXPECT_FLOAT_EQ(6.0f, p.layers[1]->layerScale.x);
  // A restart keeps the scale.
  p.restart();
  EXPECT_FLOAT_EQ(6.0f, p.layers[1]->layerScale.y);
  EXPECT_FLOAT_EQ(3.0f, p.layers[1]->objectScale.z);
}

}  // namespace

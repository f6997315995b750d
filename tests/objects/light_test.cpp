// The light object: creation from its record, switching, names, relight
// with its volumes and projection, hollywood sub-lights, push and pop with
// the resource's instance list, and the light set by mode and by carrier.
#include <gtest/gtest.h>

#include <string>

#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "objects/intersection_obbox.h"
#include "objects/intersection_sphere.h"
#include "tests/objects/light_fixture.h"

namespace {

// The flag word is compared whole here, so a light from a kStartsOff record must carry kShown and
// no other bit until it is switched on.
TEST_F(LightTest, ARecordThatStartsOffMakesAnInactiveLightThatShowActivates) {
  makeRecord(0).flags |= ZelkLight::kStartsOff;
  Light& light = make("crate_1.lamp");
  EXPECT_STREQ("crate.lamp", light.resourceName());
  EXPECT_STREQ("crate.lamp", light.dataName());
  EXPECT_EQ(Light::kShown, light.flags());
  EXPECT_EQ(GameObjectType_LIGHT, light.objectType());

  // setActive adds two bits, not one: a shown light that turns active is also marked kRelightDue.
  EXPECT_TRUE(light.setActive(true));
  EXPECT_EQ(Light::kShown | Light::kActive | Light::kRelightDue, light.flags());

  // Without the record's flag the light starts switched on.
  makeRecord(0);
  // makeRecord has just cleared the fixture's lights, so the reference `light` above is dead from
  // here on. kRelightDue is masked out because this check is only about the switched-on bits.
  EXPECT_EQ(Light::kShown | Light::kActive, make("other").flags() & ~Light::kRelightDue);
}

TEST_F(LightTest, SwitchingMarksRelightOnlyWhenShownAndActive) {
  makeRecord(0);
  Light& light = make("l");
  struct Case {
    bool shown;
    bool active;
    bool relight;
  };
  // All four combinations run on the same light, so each round starts from the state the previous
  // one left behind.
  for (const Case& c : {Case{true, true, true}, Case{true, false, false},
                        Case{false, true, false}, Case{false, false, false}}) {
    light.setShownFlag(c.shown);
    // The return value is whether the light is now both shown and active, not whether the active
    // flag was taken: a hidden light given true still answers false.
    EXPECT_EQ(c.shown && c.active, light.setActive(c.active));
    // Relighting first clears any mark the switching left, so a mark seen after setScale can only
    // come from setScale.
    light.relight(*record);
    ASSERT_FALSE(light.flags() & Light::kRelightDue);
    light.setScale(Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(c.relight, (light.flags() & Light::kRelightDue) != 0)
        << c.shown << " " << c.active;
  }
  // The scene's refresh marks it whatever its state.
  light.relight(*record);
  // The last case of the loop left the light hidden and inactive, the state in which setScale
  // marks nothing, yet refreshLighting still marks it.
  EXPECT_TRUE(light.refreshLighting());
  EXPECT_TRUE(light.flags() & Light::kRelightDue);
}

TEST_F(LightTest, RenamingChecksTheSceneByExactName) {
  makeRecord(0);
  Light& first = make("lamp_a");
  make("lamp_b");
  LogCapture log;
  // The scene finds a light of this name, but it is the light itself, so keeping its own name is
  // no clash.
  EXPECT_TRUE(first.rename("lamp_a"));
  EXPECT_FALSE(first.rename("lamp_b"));
  EXPECT_TRUE(log.has("Light with name [lamp_b] already exist in this scene"));
  EXPECT_STREQ("lamp_a", first.instanceName());
  // The scene fake compares with strcmp, so a name that differs only in case counts as free.
  EXPECT_TRUE(first.rename("LAMP_B"));
  EXPECT_STREQ("LAMP_B", first.instanceName());
  const std::string longName(200, 'n');
  EXPECT_TRUE(first.rename(longName.c_str()));
  // An overlong name is not refused: rename succeeds and keeps the first 127 of the 200
  // characters.
  EXPECT_EQ(std::string(127, 'n'), first.instanceName());
}

TEST_F(LightTest, ValidationAndOwnerNeedANameAndAScene) {
  makeRecord(0);
  Light& named = make("l");
  EXPECT_TRUE(named.validate());
  // With true as the last argument the given name is not taken, and there is no scene either. The
  // fixture owns the light but does not list it in the scene.
  Light* unnamed = resource->createLight(nullptr, "ignored", true);
  lights.emplace_back(unnamed);
  LogCapture log;
  EXPECT_STREQ("", unnamed->instanceName());
  EXPECT_FALSE(unnamed->validate());
  EXPECT_TRUE(log.has("Fail to validate light: Light must have a name"));
  EXPECT_TRUE(unnamed->ownerHandle().isNull());
  EXPECT_TRUE(log.contains("Memory broken in GameObject index access"));
  // A busy holder makes no lights.
  resource->holder.flags |= ResourceHolderBase::kBusy;
  // The refusal is a null result, so there is no light to hand to the fixture.
  EXPECT_EQ(nullptr, resource->createLight(&scene, "x", false));
  resource->holder.flags &= ~ResourceHolderBase::kBusy;
}

TEST_F(LightTest, PointLightReachesItsRadiusTimesTheLargestScale) {
  makeRecord(0);
  Light& light = make("l");
  Matrix34 placement(1.0f);
  placement.t = Vector3(1.0f, 2.0f, 3.0f);
  // Axis lengths carry the scale: rows of length 1, 2 and 3 give the scale (1, 2, 3).
  // setWorldTransform splits it off and leaves unit axes in the world matrix.
  placement.axes.row[1] = Vector3(0.0f, 2.0f, 0.0f);
  placement.axes.row[2] = Vector3(0.0f, 0.0f, 3.0f);
  light.setWorldTransform(placement);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), light.scale());
  EXPECT_EQ(Vector3(0.0f, 0.0f, 1.0f), light.worldMatrix().axes.row[2]);
  light.relight(*record);
  ASSERT_NE(nullptr, light.volume());
  EXPECT_EQ(IntersectionType_SPHERE, light.volume()->type());
  // Only the largest scale counts for a sphere: radius 4 times 3 gives 12, and the inverse range
  // is 1/12.
  EXPECT_FLOAT_EQ(12.0f, light.volume()->radius());
  EXPECT_FLOAT_EQ(1.0f / 12.0f, light.inverseRangeValue());
  // The projection is the inverse placement.
  EXPECT_EQ(Vector3(-1.0f, -2.0f, -3.0f), light.projectionMatrix().t);
  EXPECT_TRUE(light.optionBit15());
  EXPECT_FALSE(light.optionBit16());
}

TEST_F(LightTest, DirectionalLightBoxesItsDepthAhead) {
  ZelkLight& direct = makeRecord(1);
  direct.setRadius(2.0f);
  direct.setDistance(10.0f);
  Light& light = make("sun");
  Matrix34 placement(1.0f);
  placement.t = Vector3(1.0f, 1.0f, 1.0f);
  light.setWorldTransform(placement);
  light.relight(direct);
  // The cast gives null both for a missing volume and for one of another shape, so the assertion
  // below covers the two.
  const auto* box = dynamic_cast<const IntersectionOBBox*>(light.volume());
  ASSERT_NE(nullptr, box);
  // The box spans the radius 2 to each side and half the distance 10 in depth. It starts at the
  // light, so its centre lies 5 ahead along the third axis: z = 1 + 5 = 6.
  EXPECT_EQ(Vector3(2.0f, 2.0f, 5.0f), box->halfSizes());
  EXPECT_EQ(Vector3(1.0f, 1.0f, 6.0f), box->centre());
  EXPECT_FLOAT_EQ(0.1f, light.inverseRangeValue());
  const Matrix34& p = light.projectionMatrix();
  // The matrix maps the light's own space to the box: x from -2 to 2 becomes 0.25x + 0.5, that is
  // 0 to 1, and z from 0 to 10 becomes 0 to 1. The light's position (1, 1, 1) does not enter it,
  // unlike the point light's projection.
  EXPECT_EQ(Vector3(0.25f, 0.0f, 0.0f), p.axes.row[0]);
  EXPECT_EQ(Vector3(0.0f, 0.25f, 0.0f), p.axes.row[1]);
  EXPECT_EQ(Vector3(0.0f, 0.0f, 0.1f), p.axes.row[2]);
  EXPECT_EQ(Vector3(0.5f, 0.5f, 0.0f), p.t);
  EXPECT_TRUE(light.optionBit16());
}

TEST_F(LightTest, TheFirstRelightTakesTheRecordOptionsOnce) {
  ZelkLight& lamp = makeRecord(0);
  lamp.flags |= ZelkLight::kAttenuated | ZelkLight::kShadow | ZelkLight::kFill;
  lamp.mode = LightMode_hollywood;
  lamp.material = LightMaterial_Interior;
  // A zero colour is what earns the kBlack option expected below.
  lamp.colour = Vector3();
  Light& light = make("fill_1");
  light.relight(lamp);
  const uint32_t expected = Light::kOptionsComputed | Light::kAttenuated | Light::kShadow |
                            Light::kFill | Light::kHollywood | Light::kPoint | Light::kInterior |
                            Light::kBlack;
  // The mask leaves out the switching and relight bits, so only what was derived from the record
  // is compared.
  EXPECT_EQ(expected, light.flags() & (Light::kRecordBits | Light::kOptionsComputed));
  EXPECT_TRUE(light.optionBit8());
  EXPECT_TRUE(light.isFillLight());
  // Later record changes do not reach the computed options.
  lamp.material = LightMaterial_Exterior;
  // kOptionsComputed is set by now, so this relight leaves the material bits as the first one
  // found them.
  light.relight(lamp);
  EXPECT_FALSE(light.flags() & Light::kExterior);
}

TEST_F(LightTest, HollywoodLightTakesThreeSubLightsAroundTheCamera) {
  ZelkLight& lamp = makeRecord(0);
  lamp.mode = LightMode_hollywood;
  lamp.colour = Vector3(1.0f, 1.0f, 1.0f);
  Light& light = make("h");
  Matrix34 placement(1.0f);
  placement.t = Vector3(0.0f, 3.0f, 4.0f);
  light.setWorldTransform(placement);
  light.relight(lamp);
  EXPECT_EQ(3u, light.lightCountWeight());
  EXPECT_EQ(3u, light.passCount());

  const LightPass pass;
  const float factors[3] = {0.7f, 0.4f, 0.2f};
  // Without a camera the three sub-lights share the light's own position. With one, sub-light 0
  // stays there and the other two move; the third axis is kept either way.
  for (bool camera : {false, true}) {
    application.hasCamera = camera;
    application.camera = Vector3(0.0f, 1.0f, 0.0f);
    for (int32_t i = 0; i < 3; ++i) {
      Matrix34 at;
      light.subLightTransform(at, i);
      Vector3 diffuse;
      light.subLightDiffuse(lamp, pass, diffuse, i);
      // The colour is white, so the diffuse result is the sub-light's factor itself.
      EXPECT_FLOAT_EQ(factors[i], diffuse.x) << i;
      EXPECT_EQ(placement.axes.row[2], at.axes.row[2]);
      if (!camera || i == 0) {
        EXPECT_EQ(placement.t, at.t) << camera << " " << i;
      }
    }
  }
  // v = (0, 2, 4): turned a third about the vertical, sub-light 1 keeps a
  // fifth of the height above the camera, sub-light 2 the camera's height.
  Matrix34 one, two;
  // The loop ended with the camera on at (0, 1, 0), so v is (0, 3, 4) less the camera. Turning its
  // horizontal length 4 by 120 degrees gives x = 4 * 0.866 and z = -2; the height is 1 + 2 / 5 =
  // 1.4.
  light.subLightTransform(one, 1);
  light.subLightTransform(two, 2);
  EXPECT_NEAR(4.0f * 0.8660254f, one.t.x, 1e-4f);
  EXPECT_NEAR(1.4f, one.t.y, 1e-5f);
  EXPECT_NEAR(-2.0f, one.t.z, 1e-4f);
  EXPECT_FLOAT_EQ(1.0f, two.t.y);
  // Sub-light 2 is turned the opposite way, so its x mirrors that of sub-light 1 while z is the
  // same.
  EXPECT_NEAR(-4.0f * 0.8660254f, two.t.x, 1e-4f);
  EXPECT_NEAR(-2.0f, two.t.z, 1e-4f);
}

TEST_F(LightTest, SubLightColoursTakeTheMultipliersAndThePassScales) {
  ZelkLight& lamp = makeRecord(0);
  Light& light = make("l");
  light.diffuseMultiplier = 2.0f;
  light.specularMultiplier = 0.5f;
  LightPass pass;
  pass.diffuseScale = Vector3(1.0f, 2.0f, 4.0f);
  pass.specularScale = Vector3(2.0f, 2.0f, 2.0f);
  Vector3 diffuse, specular;
  light.subLightDiffuse(lamp, pass, diffuse, 0);
  light.subLightSpecular(lamp, pass, specular, 0);
  // Per channel this is colour times multiplier times pass scale: 1 * 2 * 1, 0.5 * 2 * 2 and 0.25
  // * 2 * 4 all give 2. For the specular colour, 0.5 * 2 cancels out and leaves the record's
  // colour.
  EXPECT_EQ(Vector3(2.0f, 2.0f, 2.0f), diffuse);
  EXPECT_EQ(Vector3(1.0f, 0.5f, 0.25f), specular);
  // The summary lighting takes half the diffuse colour by default.
  light.addFfpContribution(pass);
  EXPECT_EQ(Vector3(1.0f, 1.0f, 1.0f), pass.fillColour);
}

TEST_F(LightTest, TheRecordAnswersOnlyForItsMaterialAndAMissingOneReportsOnce) {
  ZelkLight& lamp = makeRecord(0);
  lamp.material = LightMaterial_Interior;
  Light& light = make("l");
  LightPass exterior, interior;
  interior.material = LightMaterial_Interior;
  EXPECT_EQ(nullptr, light.lightDataFor(exterior));
  // The address is that of the fixture's own record: ModelLightData refers to it instead of
  // copying it, so the record has to outlive the holder's data.
  EXPECT_EQ(&lamp, light.lightDataFor(interior));
  EXPECT_TRUE(light.lightsPass(1));
  EXPECT_FALSE(light.lightsPass(0));

  delete resource->holder.resource;
  // The pointer is cleared along with the delete, or the holder would be left with a dangling one
  // when the fixture releases it.
  resource->holder.resource = nullptr;
  LogCapture log;
  EXPECT_EQ(nullptr, light.lightDataFor(interior));
  EXPECT_EQ(nullptr, light.lightDataFor(interior));
  EXPECT_EQ(1, log.count("ZelkLight[crate.lamp]: Can't validate light: resource not loaded at "
                         "this time"));
  // The failed lookup leaves the holder busy, and a busy holder makes no further lights.
  EXPECT_TRUE(resource->holder.isBusy());
}

TEST_F(LightTest, PushListsAndAllocatesAndPopUnlists) {
  makeRecord(0);
  Light& light = make("crate_1.lamp");
  LogCapture log;
  ASSERT_TRUE(light.push());
  EXPECT_TRUE(light.flags() & Light::kPushed);
  EXPECT_TRUE(light.flags() & Light::kAllocated);
  EXPECT_TRUE(light.flags() & Light::kRelightDue);
  EXPECT_TRUE(resource->holder.isAllocated());
  EXPECT_EQ(1, resource->instances.count());

  // The second push is refused before the list is touched, so the light is not listed twice.
  EXPECT_FALSE(light.push());
  EXPECT_TRUE(log.has("Can't push light [crate_1.lamp] twice"));
  EXPECT_EQ(1, resource->instances.count());

  ASSERT_TRUE(light.pop(false));
  EXPECT_FALSE(light.flags() & (Light::kPushed | Light::kAllocated));
  // The resource data stays allocated for the next push.
  EXPECT_TRUE(resource->holder.isAllocated());
  EXPECT_EQ(0, resource->instances.count());
  EXPECT_FALSE(light.pop(false));
  EXPECT_TRUE(log.has("Can't pop light [crate_1.lamp]: push first"));
}

TEST_F(LightTest, PopMovesTheLastListedLightIntoThePlace) {
  makeRecord(0);
  Light& a = make("a");
  Light& b = make("b");
  Light& c = make("c");
  for (Light* light : {&a, &b, &c}) ASSERT_TRUE(light->push());
  ASSERT_TRUE(a.pop(false));
  ASSERT_EQ(2, resource->instances.count());
  // Popping does not keep the order: from a, b, c the last entry c takes the place of a, giving c,
  // b. An index into the list is therefore not stable across a pop.
  EXPECT_EQ(&c, resource->instances[0]);
  EXPECT_EQ(&b, resource->instances[1]);
  // A light deleted while pushed leaves the list, saying so.
  LogCapture log;
  // Erasing the owner runs the light's destructor, which has to unlist and deallocate it. The
  // scene still holds the raw pointer until the next statement, so it must not be searched in
  // between.
  lights.erase(lights.begin() + 1);
  scene.lights.erase(scene.lights.begin() + 1);
  EXPECT_TRUE(log.has("Pop light [b] before destructor call"));
  EXPECT_TRUE(log.has("Deallocate light [b] before destructor call"));
  ASSERT_EQ(1, resource->instances.count());
  EXPECT_EQ(&c, resource->instances[0]);
}

TEST_F(LightTest, PushRefusalsLeaveTheListAsItWas) {
  makeRecord(0);
  Light& light = make("l");
  struct Case {
    const char* what;
    uint32_t holderFlags;
    bool listedAfter;
    const char* line;
  };
  // The two refusals come at different stages: without a header the light is never listed, while a
  // busy holder stops the push after listing, with only the allocation not done.
  const Case cases[] = {
      {"no header", 0, false, "ZelkLight[crate.lamp]: Can't push: Light resource NOT loaded at "
                              "this time"},
      {"busy", ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kBusy, true,
       "Can't push light [l]: Load light data first"},
  };
  for (const Case& c : cases) {
    const uint32_t saved = resource->holder.flags;
    resource->holder.flags = c.holderFlags;
    LogCapture log;
    EXPECT_FALSE(light.push()) << c.what;
    EXPECT_TRUE(log.has(c.line)) << c.what << ": " << ::testing::PrintToString(log.texts());
    EXPECT_FALSE(light.flags() & Light::kAllocated) << c.what;
    EXPECT_EQ(c.listedAfter, (light.flags() & Light::kPushed) != 0) << c.what;
    EXPECT_EQ(c.listedAfter ? 1 : 0, resource->instances.count()) << c.what;
    // A push that returned false can still have listed the light, so it is popped here before the
    // next case counts the instances.
    if (light.pushed()) {
      EXPECT_TRUE(light.pop(false));
    }
    resource->holder.flags = saved;
  }
}

TEST_F(LightTest, AListThatCannotGrowRefusesThePushAndMarksNothing) {
  makeRecord(0);
  Light& first = make("first");
  Light& second = make("second");
  // The ceiling of one makes the list full after the first push.
  resource->instanceCeiling = 1;
  ASSERT_TRUE(first.push());
  LogCapture log;
  EXPECT_FALSE(second.push());
  EXPECT_TRUE(log.has("ZelkLight[crate.lamp]: Can't push ZelkLight [second] instance to "
                      "repository"));
  EXPECT_FALSE(second.flags() & (Light::kPushed | Light::kAllocated));
  EXPECT_EQ(1, resource->instances.count());
  // Nothing to undo: its pop is the plain refusal.
  EXPECT_FALSE(second.pop(false));
  EXPECT_TRUE(log.has("Can't pop light [second]: push first"));
}

TEST_F(LightTest, AFailedAllocationReportsAndLeavesTheLightListed) {
  ZelkLight& lamp = makeRecord(0);
  // Setting the flag by hand makes the record look allocated already, which is how the allocation
  // is made to fail.
  lamp.flags |= ZelkLight::kAllocated;  // a second allocation is refused
  Light& light = make("l");
  LogCapture log;
  EXPECT_FALSE(light.push());
  EXPECT_TRUE(log.has("ZelkLight[crate.lamp]: Allocation failed"));
  EXPECT_TRUE(log.has("Can't push light [l]: Load light data first"));
  EXPECT_TRUE(light.pushed());
  EXPECT_FALSE(light.flags() & Light::kAllocated);
  EXPECT_FALSE(resource->holder.isAllocated());
  // The failed push is not rolled back, so the caller still has to pop the light.
  EXPECT_TRUE(light.pop(false));
  lamp.flags &= ~ZelkLight::kAllocated;
}

TEST_F(LightTest, UpdateStepRelightsWhenMarked) {
  makeRecord(0);
  Light& light = make("l");
  ASSERT_TRUE(light.push());
  // push only marks the light for relighting; the volume does not exist until the update step
  // carries that out.
  EXPECT_EQ(nullptr, light.volume());
  TimeFrame frame;
  EXPECT_TRUE(light.updateStep(frame, 0));
  EXPECT_FALSE(light.flags() & Light::kRelightDue);
  ASSERT_NE(nullptr, light.volume());
  EXPECT_FLOAT_EQ(4.0f, light.volume()->radius());
}

TEST_F(LightTest, LightSetsFollowTheModeOrTheCarrier) {
  LightSetLibrary library;
  library.afterLoad();
  LightSetLibrary* saved = g_lightSets;
  // The global points at a local library, so it has to be put back before this test ends.
  g_lightSets = &library;
  ZelkLight& lamp = makeRecord(0);
  // The record's sets are indexed by light-set mode: entry 1 serves mode 1 and entry 3 serves mode
  // 3.
  lamp.lightSets[1].name = "default";
  lamp.lightSets[3].name = "missing_set";
  Light& light = make("l");

  // Placement asks for the set of the application's mode.
  light.setWorldTransform(Matrix34(1.0f));
  ASSERT_NE(nullptr, light.lightSet());
  EXPECT_STREQ("default", light.lightSet()->name);

  // Relight asks for the set of the scene's mode.
  scene.mode = 3;
  LogCapture log;
  light.relight(lamp);
  // A name the library does not know drops the set the light held before, rather than keeping it.
  EXPECT_EQ(nullptr, light.lightSet());
  EXPECT_TRUE(log.has("Invalid lightset [missing_set] in light [l]"));
  scene.mode = 0;
  light.relight(lamp);
  EXPECT_EQ(nullptr, light.lightSet());

  // Linked to an object that is not a model: no set at all.
  TestObject carrier(GameObjectType_PARTICLE, "fx", "carrier");
  carrier.displayed = true;
  light.link().set(&carrier, Matrix34(1.0f), nullptr);
  // Mode 1 would give "default" again, so the null set below is due to the link alone.
  scene.mode = 1;
  light.relight(lamp);
  EXPECT_EQ(nullptr, light.lightSet());
  // The carrier is a local while the light lives on in the fixture, so the link is cut before the
  // carrier goes.
  light.link().clear();
  g_lightSets = saved;
}

}  // namespace

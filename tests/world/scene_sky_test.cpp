// The scene sky: its layers and first state, registration on its item,
// visibility, the per-frame update and the atmosphere it publishes, the
// 20-byte saved record, the range of light mode and weather, and the world
// facade's sky properties.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "render/material_environment.h"
#include "render/sky_data.h"
#include "tests/render/resource_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "world/scene.h"
#include "world/scene_facade.h"
#include "world/scene_sky.h"

namespace {

// A frame whose game clock moves by `delta`.
TimeFrame frameOf(double delta) {
  // The three clocks get different deltas, so an update that read the wrong one would show in the
  // numbers: at a clouds speed of 0.01, a game delta of 0.5 moves the clouds by 0.005, while the
  // real clock would move them by 0.07 and the system clock by 0.09.
  TimeFrame frame = frameAt(10.0);
  frame.game().delta = delta;
  frame.real().delta = 7.0;
  frame.system().delta = 9.0;
  return frame;
}

// Tests of one sky on the item "Harbor". An update writes into two globals, the sky atmosphere and
// the material environment, so the fixture puts both back after each test; a test that expects an
// unpublished atmosphere depends on that. Data reaches a sky through its item: a test writes
// records to a memory stream and loads them into the item's holder, and the sky picks its record
// by light mode and weather when it updates.
class SceneSkyTest : public ResourceTest {
 protected:
  void TearDown() override {
    // Both globals are reset before the base fixture takes down its own part.
    skyAtmosphere().reset();
    materialEnvironment() = MaterialEnvironment();
    ResourceTest::TearDown();
  }

  // Loads the item's data from records whose fog start is their index.
  void loadNumbered(SkyResource& target) {
    ZelkSkyDataInstance data;
    for (int i = 0; i < ZelkSkyDataInstance::kRecords; ++i) {
      // The fog start serves as a label: a record's index is light mode x 4 + weather, so the fog
      // start that an update publishes tells which record it used.
      data.records[i].fogStart = float(i);
      data.records[i].cloudsSpeed = 0.01f;
    }
    MemoryStream stream;
    ASSERT_EQ(1728, data.write(stream));
    // The write leaves the stream at its end; without going back to 0 the header load would find
    // nothing to read.
    stream.seekTo(0);
    ASSERT_TRUE(target.holder.loadHeader(&stream));
  }

  SkyResource item{"Harbor"};
};

TEST_F(SceneSkyTest, ANewSkyNamesItsLayersAndUsesTheDayClearRecord) {
  SceneSky sky(item);
  struct Layer {
    const char* name;
    int32_t u, v;
    uint8_t flag;
  };
  // The layers in their fixed order; the rain is the one whose flag is 0. The loop below runs to
  // SceneSky::kLayers, so this table must have a row for each layer index.
  const Layer layers[] = {
      {"sky_main", 1, 1, 1}, {"sky_clouds", 1, 1, 1}, {"sky_rain", 1, 1, 0}, {"sky_fog", 1, 1, 1}};
  for (int i = 0; i < SceneSky::kLayers; ++i) {
    SCOPED_TRACE(layers[i].name);
    const TextureSlot& slot = sky.layer(i);
    EXPECT_TRUE(slot.enabled);
    EXPECT_STREQ(layers[i].name, slot.name);
    EXPECT_EQ(0, slot.kind);
    EXPECT_EQ(layers[i].u, slot.addressU);
    EXPECT_EQ(layers[i].v, slot.addressV);
    EXPECT_EQ(layers[i].flag, slot.flag);
    EXPECT_EQ(nullptr, slot.currentHandler());
  }
  EXPECT_EQ(0u, sky.flags());
  EXPECT_EQ(0, sky.weather());
  EXPECT_EQ(1, sky.lightMode());
  EXPECT_TRUE(sky.isVisible());
  EXPECT_STREQ("Harbor", sky.resourceName());
  EXPECT_STREQ("Harbor", sky.referrerName());

  // The data is loaded after the sky was made, so the sky has to look it up through its item at
  // update time and can't depend on what the item held at construction.
  loadNumbered(item);
  ASSERT_TRUE(sky.update(frameOf(0.0)));
  // A new sky has light mode 1 and weather 0: 1 x 4 + 0 = record 4.
  EXPECT_EQ(4.0f, skyAtmosphere().fogStart);
  ASSERT_TRUE(sky.setLightMode(3));
  ASSERT_TRUE(sky.setWeather(2));
  ASSERT_TRUE(sky.update(frameOf(0.0)));
  // Light mode 3 and weather 2 give 3 x 4 + 2 = 14. Swapped factors would give 2 x 4 + 3 = 11, so
  // this pair also checks the order of the two.
  EXPECT_EQ(14.0f, skyAtmosphere().fogStart);
}

TEST_F(SceneSkyTest, AnInvalidItemGivesASkyOnlyWhenAllowed) {
  // The busy bit makes the item count as invalid. With false as its second argument createSceneSky
  // then logs and returns null; with true it makes the sky all the same and logs nothing.
  item.holder.flags |= ResourceHolderBase::kBusy;
  LogCapture log;
  EXPECT_EQ(nullptr, createSceneSky(item, false));
  EXPECT_EQ(std::vector<std::string>{"sky data[Harbor]: ZelkSky [Harbor] resource is invalid"},
            log.texts());
  EXPECT_EQ(LOG_KIND_RESOURCES, log.messages()[0].kind);
  log.clear();
  // The caller owns the sky that createSceneSky returns, hence the unique_ptr.
  std::unique_ptr<SceneSky> debugSky(createSceneSky(item, true));
  ASSERT_NE(nullptr, debugSky);
  EXPECT_TRUE(log.messages().empty());
  // Validity is judged at each call from the item's present flags: with the bit gone, the same
  // item gives a sky without the debug allowance.
  item.holder.flags = 0;
  std::unique_ptr<SceneSky> sky(createSceneSky(item, false));
  EXPECT_NE(nullptr, sky);
}

TEST_F(SceneSkyTest, TheCloudsMoveByTheGameClocksDelta) {
  loadNumbered(item);
  SceneSky sky(item);
  ASSERT_TRUE(sky.update(frameOf(0.5)));
  // Speed 0.01 x delta 0.5 = 0.005 for the first offset; the second moves at a tenth of that,
  // 0.0005. The next update adds the same steps again, to 0.01 and 0.001, so the offsets
  // accumulate and aren't computed from the absolute time.
  EXPECT_FLOAT_EQ(0.005f, sky.cloudsOffset1());
  EXPECT_FLOAT_EQ(0.0005f, sky.cloudsOffset2());
  ASSERT_TRUE(sky.update(frameOf(0.5)));
  EXPECT_FLOAT_EQ(0.01f, sky.cloudsOffset1());
  EXPECT_FLOAT_EQ(0.001f, sky.cloudsOffset2());
}

TEST_F(SceneSkyTest, UpdatePublishesTheCurrentRecord) {
  EXPECT_FALSE(skyAtmosphere().published);
  ZelkSkyDataInstance data;
  // Light mode 1, weather 0: the record a new sky uses, so no setter is needed before the update.
  SkyRecord& r = *data.record(1, 0);
  r.fogStart = 12.0f;
  r.fogEnd = 340.0f;
  // Every element gets a value of its own (0.1, 0.2, 0.3 for the horizon, 2, 3, 4 for the bloom,
  // 20 to 27 for the depth of field), so that swapped or repeated elements would fail the
  // comparison.
  for (int i = 0; i < 3; ++i) {
    r.horizonColour[i] = 0.1f * float(i + 1);
    r.bloom[i] = 2.0f + float(i);
  }
  for (int i = 0; i < 8; ++i) r.depthOfField[i] = 20.0f + float(i);
  MemoryStream stream;
  data.write(stream);
  stream.seekTo(0);
  ASSERT_TRUE(item.holder.loadHeader(&stream));
  SceneSky sky(item);
  ASSERT_TRUE(sky.update(frameOf(0.1)));
  const SkyAtmosphere& a = skyAtmosphere();
  EXPECT_TRUE(a.published);
  EXPECT_EQ(12.0f, a.fogStart);
  EXPECT_EQ(340.0f, a.fogEnd);
  for (int i = 0; i < 3; ++i) {
    // The record's horizon colour is what the atmosphere publishes as its fog colour.
    EXPECT_EQ(r.horizonColour[i], a.fogColour[i]);
    EXPECT_EQ(r.bloom[i], a.bloom[i]);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.depthOfField[i], a.depthOfField[i]);
  // The same update also hands the fog end to the material environment, a second global besides
  // the atmosphere.
  EXPECT_EQ(340.0f, materialEnvironment().fogEnd);
}

TEST_F(SceneSkyTest, ASkyWithoutDataIsNotUpdatedAndTheAtmosphereStays) {
  SkyResource missing("Nowhere");
  SceneSky sky(missing);
  {
    // This capture ends with its block, so the one below sees the second update's messages alone.
    LogCapture log;
    EXPECT_FALSE(sky.update(frameOf(0.5)));
    EXPECT_EQ(std::vector<std::string>{
                  "Can't load sky data resource [Nowhere] header: header resource not found"},
              log.texts());
  }
  // Marked failed: no second try and no second message.
  LogCapture log;
  EXPECT_FALSE(sky.update(frameOf(0.5)));
  EXPECT_TRUE(log.messages().empty());
  // The failed updates return before the clouds move: a delta of 0.5 was given twice and the
  // offset is still 0.
  EXPECT_EQ(0.0f, sky.cloudsOffset1());
  EXPECT_FALSE(skyAtmosphere().published);
  EXPECT_EQ(0.0f, skyAtmosphere().fogEnd);
}

TEST_F(SceneSkyTest, PushAndPopRegisterOnTheItem) {
  using Lines = std::vector<std::string>;
  SceneSky sky(item);
  ASSERT_TRUE(sky.push());
  // A successful push sets both bits and adds the sky to the item's referrers; the pop has to undo
  // both halves.
  EXPECT_EQ(SceneSky::kListed | SceneSky::kPushed, sky.flags());
  EXPECT_EQ(1, item.referrerCount());
  struct Case {
    const char* name;
    std::function<bool()> call;
    Lines log;
  };
  // The cases share one sky and depend on their order: the second push meets a sky already pushed,
  // the first pop undoes the push made above, and the last pop finds nothing left.
  const Case cases[] = {
      {"push twice", [&] { return sky.push(); },
       Lines{"sky data[Harbor]: Can't push sky [Harbor] twice", "Can't register sky [Harbor]"}},
      {"pop", [&] { return sky.pop(); }, Lines{}},
      {"pop again", [&] { return sky.pop(); },
       Lines{"sky data[Harbor]: Can't pop sky [Harbor]: push first", "Can't pop sky [Harbor]"}},
  };
  // The expected return values, in step with `cases`; a new case needs its entry here and a higher
  // loop bound.
  const bool results[] = {false, true, false};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    LogCapture log;
    EXPECT_EQ(results[i], cases[i].call());
    EXPECT_EQ(cases[i].log, log.texts());
  }
  EXPECT_EQ(0u, sky.flags());
  EXPECT_EQ(0, item.referrerCount());
  // A failed item refuses the registration.
  item.holder.flags |= ResourceHolderBase::kBusy;
  LogCapture log;
  EXPECT_FALSE(sky.push());
  // The refusal is reported from the inside out: the item first, then the sky's registration, then
  // the push itself.
  EXPECT_EQ((Lines{"Can't push sky data: resourse [Harbor] is invalid",
                   "sky data[Harbor]: Can't push sky [Harbor] instance to repository",
                   "Can't register sky [Harbor]"}),
            log.texts());
  // A refused push must leave no bit behind, or a later pop would try to undo a registration that
  // was never made.
  EXPECT_EQ(0u, sky.flags());
  item.holder.flags = 0;
}

TEST_F(SceneSkyTest, HidingPopsAndShowingPushesAgain) {
  loadNumbered(item);
  SceneSky sky(item);
  ASSERT_TRUE(sky.push());
  LogCapture log;
  sky.setVisible(false);
  EXPECT_FALSE(sky.isVisible());
  // Hiding a pushed sky takes it off its item, so both registration bits go and the hidden bit
  // alone stays. Hiding it again changes nothing and logs nothing.
  EXPECT_EQ(SceneSky::kHidden, sky.flags());
  EXPECT_EQ(0, item.referrerCount());
  sky.setVisible(false);
  EXPECT_EQ(SceneSky::kHidden, sky.flags());
  // Hidden: not drawn, but still updated and published.
  EXPECT_TRUE(sky.draw());
  EXPECT_TRUE(sky.update(frameOf(1.0)));
  EXPECT_TRUE(skyAtmosphere().published);
  EXPECT_FLOAT_EQ(0.01f, sky.cloudsOffset1());
  sky.setVisible(true);
  EXPECT_TRUE(sky.isVisible());
  // Showing pushes the sky again because it was pushed when it was hidden.
  EXPECT_EQ(SceneSky::kListed | SceneSky::kPushed, sky.flags());
  sky.setVisible(true);
  EXPECT_EQ(1, item.referrerCount());
  // The scene's pop of a sky hidden while pushed finds nothing to undo.
  sky.setVisible(false);
  // This pop succeeds silently, unlike a pop of a sky that was never pushed, and it cancels the
  // pending push: the show that follows leaves the flags at 0. flags() reads kHidden both before
  // and after the pop, so the sky keeps that memory outside flags().
  EXPECT_TRUE(sky.pop());
  EXPECT_EQ(SceneSky::kHidden, sky.flags());
  sky.setVisible(true);
  EXPECT_EQ(0u, sky.flags());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(SceneSkyTest, DrawingWithoutThe3dSkyDrawsNothing) {
  SceneSky sky(item);
  // The case rests on this setting being off, so it is checked before the draw.
  ASSERT_FALSE(skySettings().support3dSky);
  LogCapture log;
  EXPECT_TRUE(sky.draw());
  EXPECT_TRUE(log.messages().empty());
  // The draw returns before it touches the item; otherwise the header would have been tried and a
  // message logged.
  EXPECT_FALSE(item.holder.headerLoaded());
}

TEST_F(SceneSkyTest, TheSavedRecordRoundTripsWithoutItsRegistrationBits) {
  // Offsets 1.5 and -2, flags 0xE (listed, pushed, hidden), weather 2,
  // light mode 3.
  const std::string saved = hex("0000c03f 000000c0 0e000000 02000000 03000000");
  SceneSky sky(item);
  MemoryStream in;
  fillStream(in, saved);
  ASSERT_EQ(20, sky.load(in));
  EXPECT_EQ(1.5f, sky.cloudsOffset1());
  EXPECT_EQ(-2.0f, sky.cloudsOffset2());
  // The load drops the listed and pushed bits (0xE becomes 0x8), since registration belongs to the
  // live object: a sky that took them from a record would claim a place on the item it doesn't
  // hold.
  EXPECT_EQ(SceneSky::kHidden, sky.flags());
  EXPECT_EQ(2, sky.weather());
  EXPECT_EQ(3, sky.lightMode());
  EXPECT_FALSE(sky.isVisible());
  MemoryStream out;
  ASSERT_EQ(20, sky.save(out));
  EXPECT_EQ(hexOf(hex("0000c03f 000000c0 08000000 02000000 03000000")), hexOf(streamBytes(out)));
  // A pushed sky saves its bits; a load keeps its own.
  SceneSky pushed(item);
  ASSERT_TRUE(pushed.push());
  MemoryStream again;
  fillStream(again, streamBytes(out));
  ASSERT_EQ(20, pushed.load(again));
  // The record brings 0x8 and the sky keeps its own 0x6, together 0xE.
  EXPECT_EQ(SceneSky::kListed | SceneSky::kPushed | SceneSky::kHidden, pushed.flags());
  // Popped before it goes out of scope, as a sky destroyed while registered logs errors.
  ASSERT_TRUE(pushed.pop());
}

TEST_F(SceneSkyTest, LightModeAndWeatherStayInsideTheRecords) {
  SceneSky sky(item);
  struct Case {
    bool lightMode;
    int32_t value;
    bool accepted;
    const char* message;
  };
  // One sky runs through all cases, so a refused value is compared with what the previous case
  // left: light mode 4 is refused while the mode stays 3. A null message means that nothing may be
  // logged.
  const Case cases[] = {
      {true, 0, true, nullptr},
      {true, 3, true, nullptr},
      {true, 4, false, "Sky [Harbor]: light mode 4 out of range 0..3"},
      {true, -1, false, "Sky [Harbor]: light mode -1 out of range 0..3"},
      {false, 3, true, nullptr},
      {false, 16, false, "Sky [Harbor]: weather 16 out of range 0..3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const int32_t before = c.lightMode ? sky.lightMode() : sky.weather();
    LogCapture log;
    EXPECT_EQ(c.accepted, c.lightMode ? sky.setLightMode(c.value) : sky.setWeather(c.value));
    const int32_t after = c.lightMode ? sky.lightMode() : sky.weather();
    EXPECT_EQ(c.accepted ? c.value : before, after);
    EXPECT_EQ(c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{},
              log.texts());
  }
  // Saved values outside the records fail the load and change nothing.
  const std::string records[] = {
      hex("00000000 00000000 00000000 04000000 01000000"),
      hex("00000000 00000000 00000000 00000000 ffffffff"),
  };
  // The first record has weather 4, one past the end; the second has light mode ffffffff, which is
  // -1 as a signed value.
  for (const std::string& bytes : records) {
    SceneSky target(item);
    MemoryStream in;
    fillStream(in, bytes);
    LogCapture log;
    EXPECT_EQ(-1, target.load(in));
    EXPECT_EQ(1u, log.messages().size());
    // Weather 0 and light mode 1 are a new sky's values: the first record's valid light mode and
    // the second's valid weather must not get in on their own.
    EXPECT_EQ(0, target.weather());
    EXPECT_EQ(1, target.lightMode());
  }
}

TEST_F(SceneSkyTest, ASkyDeletedWhileRegisteredReportsAndLeavesTheItem) {
  auto sky = std::make_unique<SceneSky>(item);
  ASSERT_TRUE(sky->push());
  LogCapture log;
  sky.reset();
  EXPECT_EQ((std::vector<std::string>{"Deallocate scene sky before destructor call",
                                      "Unregister scene sky before destructor call"}),
            log.texts());
  // Besides the two messages the destructor takes the sky off its item, which would otherwise keep
  // a pointer to a deleted referrer.
  EXPECT_EQ(0, item.referrerCount());
}

// Damaged saved records: a clean load keeps light mode and weather inside
// the records, a failed one changes nothing.
TEST_F(SceneSkyTest, DamagedRecordsLoadCleanlyOrFail) {
  const std::string seed = hex("0000c03f 000000c0 0e000000 02000000 03000000");
  StreamMutator mutator(162);
  for (int i = 0; i < 500; ++i) {
    const std::string bytes = mutator.mutate(seed, 12);
    // A new sky each round, so that the checks after a failed load compare with known starting
    // values.
    SceneSky sky(item);
    MemoryStream in;
    fillStream(in, bytes);
    LogCapture log;
    const int32_t result = sky.load(in);
    // A load takes the whole 20-byte record or returns a negative result; no partial count is
    // accepted.
    ASSERT_TRUE(result == 20 || result < 0) << result;
    ASSERT_GE(sky.weather(), 0);
    ASSERT_LE(sky.weather(), 3);
    ASSERT_GE(sky.lightMode(), 0);
    ASSERT_LE(sky.lightMode(), 3);
    // The seed carries both registration bits and this sky was never pushed, so neither may come
    // through from a record.
    ASSERT_EQ(0u, sky.flags() & (SceneSky::kListed | SceneSky::kPushed));
    if (result < 0) {
      ASSERT_EQ(1, sky.lightMode());
    }
  }
}

TEST_F(SceneSkyTest, TheWorldFacadeReachesTheCurrentScenesSky) {
  SceneFacade facade;
  {
    // No scene: the neutral answers, and the setters say why they refuse.
    LogCapture log;
    EXPECT_FALSE(facade.hasScene());
    EXPECT_FALSE(facade.skyVisible());
    EXPECT_EQ(1, facade.sceneSkyLightMode());
    EXPECT_EQ(0, facade.sceneSkyWeather());
    facade.setWeather(2);
    facade.setSkyLightMode(2);
    facade.setSkyVisible(false);
    // Two messages for three setters: the visibility setter does nothing without a scene and stays
    // silent.
    EXPECT_EQ((std::vector<std::string>{"Can't set sky weather: load scene first",
                                        "Can't set sky light mode: load scene first"}),
              log.texts());
  }
  SceneSky* sky = new SceneSky(item);
  auto scene = std::make_unique<Scene>(nullptr, sky);
  // The unique_ptr keeps the ownership; the current scene is set as a plain pointer.
  setCurrentScene(scene.get());
  EXPECT_TRUE(facade.hasScene());
  EXPECT_TRUE(facade.skyVisible());
  EXPECT_EQ(1, facade.sceneSkyLightMode());
  EXPECT_EQ(0, facade.sceneSkyWeather());
  facade.setWeather(1);
  facade.setSkyLightMode(3);
  EXPECT_EQ(1, sky->weather());
  EXPECT_EQ(3, facade.sceneSkyLightMode());
  {
    LogCapture log;
    facade.setWeather(4);
    facade.setSkyLightMode(-1);
    // The facade passes the values on and the sky's own range check refuses them, with one message
    // each; the earlier 1 and 3 stay.
    EXPECT_EQ(2u, log.messages().size());
    EXPECT_EQ(1, facade.sceneSkyWeather());
    EXPECT_EQ(3, facade.sceneSkyLightMode());
  }
  facade.setSkyVisible(false);
  EXPECT_FALSE(facade.skyVisible());
  // Cleared before `scene` is destroyed at the end of the test, so that the global doesn't point
  // to a dead scene.
  setCurrentScene(nullptr);
}

}  // namespace

// The module ambient sounds: entries parsed from their alias and setting,
// the variable keys, the entries a variable gives, and the frame step on a
// real sound system over the null sink: loops, merged music, pick groups of
// one-shots, missing sounds, switches, a silent master, the load and random
// variable trees.
#include "modules/sf_module_ambient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/random.h"
#include "modules/sf_module_script_manager.h"
#include "platform/crt_random.h"
#include "script/script_variable.h"
#include "script/script_variables.h"
#include "script/script_world_services.h"
#include "sound/sound.h"
#include "sound/sound_script.h"
#include "tests/sound/sound_fixture.h"
#include "world/no_scene_facade.h"
#include "world/save_game.h"
#include "world/scene.h"

namespace {

using AmbEntry = SFModuleAmbientEntry;

const std::string kAmbRoot = "sounds.ambient.module-ambient";

// A "#" or a setting that is neither empty nor "merge" turns the loop off. The group flag also
// needs a "#" and a delay above zero. A comma is read as a decimal point, so "2,5" is 2.5, and the
// ends of a range may come in either order.
TEST(SFModuleAmbientParse, EntriesTakeTheirFlagsChannelAndDelayFromAliasAndSetting) {
  struct Case {
    const char* alias;
    const char* setting;
    // Whether the scene has just changed. The lower end of the delay then drops to 0.01 at most,
    // so "5;10" may start at once, and a plain "0" becomes a small delay above zero.
    bool changed;
    uint32_t flags;
    const char* parsed;
    int32_t channel;
    float low, high;  // the delay's range
  };
  const Case cases[] = {
      {"rain_loop", "", false, AmbEntry::kLoop, "rain_loop", 2, 0, 0},
      {"#bird1", "5;10", false, AmbEntry::kHash | AmbEntry::kGroup, "bird1", 2, 5, 10},
      {"#bird1", "5;10", true, AmbEntry::kHash | AmbEntry::kGroup, "bird1", 2, 0.01f, 10},
      {"music:theme", "merge", false, AmbEntry::kMerge, "theme", 4, 0, 0},
      {"music:theme", "MeRgE", false, AmbEntry::kMerge, "theme", 4, 0, 0},
      {"#music:theme", "", false, AmbEntry::kHash, "theme", 4, 0, 0},
      // The "#" only counts at the very start.
      {"music:#theme", "", false, AmbEntry::kLoop, "#theme", 4, 0, 0},
      {"ambient_loop:wind", "", false, AmbEntry::kLoop, "wind", 3, 0, 0},
      {"effect:click", "", false, AmbEntry::kLoop, "click", 0, 0, 0},
      {"voice:hello", "", false, AmbEntry::kLoop, "hello", 1, 0, 0},
      {"radio:tune", "", false, AmbEntry::kLoop, "radio:tune", 2, 0, 0},
      // A delay without "#" makes a one-shot that no group holds.
      {"wind", "2,5", false, 0, "wind", 2, 2.5f, 2.5f},
      {"wind", "3;1.5", false, 0, "wind", 2, 1.5f, 3},
      {"#drop", "0", false, AmbEntry::kHash, "drop", 2, 0, 0},
      {"#drop", "-1", false, AmbEntry::kHash, "drop", 2, -1, -1},
      {"#drop", "-2;0", false, AmbEntry::kHash, "drop", 2, -2, 0},
      // After a scene change even a zero delay is a group member.
      {"#drop", "0", true, AmbEntry::kHash | AmbEntry::kGroup, "drop", 2, 0, 0.01f},
      {"wind", "soon", false, 0, "wind", 2, 0, 0},
      {"#", "", false, AmbEntry::kHash, "", 2, 0, 0},
  };
  programRandom().seed(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alias) + " / " + c.setting);
    // The delay is random inside its range, so a single draw could hide a wrong end. Flags, alias
    // and channel must be the same in every draw.
    for (int draw = 0; draw < 20; ++draw) {
      const AmbEntry e = parseModuleAmbientEntry(c.alias, c.setting, c.changed);
      EXPECT_EQ(c.flags, e.flags);
      EXPECT_EQ(c.parsed, e.alias);
      EXPECT_EQ(c.channel, e.channel);
      EXPECT_GE(e.start, c.low - 1e-6f);
      EXPECT_LE(e.start, c.high + 1e-6f);
    }
  }
  // The alias is cut to 127 characters before its prefixes go.
  const AmbEntry cut = parseModuleAmbientEntry("#" + std::string(200, 'a'), "", false);
  // The "#" is one of the 127 characters kept, so 126 letters are left once it is removed.
  EXPECT_EQ(std::string(126, 'a'), cut.alias);
}

TEST(SFModuleAmbientParse, DelaysAreDrawnFromTheProgramGenerator) {
  programRandom().seed(3);
  std::vector<float> first;
  for (int i = 0; i < 5; ++i) first.push_back(parseModuleAmbientEntry("#b", "5;10", false).start);
  // The same seed must give the same five delays, bit for bit. An equal result shows that no other
  // source of chance takes part.
  programRandom().seed(3);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(first[size_t(i)], parseModuleAmbientEntry("#b", "5;10", false).start);
  }
  // Not one value over and over.
  EXPECT_NE(first[0], first[1]);
}

TEST(SFModuleAmbientKeys, KeysJoinRootSceneWeatherTimeAndModule) {
  struct Case {
    const char* scene;
    // Numbers from the scene: weather 0 to 3 is clear, clouds, rain, fog and time 0 to 3 is
    // morning, day, evening, nighttime. Values outside, such as 9 and -1, fall back to the first
    // name of each.
    int32_t weather, time;
    // The key with weather and time comes first, because the search takes the first key that has a
    // value. Without a scene only the root and the module remain.
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"town", 2, 2, {"R.town#rain_evening.inventory", "R.town.inventory"}},
      {"town", 0, 1, {"R.town#clear_day.inventory", "R.town.inventory"}},
      {"town", 3, 3, {"R.town#fog_nighttime.inventory", "R.town.inventory"}},
      {"town", 1, 0, {"R.town#clouds_morning.inventory", "R.town.inventory"}},
      {"town", 9, -1, {"R.town#clear_morning.inventory", "R.town.inventory"}},
      {nullptr, 2, 2, {"R.inventory"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.keys, moduleAmbientKeys("R", c.scene, c.weather, c.time, "inventory"))
        << (c.scene ? c.scene : "no scene");
  }
}

// The weather and time of day of the scene the test makes current.
class AmbWeatherFacade : public NoSceneFacade {
 public:
  int sceneSkyWeather() const override { return weather; }
  int sceneSkyLightMode() const override { return time; }
  // With the time below, this gives the key part clear_day until a test changes it.
  int weather = 0;
  int time = 1;
};

// Puts the test's own variables, game, modules and facade in place of the global ones and steps
// them together with a real sound system. Whatever SetUp replaces, TearDown puts back, so tests do
// not see each other's state.
class SFModuleAmbientTest : public soundtest::SoundFixture {
 protected:
  // Each alias is a generated sine tone in the section of its channel. The lengths matter to the
  // tests: a bird ends after 0.3 s, while rain_loop lasts 1 s and has to loop to be heard for
  // longer.
  std::vector<FixtureSection> soundSections() const override {
    return {
        {".ogg@ambient",
         {{"rain_loop", oggtest::encodeSine(44100, 2, 1.0)},
          {"bird1", oggtest::encodeSine(44100, 2, 0.3)},
          {"bird2", oggtest::encodeSine(44100, 2, 0.3)},
          {"wind", oggtest::encodeSine(44100, 2, 1.0)}}},
        {".ogg@music", {{"theme", oggtest::encodeSine(44100, 2, 2.0)}}},
        {".ogg@effect", {{"click", oggtest::encodeSine(44100, 2, 1.0)}}},
    };
  }

  void SetUp() override {
    // The base goes first, since the sound system has to exist before modules and variables refer
    // to it.
    SoundFixture::SetUp();
    // The old pointers are read before they are overwritten below, or TearDown would put the
    // test's own objects back.
    savedVariables = g_scriptVariables;
    savedGame = g_saveGame;
    savedModules = g_sfModules;
    savedFacade = scriptWorldServices().facade;
    savedSettings = sfModuleSettings();
    ASSERT_TRUE(variables.loadDefaults());
    g_scriptVariables = &variables;
    g_saveGame = &game;
    g_sfModules = &manager;
    scriptWorldServices().facade = &facade;
    // Default settings for each test, because one of them changes the blend time and that would
    // alter the fades of the others.
    sfModuleSettings() = SFModuleSettings();
    // Both generators start from fixed seeds, so the delays and picks repeat from run to run.
    programRandom().seed(1);
    platform::srand(1);
  }
  void TearDown() override {
    // The scene stops being the current one before it is released, so nothing can reach it through
    // the global in between.
    setCurrentScene(nullptr);
    scene.release();
    sfModuleSettings() = savedSettings;
    scriptWorldServices().facade = savedFacade;
    g_sfModules = savedModules;
    g_saveGame = savedGame;
    g_scriptVariables = savedVariables;
    // The module sounds go before the sound system does.
    sound->releaseAll();
    SoundFixture::TearDown();
  }

  ScriptVariable* root() { return variables.root(VAR_GLOBALS); }
  // The cell at the path, made when missing and emptied of children.
  ScriptVariable& cell(const std::string& path) {
    // Creating comes before finding, so the pointer below is not null for a path that did not
    // exist yet.
    EXPECT_TRUE(ScriptVariable::createPath(root(), path.c_str()));
    ScriptVariable* found = ScriptVariable::findByPath(root(), path.c_str());
    // A cell may hold an earlier case's array. Without the clear its elements would mix with the
    // new ones.
    found->clear(true);
    return *found;
  }
  void setText(const std::string& path, const char* text) { cell(path).setString(text); }
  // An array of elements named by alias with their settings.
  void setArray(const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& elements) {
    ScriptVariable& array = cell(path);
    // The type is set first so that an empty element list still leaves an array and not an empty
    // value. The search for entries treats the two differently.
    array.setType(SV_ARRAY);
    for (const auto& e : elements) array.appendChild(e.first.c_str(), 0).setString(e.second);
  }

  // One frame: the sound update (frame step 5), the interface's modules and
  // their ambient sounds (step 6), then the decoding thread and the sink.
  void frame() {
    // The sound update runs before the modules, so a sound made in this frame gets its first
    // update in the next one. Tests that check for playing straight after a scene change therefore
    // run two frames.
    const TimeFrame f = frameAt(now, kDelta);
    sound->update(f, 1);
    manager.update(f);
    // The clock moves on only here, after both updates have used the same time.
    now = runThread(now, kDelta, kDelta);
  }
  void run(double seconds) {
    // The clock is a sum of many 0.05 steps and may end a hair below the target. The small margin
    // keeps that rounding from adding one more frame.
    const double end = now + seconds - 1e-9;
    while (now < end) frame();
  }

  Sound* ambient(int32_t channel, const std::string& alias) {
    // Module sounds carry a prefix in their instance name, so the plain alias alone would not find
    // them. The result is null when there is no such sound or it is of another type.
    return dynamic_cast<Sound*>(
        sound->findGlobalSound(channel, (std::string(kModuleAmbientPrefix) + alias).c_str()));
  }
  int ambientCount() {
    int count = 0;
    for (int32_t ch = 0; ch < SoundSystem::kChannels; ++ch) {
      // The channels are shared with sounds that modules did not make, so only names that begin
      // with the prefix are counted.
      for (int32_t i = 0; i < sound->globalSoundCount(ch); ++i) {
        if (std::string(sound->globalSoundAt(ch, i)->instanceName())
                .rfind(kModuleAmbientPrefix, 0) == 0) {
          ++count;
        }
      }
    }
    return count;
  }
  // A null sound counts as not playing, so the result of ambient() can be passed in unchecked.
  static bool playing(const Sound* s) { return s && (s->flags & SceneSound::kPlaying); }
  // The loudest sample the sink holds.
  static int sinkPeak() {
    uint32_t frames = 0;
    const int16_t* samples = platform::test::sinkSamples(&frames);
    int peak = 0;
    // The sink holds two samples per frame, hence frames * 2. With no buffer the loop is skipped
    // and the peak is 0.
    for (uint32_t i = 0; samples && i < frames * 2; ++i)
      peak = std::max(peak, std::abs(samples[i]));
    return peak;
  }

  // Twenty frames to the second, so measured times are exact only to 0.05 s and the checks leave
  // room for that.
  static constexpr double kDelta = 0.05;
  // The clock starts at 10 and not at 0; the pick group test subtracts this.
  double now = 10.0;
  ScriptVariables variables;
  ScriptVariables* savedVariables = nullptr;
  SaveGame game;
  SaveGame* savedGame = nullptr;
  SFModuleScriptManager manager;
  SFModuleScriptManager* savedModules = nullptr;
  AmbWeatherFacade facade;
  ScriptWorldFacade* savedFacade = nullptr;
  SFModuleSettings savedSettings;
  Scene scene{"game"};
};

TEST_F(SFModuleAmbientTest, ElementNamesAreLowerCasedAndATextKeepsItsCase) {
  setArray(kAmbRoot + ".a", {{"Music:Theme", "MERGE"}, {"enabled>x", ""}, {"#Bird1", "1"}});
  setText(kAmbRoot + ".b", "Rain_Loop");
  setArray(kAmbRoot + ".c", {});
  const std::vector<AmbEntry> a = collectModuleAmbientEntries({kAmbRoot + ".a"}, false);
  // Three elements give two entries: "enabled>x" is a switch and not a sound.
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ("theme", a[0].alias);
  EXPECT_EQ(AmbEntry::kMerge, a[0].flags);
  EXPECT_EQ("bird1", a[1].alias);
  const std::vector<AmbEntry> b = collectModuleAmbientEntries({kAmbRoot + ".b"}, false);
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ("Rain_Loop", b[0].alias);
  EXPECT_EQ(AmbEntry::kLoop, b[0].flags);
  // A key that is missing or empty passes to the next; an empty array does not.
  EXPECT_EQ(1u, collectModuleAmbientEntries({kAmbRoot + ".none", kAmbRoot + ".b"}, false).size());
  // An array without elements is still a value and ends the search, so a scene can be kept silent
  // although a later key has a sound.
  EXPECT_TRUE(collectModuleAmbientEntries({kAmbRoot + ".c", kAmbRoot + ".b"}, false).empty());
}

TEST_F(SFModuleAmbientTest, ATextNamesOneLoopThatFadesOutWhenTheSceneHasNone) {
  setText(kAmbRoot + ".inventory", "rain_loop");
  manager.setScene("inventory");
  frame();
  Sound* rain = ambient(SOUND_CHANNEL_Ambient, "rain_loop");
  ASSERT_NE(nullptr, rain);
  EXPECT_EQ(1, ambientCount());
  EXPECT_TRUE(rain->flags & Sound::kLoop);
  // The frame has taken the change and cleared the flag, or each later frame would be treated as a
  // scene change and shorten the delays.
  EXPECT_EQ(0u, manager.flags() & SFModuleScriptManager::kSceneChanged);
  run(1.5);
  // Past its one second: it loops and is heard.
  ASSERT_EQ(rain, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  EXPECT_TRUE(playing(rain));
  // The sink must hold a clear signal: a sound that is flagged as playing but gives silence fails
  // here.
  EXPECT_GT(sinkPeak(), 1000);
  EXPECT_FLOAT_EQ(1.0f, rain->script().blend.value);

  // There is no variable for map, so the loop is no longer wanted. It fades out over about one
  // second and is not cut off: half way at 0.5 s, still there at 0.9 s, gone at 1.2 s.
  manager.setScene("map");
  run(0.5);
  ASSERT_EQ(rain, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  EXPECT_GT(rain->script().blend.value, 0.2f);
  EXPECT_LT(rain->script().blend.value, 0.8f);
  run(0.4);
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  run(0.3);
  EXPECT_EQ(nullptr, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  EXPECT_EQ(0, ambientCount());
}

TEST_F(SFModuleAmbientTest, TheBlendTimeFadesInAllButEffectsHashesAndMerges) {
  struct Case {
    const char* element;
    const char* setting;
    int32_t channel;
    const char* alias;
    bool loops;
    bool fades;
  };
  const Case cases[] = {
      {"music:theme", "merge", SOUND_CHANNEL_Music, "theme", false, false},
      {"rain_loop", "", SOUND_CHANNEL_Ambient, "rain_loop", true, true},
      {"ambient_loop:wind", "", SOUND_CHANNEL_AmbientLoop, "wind", true, true},
      {"effect:click", "", SOUND_CHANNEL_Effect, "click", true, false},
      {"#rain_loop", "", SOUND_CHANNEL_Ambient, "rain_loop", false, false},
  };
  // A fade-in of 2 s is long enough to be caught half way after 1 s and to be complete after 2.2
  // s.
  sfModuleSettings().ambientBlendTime = 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // Sounds from the last case would still be found under their names and counted.
    sound->releaseAll();
    setArray(kAmbRoot + ".inventory", {{c.element, c.setting}});
    manager.setScene("inventory");
    frame();
    // The second frame gives the new sound its first update, and only then is it playing.
    frame();
    Sound* s = ambient(c.channel, c.alias);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, ambientCount());
    EXPECT_EQ(c.loops, (s->flags & Sound::kLoop) != 0);
    EXPECT_TRUE(playing(s));
    if (!c.fades) {
      // Only 0.1 s has passed, a twentieth of the blend time, so a full value here means that no
      // fade was applied.
      EXPECT_FLOAT_EQ(1.0f, s->script().blend.value);
    } else {
      run(1.0);
      EXPECT_GT(s->script().blend.value, 0.2f);
      EXPECT_LT(s->script().blend.value, 0.8f);
      run(1.2);
      EXPECT_FLOAT_EQ(1.0f, s->script().blend.value);
    }
    // An empty scene name asks for no sounds. The 1.3 s that follow are longer than the fade-out,
    // so the channels are empty for the next case.
    manager.setScene("");
    run(1.3);
  }
}

TEST_F(SFModuleAmbientTest, ANegativeDelayPlaysOnceWhileAZeroDelayRepeats) {
  struct Case {
    const char* setting;
    bool again;  // a new sound after the end
  };
  for (const Case& c : {Case{"-1", false}, Case{"0", true}}) {
    SCOPED_TRACE(c.setting);
    sound->releaseAll();
    setArray(kAmbRoot + ".inventory", {{"#bird1", c.setting}});
    manager.setScene("inventory");
    frame();
    frame();
    Sound* first = ambient(SOUND_CHANNEL_Ambient, "bird1");
    ASSERT_TRUE(playing(first));
    // The value is copied because the sound may be gone a few frames later. A new sound has the
    // same name, so the identity is what tells the two apart.
    const uint32_t identity = first->identity();
    std::vector<uint32_t> seen{identity};
    // Thirty frames are 1.5 s, five times the length of the bird, so there is time for several
    // repeats.
    for (int i = 0; i < 30; ++i) {
      frame();
      // Inside this block now is the sound and hides the fixture's clock of the same name.
      if (Sound* now = ambient(SOUND_CHANNEL_Ambient, "bird1")) {
        if (now->identity() != seen.back()) seen.push_back(now->identity());
      }
    }
    EXPECT_EQ(c.again, seen.size() > 1);
    if (!c.again) {
      // The finished sound may still exist or be gone already; both count as not playing.
      EXPECT_FALSE(playing(ambient(SOUND_CHANNEL_Ambient, "bird1")));
    }
    manager.setScene("");
    run(1.3);
  }
}

TEST_F(SFModuleAmbientTest, APickGroupPlaysOneMemberAtATimeAfterItsDelay) {
  setArray(kAmbRoot + ".inventory", {{"#bird1", "5;10"}, {"#bird2", "5;10"}});
  manager.setScene("inventory");
  std::vector<double> starts, ends;
  bool wasPlaying = false;
  std::vector<std::string> played;
  // Sixty seconds are enough for the five starts asked for below: one round takes at most about
  // 10.8 s, a delay of up to 10.2 s and 0.6 s of sound.
  while (now < 70.0) {
    frame();
    Sound* one = ambient(SOUND_CHANNEL_Ambient, "bird1");
    Sound* two = ambient(SOUND_CHANNEL_Ambient, "bird2");
    // The group is checked by existence and not only by playing, so a second member may not even
    // be made while the first is there.
    ASSERT_FALSE(one && two) << "two birds at " << now;
    const bool isPlaying = playing(one) || playing(two);
    // A start is a frame that plays after one that did not, and an end is the reverse. Both are
    // noted at the end of their frame, which explains the 0.2 s allowed on top of the longest
    // delay.
    if (isPlaying && !wasPlaying) {
      starts.push_back(now);
      played.push_back(one ? "bird1" : "bird2");
    }
    if (!isPlaying && wasPlaying) ends.push_back(now);
    wasPlaying = isPlaying;
  }
  ASSERT_GE(starts.size(), 5u);
  // After the scene change the first may come at once.
  EXPECT_LE(starts[0] - 10.0, 10.2);
  for (size_t i = 1; i < starts.size(); ++i) {
    // The delay runs from the end of the last bird and not from its start. A new start needs a
    // silent frame before it, so ends[i - 1] exists.
    const double gap = starts[i] - ends[i - 1];
    EXPECT_GE(gap, 5.0 - 0.01) << i;
    EXPECT_LE(gap, 10.0 + 0.2) << i;
    // Each plays its 0.3 s once (its envelope would allow 0.2 s more).
    EXPECT_GE(ends[i - 1] - starts[i - 1], 0.25) << i;
    EXPECT_LE(ends[i - 1] - starts[i - 1], 0.6) << i;
  }
  // Both members get their turn.
  EXPECT_NE(played.end(), std::find(played.begin(), played.end(), "bird1"));
  EXPECT_NE(played.end(), std::find(played.begin(), played.end(), "bird2"));
}

TEST_F(SFModuleAmbientTest, AMissingSoundEmptiesItsVariableAndIsNotTriedAgain) {
  setText(kAmbRoot + ".map", "ghost");
  setArray(kAmbRoot + ".inventory", {{"phantom", ""}, {"rain_loop", ""}});
  manager.setScene("map");
  frame();
  EXPECT_EQ(0, ambientCount());
  ScriptVariable* text = ScriptVariable::findByPath(root(), (kAmbRoot + ".map").c_str());
  ASSERT_NE(nullptr, text);
  EXPECT_TRUE(text->isEmpty());

  manager.setScene("inventory");
  frame();
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  ScriptVariable& array = *ScriptVariable::findByPath(root(), (kAmbRoot + ".inventory").c_str());
  // The element is emptied where it stands and not removed, so the others keep their index while
  // the array is being walked.
  ASSERT_EQ(2, array.childCount());
  EXPECT_TRUE(array.child(0).isEmpty());
  // The name of an element is what selects the sound, so the name is cleared as well as the value.
  EXPECT_EQ("", array.child(0).name());
  EXPECT_EQ("rain_loop", array.child(1).name());
  // With the sound log on a try would say so; no frame tries again.
  setDebugSwitches(DEBUG_SOUND_LOG);
  log.clear();
  run(0.5);
  EXPECT_FALSE(log.contains("NOT found"));
  EXPECT_EQ(1, ambientCount());
}

TEST_F(SFModuleAmbientTest, AFalseSwitchLeavesItsEntryOut) {
  struct Case {
    int switchValue;  // -1 none, else the boolean
    bool rain;
  };
  const Case cases[] = {{-1, true}, {0, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switchValue);
    sound->releaseAll();
    // Filling the array again also removes the switch that the last case added.
    setArray(kAmbRoot + ".inventory", {{"rain_loop", ""}, {"music:theme", "merge"}});
    if (c.switchValue >= 0) {
      ScriptVariable& array =
          *ScriptVariable::findByPath(root(), (kAmbRoot + ".inventory").c_str());
      // A switch is a further element named "enabled>" and then the element it controls. Only the
      // entry with that name is affected, so the music stays in each case.
      array.appendChild("enabled>rain_loop", 0).setBool(c.switchValue != 0);
    }
    manager.setScene("inventory");
    frame();
    EXPECT_EQ(c.rain, ambient(SOUND_CHANNEL_Ambient, "rain_loop") != nullptr);
    EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Music, "theme"));
    // The switch itself names no sound.
    EXPECT_EQ(c.rain ? 2 : 1, ambientCount());
  }
}

TEST_F(SFModuleAmbientTest, WithTheMasterSilentNothingIsMadeAndTheVariablesStay) {
  setText(kAmbRoot + ".map", "rain_loop");
  setArray(kAmbRoot + ".inventory", {{"#bird1", "1"}, {"ghost", ""}});
  // Either of the two values at zero is enough to silence the master, so each is tried alone while
  // the other keeps its value.
  for (float* master : {&sound->volumes.master.volume, &sound->volumes.master.factor}) {
    const float before = *master;
    *master = 0.0f;
    // Both forms of a variable are tried, the single text and the array.
    for (const char* scene : {"map", "inventory"}) {
      manager.setScene(scene);
      run(0.2);
      EXPECT_EQ(0, ambientCount()) << scene;
    }
    EXPECT_EQ("rain_loop",
              ScriptVariable::findByPath(root(), (kAmbRoot + ".map").c_str())->toString());
    ScriptVariable& array = *ScriptVariable::findByPath(root(), (kAmbRoot + ".inventory").c_str());
    // There is no sound called ghost. With the master heard, the try would have emptied this name,
    // so finding it intact shows that no try was made.
    EXPECT_EQ("ghost", array.child(1).name());
    *master = before;
  }
  // Heard again, the set-up is all there.
  manager.setScene("map");
  frame();
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
}

TEST_F(SFModuleAmbientTest, TheSceneAndItsWeatherSelectTheKeyBeforeThePlainOne) {
  // The scene's name in the saved game is what appears in the keys below.
  game.scene = "game";
  setText(kAmbRoot + ".inventory", "bird1");  // without a scene only
  setText(kAmbRoot + ".game.inventory", "rain_loop");
  setArray(kAmbRoot + ".game#rain_evening.inventory", {{"music:theme", "merge"}});
  manager.setScene("inventory");
  frame();
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Ambient, "bird1")) << "no current scene";
  // The scene is current now: clear weather at daytime has no key of its own.
  setCurrentScene(&scene);
  frame();
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  facade.weather = 2;
  facade.time = 2;
  // No setScene call comes before this frame: the keys are built anew as frames pass, so a change
  // of weather alone changes the sounds.
  frame();
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Music, "theme"));
  // An empty value counts as none: the plain scene key again.
  setText(kAmbRoot + ".game#rain_evening.inventory", "");
  frame();
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  // Longer than the fade-out, so the sounds of the two earlier keys are gone and only the rain is
  // left.
  run(1.2);
  EXPECT_EQ(nullptr, ambient(SOUND_CHANNEL_Music, "theme"));
  EXPECT_EQ(nullptr, ambient(SOUND_CHANNEL_Ambient, "bird1"));
}

TEST_F(SFModuleAmbientTest, WhileTheGameLoadsEverythingFadesAndTheSceneChangeWaits) {
  setText(kAmbRoot + ".inventory", "rain_loop");
  manager.setScene("inventory");
  run(0.5);
  Sound* rain = ambient(SOUND_CHANNEL_Ambient, "rain_loop");
  ASSERT_TRUE(playing(rain));
  game.sceneLoading = true;
  // Going to another scene and back raises the change flag while the name ends as it was, so only
  // the loading state can be what silences the rain.
  manager.setScene("map");
  manager.setScene("inventory");
  run(1.3);
  EXPECT_EQ(0, ambientCount());
  // The keys were not read: the change is still to be taken.
  EXPECT_TRUE(manager.flags() & SFModuleScriptManager::kSceneChanged);
  game.sceneLoading = false;
  // The first frame after loading reads the keys again, takes the waiting change and makes the
  // loop anew.
  frame();
  EXPECT_FALSE(manager.flags() & SFModuleScriptManager::kSceneChanged);
  EXPECT_NE(nullptr, ambient(SOUND_CHANNEL_Ambient, "rain_loop"));
  // Without a scene name nothing is wanted either.
  manager.setScene("");
  run(1.3);
  EXPECT_EQ(0, ambientCount());
}

TEST_F(SFModuleAmbientTest, ALongAliasFindsItsSoundAgain) {
  // The sound's name is cut to its field; the entry must still know it.
  const std::string alias = "rain_loop" + std::string(111, 'x');
  setText(kAmbRoot + ".map", alias.c_str());
  // An alias variable leads the long name to a sound that exists; otherwise the entry would be
  // emptied as missing.
  setText("sounds.alias.alias_shared.ogg." + alias, "rain_loop");
  manager.setScene("map");
  run(0.5);
  // Ten frames have passed. If the lookup did not allow for the cut name, further frames would add
  // more sounds.
  EXPECT_EQ(1, ambientCount());
}

TEST_F(SFModuleAmbientTest, RandomVariableTreesNeverBreakTheStep) {
  // The names mix usable aliases with a switch, prefixes with nothing behind them, an unknown
  // sound, a name with a dot and an empty one.
  const char* const names[] = {"rain_loop",
                               "#bird1",
                               "#bird2",
                               "music:theme",
                               "enabled>rain_loop",
                               "#",
                               "effect:",
                               "ghost",
                               "a.b",
                               "ambient_loop:rain_loop",
                               "#music:bird1",
                               "RAIN_LOOP",
                               ""};
  const char* const settings[] = {"",   "merge",   "5;10",  "0",   "-1",  ";",   "1;",
                                  ",,", "0.1;0.2", "-3;-1", "x;y", "1e9", "0.05"};
  // The test's own choices come from the C library's generator, apart from the program generator
  // that draws the delays. The fixed seed makes the rounds repeat.
  std::srand(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    ScriptVariable& array = cell(kAmbRoot + ".inventory");
    array.setType(SV_ARRAY);
    const int count = std::rand() % 6;
    for (int i = 0; i < count; ++i) {
      // Both tables have 13 entries, the bound used in the draws; it must change with them.
      ScriptVariable& e = array.appendChild(names[std::rand() % 13], 0);
      switch (std::rand() % 5) {
        case 0:
          e.setBool(std::rand() % 2 == 0);
          break;
        case 1:
          e.setNumber(float(std::rand() % 20) - 5.0f);
          break;
        case 2:
          // An array where a setting is expected: the step has to cope with an element that has
          // children.
          e.setType(SV_ARRAY);
          e.appendChild("x", 0).setString("1");
          break;
        default:
          e.setString(settings[std::rand() % 13]);
          break;
      }
    }
    // In about one round in four a single text replaces the whole array, so the form of the
    // variable changes between rounds too.
    if (std::rand() % 4 == 0) setText(kAmbRoot + ".inventory", names[std::rand() % 13]);
    manager.setScene(std::rand() % 5 == 0 ? "elsewhere" : "inventory");
    for (int f = 0; f < 4; ++f) {
      frame();
      // A sound that exists is never made a second time.
      for (int32_t ch = 0; ch < SoundSystem::kChannels; ++ch) {
        for (int32_t i = 0; i < sound->globalSoundCount(ch); ++i) {
          // A name leads to a single index. If two sounds shared a name, one of them would not get
          // its own index back and would fail here.
          EXPECT_EQ(i,
                    sound->findGlobalSoundIndex(ch, sound->globalSoundAt(ch, i)->instanceName()));
        }
      }
    }
    // Nothing wanted: every sound goes within its fade.
    manager.setScene("");
    run(1.3);
    // A sound left over would spoil the rounds that follow, so the test stops at the first one.
    ASSERT_EQ(0, ambientCount());
  }
}

}  // namespace

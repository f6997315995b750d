// The script classes "SoundManager" and "Sound" in the engine's real script
// state: the channel checks, the volume pair, global sounds made, played
// once and released, scene sounds through the facade, the methods of
// "Sound" with its events and envelope, and sounds that went away while a
// script held them.
#include "sound/sound_script_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/blender_script.h"
#include "script/script_engine.h"
#include "sound/sound.h"
#include "sound/sound_voice.h"
#include "sound/sound_volume_math.h"
#include "tests/script/script_host.h"
#include "tests/sound/sound_fixture.h"

namespace {

// Scene sounds kept by name per channel, made as the scene makes them.
class ListFacade : public SoundSceneFacade {
 public:
  ~ListFacade() override { clear(); }
  SceneSound* findSceneSound(int32_t channel, const char* name) override {
    auto at = sounds.find({channel, name});
    return at == sounds.end() ? nullptr : at->second;
  }
  SceneSound* createSceneSound(int32_t channel, const char* name, const char* alias,
                               uint32_t flags) override {
    Sound* made = g_sound->createGlobalSound(channel, name, alias, flags | 4, nullptr);
    if (made) sounds[{channel, name}] = made;
    return made;
  }
  bool deleteSceneSound(int32_t channel, const char* name) override {
    auto at = sounds.find({channel, name});
    if (at == sounds.end()) return false;
    if (at->second->flags & Sound::kPlaying) at->second->stop(true);
    delete at->second;
    sounds.erase(at);
    return true;
  }
  void clear() {
    for (auto& entry : sounds) delete entry.second;
    sounds.clear();
  }
  std::map<std::pair<int32_t, std::string>, Sound*> sounds;
};

class SoundScriptClassesTest : public soundtest::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    previousEngine = g_scriptEngine;
    g_scriptEngine = &engine;
    scripts.add("sound_handlers",
                "stops = 0\nplays = 0\n"
                "function on_stop(sound) stops = stops + 1; stopped = sound:name() end\n"
                "function on_play(sound) plays = plays + 1 end\n");
    engine.setResourceReader(&scripts);
    ASSERT_TRUE(engine.open());
    registerBlender(engine.state());
    registerSoundScriptClasses(engine.state());
    setSoundSceneFacade(&facade);
    log.clear();
  }
  void TearDown() override {
    setSoundSceneFacade(nullptr);
    facade.clear();
    sound->releaseAll();
    engine.close();
    engine.setResourceReader(nullptr);
    g_scriptEngine = previousEngine;
    SoundFixture::TearDown();
  }

  std::string run(const std::string& text) { return runLuaText(engine.state(), text); }
  std::string global(const char* name) { return luaGlobalText(engine.state(), name); }
  // The value of a Lua expression as text.
  std::string value(const std::string& expression) {
    const std::string error = run("value_ = tostring(" + expression + ")");
    return error.empty() ? global("value_") : "error: " + error;
  }

  // The thread's cycles and the global sounds' updates, for `seconds`.
  void play(double seconds) {
    const double end = now + seconds - 1e-9;
    while (now < end) {
      now = runThread(now, 0.05);
      sound->update(frameAt(now), 1);
    }
  }

  // The DirectSound volume of a sound's buffer.
  static int32_t bufferVolume(Sound* s) {
    int32_t volume = 1;
    if (s && s->voice() && s->voice()->buffer().dsBuffer) s->voice()->buffer().dsBuffer->GetVolume(&volume);
    return volume;
  }

  ScriptEngine engine;
  ScriptEngine* previousEngine = nullptr;
  MemoryScripts scripts;
  ListFacade facade;
  double now = 10.0;
};

TEST_F(SoundScriptClassesTest, ChannelsOutsideTheFiveAreRefusedAndTheVolumePairTakesTheMaster) {
  EXPECT_EQ("SoundManager", value("soundManager:classof()"));
  EXPECT_EQ("0 1 2 3 4 6",
            value("SoundManager.Effect .. ' ' .. SoundManager.Voice .. ' ' .. "
                  "SoundManager.Ambient .. ' ' .. SoundManager.AmbientLoop .. ' ' .. "
                  "SoundManager.Music .. ' ' .. SoundManager.Master"));
  const char* refused[] = {"soundManager:gTest(5, 'x')", "soundManager:gGet(6, 'x')",
                           "soundManager:gPlay(-1, nil, 'click')", "soundManager:test(7, 'x')",
                           "soundManager:create(5, 'a', 'click')", "soundManager:delete(9, 'a')"};
  for (const char* call : refused) {
    log.clear();
    const std::string result = value(call);
    EXPECT_TRUE(result == "false" || result == "nil") << call << " " << result;
    EXPECT_TRUE(log.has("Use valid sound channel")) << call;
  }
  log.clear();
  EXPECT_EQ("", run("soundManager:set_volume(5, 50)"));
  EXPECT_TRUE(log.has("Use valid sound channel"));
  EXPECT_EQ("0", value("soundManager:get_volume(5)"));
  for (int channel = 0; channel < 5; ++channel) EXPECT_FLOAT_EQ(1.0f, sound->volumes.channels[channel].factor);

  EXPECT_EQ("", run("soundManager:set_volume(SoundManager.Music, 25)"));
  EXPECT_FLOAT_EQ(0.25f, sound->volumes.channels[SOUND_CHANNEL_Music].factor);
  EXPECT_EQ("25", value("soundManager:get_volume(SoundManager.Music)"));
  // The master halves every playing sound at once.
  ASSERT_EQ("", run("a = soundManager:gCreate(SoundManager.Effect, 'a', 'long3') a:play()"
                    " b = soundManager:gCreate(SoundManager.Ambient, 'b', 'wind') b:play()"));
  Sound* a = dynamic_cast<Sound*>(sound->findGlobalSound(SOUND_CHANNEL_Effect, "a"));
  Sound* b = dynamic_cast<Sound*>(sound->findGlobalSound(SOUND_CHANNEL_Ambient, "b"));
  ASSERT_TRUE(a && b);
  ASSERT_EQ("", run("a:volume(90) b:volume(90) a:volume(100) b:volume(100)"));
  const int32_t beforeA = bufferVolume(a);
  const int32_t beforeB = bufferVolume(b);
  EXPECT_EQ(directSoundVolume(100.0f * sound->channelFactor(SOUND_CHANNEL_Effect)), beforeA);
  const int refreshes = sound->volumeRefreshes;
  EXPECT_EQ("", run("soundManager:set_volume(SoundManager.Master, 50)"));
  EXPECT_EQ(refreshes + 1, sound->volumeRefreshes);
  EXPECT_EQ("50", value("soundManager:get_volume(SoundManager.Master)"));
  EXPECT_NEAR(beforeA - 1000, bufferVolume(a), 1);
  EXPECT_NEAR(beforeB - 1000, bufferVolume(b), 1);
}

TEST_F(SoundScriptClassesTest, AOneShotGetsAnAutomaticNameAndGoesAfterItsEnd) {
  ASSERT_EQ("", run("shot = soundManager:gPlay(SoundManager.Effect, nil, 'click')"));
  const std::string name = value("shot:name()");
  ASSERT_EQ(20u, name.size()) << name;
  EXPECT_EQ(0u, name.find("AUTO-effect-"));
  EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789ABCDEF", 12));
  Sound* shot = dynamic_cast<Sound*>(sound->findGlobalSound(SOUND_CHANNEL_Effect, name.c_str()));
  ASSERT_NE(nullptr, shot);
  EXPECT_NE(0u, shot->flags & Sound::kPlaying);
  EXPECT_NE(0u, shot->flags & Sound::kOneShot);
  play(1.0);  // the click lasts 0.3 s
  EXPECT_EQ(nullptr, sound->findGlobalSound(SOUND_CHANNEL_Effect, name.c_str()));
  EXPECT_EQ(0, sound->globalSoundCount(SOUND_CHANNEL_Effect));
  // The script still holds it: every method misses quietly.
  EXPECT_EQ("false", value("shot:play()"));
  EXPECT_EQ("", value("shot:name()"));
  EXPECT_EQ("nil", value("shot.blend"));

  // A label reaches the sound log's line for a missing file.
  setDebugSwitches(DEBUG_SOUND_LOG);
  EXPECT_EQ("nil", value("soundManager:gPlay(SoundManager.Effect, nil, 'nothing', 'menu')"));
  EXPECT_TRUE(log.has("menu>effect: Sound resource [nothing] NOT found"));
}

TEST_F(SoundScriptClassesTest, ASecondGlobalSoundOfOneNameIsRefusedWhileTheFirstPlays) {
  ASSERT_EQ("", run("first = soundManager:gPlay(SoundManager.Effect, 'bang', 'long3')"));
  EXPECT_EQ("nil", value("soundManager:gPlay(SoundManager.Effect, 'bang', 'click')"));
  EXPECT_TRUE(log.has("Global sound [bang] already exist"));
  EXPECT_EQ("true", value("soundManager:gTest(SoundManager.Effect, 'bang')"));
  EXPECT_EQ("bang", value("soundManager:gGet(SoundManager.Effect, 'bang'):name()"));
  Sound* first = dynamic_cast<Sound*>(sound->findGlobalSound(SOUND_CHANNEL_Effect, "bang"));
  ASSERT_NE(nullptr, first);
  EXPECT_NE(0u, first->flags & Sound::kPlaying);
  EXPECT_EQ("nil", value("soundManager:gGet(SoundManager.Effect, 'other')"));
  EXPECT_TRUE(log.has("Can't get sound with name [other]: Not Found"));
  EXPECT_EQ("false", value("soundManager:gDelete(SoundManager.Effect, 'other')"));
  EXPECT_TRUE(log.has("Can't find global sound [other]: Sound Delete failed"));
}

TEST_F(SoundScriptClassesTest, AScriptStopFiresNoStopEventAndAnEngineStopDoes) {
  ASSERT_EQ("", run("s = soundManager:gCreate(SoundManager.Effect, 's', 'long3')\n"
                    "s:setEvent(16, 'on_stop') s:setEvent(15, 'on_play')"));
  EXPECT_EQ("on_stop", value("s:getEvent(16)"));
  EXPECT_EQ("", value("s:getEvent(3)"));
  EXPECT_EQ("true", value("s:play()"));
  EXPECT_EQ("1", global("plays"));
  EXPECT_EQ("true", value("s:stop()"));
  EXPECT_EQ("0", global("stops"));
  EXPECT_EQ("true", value("s:play()"));
  // Deleting it is the engine's stop.
  EXPECT_EQ("true", value("soundManager:gDelete(SoundManager.Effect, 's')"));
  EXPECT_EQ("1", global("stops"));
  EXPECT_EQ("s", global("stopped"));
  EXPECT_EQ("false", value("s:stop()"));

  ASSERT_EQ("", run("t = soundManager:gCreate(SoundManager.Effect, 't', 'click')"));
  EXPECT_EQ("false", value("t:setEvent(16, nil)"));
  EXPECT_TRUE(log.has("Can't set event Sound::[t].onStop to [NULL]"));
  EXPECT_EQ("", run("t:setEvent(16, 'on_stop') t:clearEvents()"));
  EXPECT_EQ("", value("t:getEvent(16)"));
}

TEST_F(SoundScriptClassesTest, TheMethodsOfASound) {
  ASSERT_EQ("", run("s = soundManager:gCreate(SoundManager.Music, 'm', 'theme')"));
  EXPECT_EQ("Sound", value("s:classof()"));
  EXPECT_EQ("m", value("s:name()"));
  EXPECT_EQ("false", value("s:freq(2)"));
  EXPECT_EQ("2.0", value("string.format('%.1f', s:duration())"));
  EXPECT_EQ("Blender", value("s.blend:classof()"));
  // The envelope starts it without a play.
  ASSERT_EQ("", run("s.blend:start(0, 0.5) s.blend:run()"));
  Sound* m = dynamic_cast<Sound*>(sound->findGlobalSound(SOUND_CHANNEL_Music, "m"));
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0u, m->flags & Sound::kPlaying);
  play(0.2);
  EXPECT_NE(0u, m->flags & Sound::kPlaying);
  // delete asks for the release after a fade.
  ASSERT_EQ("", run("s:delete(0.2)"));
  EXPECT_NE(0u, m->flags & Sound::kAutoRelease);
  play(3.0);
  EXPECT_EQ(0, sound->globalSoundCount(SOUND_CHANNEL_Music));
}

TEST_F(SoundScriptClassesTest, SceneSoundsGoThroughTheFacade) {
  EXPECT_EQ("nil", value("soundManager:create(SoundManager.Effect, '', 'click')"));
  EXPECT_TRUE(log.has("Can't create sound on channel [effect]: sound object name is EMPTY!!!"));
  EXPECT_EQ("nil", value("soundManager:create(SoundManager.Effect, 'door', '')"));
  EXPECT_TRUE(
      log.has("Can't create sound [door] on channel [effect]: ogg resource name is EMPTY!!!"));
  ASSERT_EQ("", run("door = soundManager:create(SoundManager.Effect, 'door', 'click')"));
  EXPECT_EQ("door", value("door:name()"));
  EXPECT_EQ(1u, facade.sounds.size());
  EXPECT_EQ(0, sound->globalSoundCount(SOUND_CHANNEL_Effect));
  EXPECT_EQ("true", value("soundManager:test(SoundManager.Effect, 'door')"));
  EXPECT_EQ("false", value("soundManager:test(SoundManager.Voice, 'door')"));
  EXPECT_EQ("door", value("soundManager:get(SoundManager.Effect, 'door'):name()"));
  EXPECT_EQ("nil", value("soundManager:get(SoundManager.Effect, 'window')"));
  EXPECT_TRUE(log.has("Can't get sound with name [window]: Not Found"));
  EXPECT_EQ("true", value("soundManager:delete(SoundManager.Effect, 'door')"));
  EXPECT_TRUE(facade.sounds.empty());
  EXPECT_EQ("nil", value("door.blend"));
  // Without the facade nothing is found or made.
  setSoundSceneFacade(nullptr);
  EXPECT_EQ("false", value("soundManager:test(SoundManager.Effect, 'door')"));
  EXPECT_EQ("nil", value("soundManager:create(SoundManager.Effect, 'door', 'click')"));
}

}  // namespace

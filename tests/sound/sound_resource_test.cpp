// Sound resources and their tables: aliases through the file database and
// the script variables (per scene, shared, "##" variants), the sorted
// tables, sources opened on use and released by the thread after 30 s,
// voices shared by duplication, silent sounds without a device, the release
// steps with their progress and their refusals, and the messages.
#include "sound/sound_resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "objects/object_repository.h"
#include "render/resource_services.h"
#include "script/script_variable.h"
#include "script/script_variables.h"
#include "sound/sound.h"
#include "sound/sound_voice.h"
#include "tests/sound/sound_fixture.h"
#include "world/save_game.h"

namespace {

// Records the progress the packages report.
class ProgressRecorder : public ResourceGameCoreService {
 public:
  platform::CriticalSection& loaderSection() override { return section; }
  void progressStep(int stage, float fraction) override { steps.emplace_back(stage, fraction); }

  platform::CriticalSection section;
  std::vector<std::pair<int, float>> steps;
};

class SoundResourceTest : public soundtest::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    savedVariables = g_scriptVariables;
    savedGame = g_saveGame;
    ASSERT_TRUE(variables.loadDefaults());
    g_scriptVariables = &variables;
    g_saveGame = &game;
    savedCore = resourceServices().gameCore;
    resourceServices().gameCore = &progress;
  }
  void TearDown() override {
    for (Sound* s : made) delete s;
    made.clear();
    resourceServices().gameCore = savedCore;
    g_saveGame = savedGame;
    g_scriptVariables = savedVariables;
    SoundFixture::TearDown();
  }

  void setGlobal(const std::string& path, const char* value) {
    ScriptVariable* root = variables.root(VAR_GLOBALS);
    ASSERT_NE(nullptr, root);
    ASSERT_TRUE(ScriptVariable::createPath(root, path.c_str()));
    ScriptVariable::findByPath(root, path.c_str())->setString(value);
  }

  std::pair<std::string, std::string> resolve(int32_t channel, const char* name) {
    std::string file;
    std::string path;
    packages().resolveAlias(file, path, channel, name);
    return {file, path};
  }

  Sound* keep(Sound* sound) {
    if (sound) made.push_back(sound);
    return sound;
  }
  void drop(Sound* sound) {
    for (size_t i = 0; i < made.size(); ++i) {
      if (made[i] == sound) made.erase(made.begin() + long(i));
    }
    delete sound;
  }

  ScriptVariables variables;
  ScriptVariables* savedVariables = nullptr;
  SaveGame game;
  SaveGame* savedGame = nullptr;
  ProgressRecorder progress;
  ResourceGameCoreService* savedCore = nullptr;
  std::vector<Sound*> made;
};

TEST_F(SoundResourceTest, AliasesComeFromTheFileThenTheSceneThenTheSharedVariables) {
  game.scene = "cellar";
  using Resolved = std::pair<std::string, std::string>;
  // The file itself wins over any variable.
  setGlobal("sounds.alias.alias_cellar.ogg.click", "shot12");
  EXPECT_EQ(Resolved("click", "direct"), resolve(SOUND_CHANNEL_Effect, "click"));
  // No file "door": the scene's variable, then the shared one, else the name.
  EXPECT_EQ(Resolved("door", "direct"), resolve(SOUND_CHANNEL_Effect, "door"));
  setGlobal("sounds.alias.alias_shared.ogg.door", "door_shared");
  EXPECT_EQ(Resolved("door_shared", "sounds.alias.alias_shared.ogg.door"),
            resolve(SOUND_CHANNEL_Effect, "door"));
  setGlobal("sounds.alias.alias_cellar.ogg.door", "door_cellar");
  EXPECT_EQ(Resolved("door_cellar", "sounds.alias.alias_cellar.ogg.door"),
            resolve(SOUND_CHANNEL_Effect, "door"));
  // Another scene sees only the shared alias.
  game.scene = "yard";
  EXPECT_EQ("door_shared", resolve(SOUND_CHANNEL_Effect, "door").first);
  // A file of another channel's group is not the channel's file.
  EXPECT_EQ(Resolved("hello", "direct"), resolve(SOUND_CHANNEL_Voice, "hello"));
  EXPECT_EQ(Resolved("hello", "direct"), resolve(SOUND_CHANNEL_Effect, "hello"));
  // Both ambient channels share one group.
  EXPECT_EQ(Resolved("wind", "direct"), resolve(SOUND_CHANNEL_AmbientLoop, "wind"));
}

TEST_F(SoundResourceTest, AVariantEndingPicksAnExistingFileOfThatBeginningEachTime) {
  setGlobal("sounds.alias.alias_shared.ogg.step", "step_##");
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    const auto resolved = resolve(SOUND_CHANNEL_Effect, "step");
    EXPECT_TRUE(resolved.first == "step_1" || resolved.first == "step_2") << resolved.first;
    EXPECT_EQ("sounds.alias.alias_shared.ogg.step", resolved.second);
    seen.insert(resolved.first);
  }
  EXPECT_EQ(2u, seen.size());
  // A name given directly may end in "##" too; nothing matching keeps the
  // shortened name; "##" alone leaves an empty mask, which matches nothing.
  EXPECT_EQ("step_", resolve(SOUND_CHANNEL_Voice, "step_##").first);
  EXPECT_EQ("", resolve(SOUND_CHANNEL_Voice, "##").first);
  EXPECT_EQ("#", resolve(SOUND_CHANNEL_Voice, "#").first);
}

TEST_F(SoundResourceTest, LongNamesAndPathsAreCut) {
  const std::string longName(300, 'n');
  const auto direct = resolve(SOUND_CHANNEL_Effect, longName.c_str());
  EXPECT_EQ(SoundResource::kFileNameMax, direct.first.size());
  const std::string deep(600, 'k');
  setGlobal("sounds.alias.alias_shared.ogg." + std::string(100, 'k'), "click");
  SoundResource* resource = packages().findOrCreate(SOUND_CHANNEL_Effect, longName.c_str(),
                                                    deep.c_str());
  ASSERT_NE(nullptr, resource);
  EXPECT_EQ(SoundResource::kFileNameMax, resource->fileName().size());
  EXPECT_EQ(SoundResource::kAliasPathMax, resource->aliasPath().size());
}

TEST_F(SoundResourceTest, TablesStaySortedAndTwoAliasesOfOneFileShareItsResource) {
  setGlobal("sounds.alias.alias_shared.ogg.door", "door_shared");
  setGlobal("sounds.alias.alias_shared.ogg.gate", "door_shared");
  const char* names[] = {"shot12", "click", "door", "long3", "gate", "click"};
  for (const char* name : names) ASSERT_NE(nullptr, packages().get(SOUND_CHANNEL_Effect, name));
  std::vector<std::string> order;
  for (SoundResource* r : packages().table(SOUND_CHANNEL_Effect)) order.push_back(r->fileName());
  EXPECT_EQ((std::vector<std::string>{"click", "door_shared", "long3", "shot12"}), order);
  SoundResource* shared = packages().find(SOUND_CHANNEL_Effect, "door_shared");
  ASSERT_NE(nullptr, shared);
  EXPECT_EQ("sounds.alias.alias_shared.ogg.door", shared->aliasPath());
  EXPECT_NE(0u, shared->flags & SoundResource::kNameDiffers);
  EXPECT_EQ(0u, packages().find(SOUND_CHANNEL_Effect, "click")->flags &
                    SoundResource::kNameDiffers);
  EXPECT_EQ(4, packages().resourceCount());
  EXPECT_EQ(nullptr, packages().get(5, "click"));
  EXPECT_EQ(nullptr, packages().findOrCreate(-1, "click", "direct"));
}

TEST_F(SoundResourceTest, SoundsAreMadeOnlyForFilesThatExistWhileSoundIsAudible) {
  SoundResource* click = packages().get(SOUND_CHANNEL_Effect, "click");
  SoundResource* missing = packages().get(SOUND_CHANNEL_Effect, "nothing");
  ASSERT_TRUE(click && missing);
  EXPECT_TRUE(click->exists());
  EXPECT_FALSE(missing->exists());

  Sound* sound = keep(click->createSound(16, "one", true, false, nullptr));
  ASSERT_NE(nullptr, sound);
  EXPECT_EQ(Sound::kOneShot | Sound::kPushed, sound->flags & (Sound::kOneShot | Sound::kPushed));
  EXPECT_EQ(1u, click->instances().size());
  // Loops: asked for (2), or the ambient loop channel's default unless 16.
  SoundResource* wind = packages().get(SOUND_CHANNEL_AmbientLoop, "wind");
  const struct {
    SoundResource* resource;
    uint32_t flags;
    bool loop;
  } loops[] = {{click, 0, false}, {click, 2, true},   {wind, 0, true},
               {wind, 16, false}, {wind, 16 | 2, true}};
  for (const auto& c : loops) {
    Sound* s = c.resource->createSound(c.flags, "loop", false, false, nullptr);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.loop, (s->flags & Sound::kLoop) != 0) << c.flags;
    delete s;
  }

  // A missing file is said only with the sound log on.
  EXPECT_EQ(nullptr, missing->createSound(0, "gone", true, false, "quest"));
  EXPECT_FALSE(log.contains("NOT found"));
  setDebugSwitches(DEBUG_SOUND_LOG);
  EXPECT_EQ(nullptr, missing->createSound(0, "gone", true, false, "quest"));
  EXPECT_TRUE(log.has("quest>effect: Sound resource [nothing] NOT found"));
  EXPECT_EQ(nullptr, missing->createSound(0, "gone", true, false, nullptr));
  // The designer's label, in Windows-1251.
  EXPECT_TRUE(log.has("_designer_ \t - \xC7\xE2\xF3\xEA \xE2\xFB\xE7\xFB\xE2\xE0\xE5\xF2\xF1\xFF "
                      "\xE3\xE5\xE9\xEC\xE4\xE8\xE7\xE0\xE9\xED\xE5\xF0\xEE\xEC ->effect: Sound "
                      "resource [nothing] NOT found"));

}

TEST_F(SoundResourceTest, WithoutAnAudibleDeviceOnlyASilentSoundIsMade) {
  SoundResource* click = packages().get(SOUND_CHANNEL_Effect, "click");
  ASSERT_NE(nullptr, click);
  const struct {
    const char* name;
    float setupMaster;
    float scriptMaster;
    bool device;
  } cases[] = {{"setup master 0", 0.0f, 1.0f, true},
               {"script master 0", 1.0f, 0.0f, true},
               {"no sound system", 1.0f, 1.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sound->volumes.master.volume = c.setupMaster;
    sound->volumes.master.factor = c.scriptMaster;
    if (!c.device) g_sound = nullptr;
    EXPECT_EQ(nullptr, click->createSound(0, "s", true, false, nullptr));
    Sound* silent = click->createSound(1 | 2, "s", true, true, nullptr);
    ASSERT_NE(nullptr, silent);
    EXPECT_EQ(0u, silent->flags & (Sound::kLoop | Sound::k3D | Sound::kPushed));
    EXPECT_STREQ("s", silent->instanceName());
    EXPECT_TRUE(click->instances().empty());
    delete silent;
    g_sound = sound.get();
  }
}

TEST_F(SoundResourceTest, PushingTwiceIsRefusedAndPoppingAStrangerStillSucceeds) {
  SoundResource* click = packages().get(SOUND_CHANNEL_Effect, "click");
  Sound* a = keep(click->createSound(0, "a", false, false, nullptr));
  Sound* b = keep(click->createSound(0, "b", false, false, nullptr));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(click->pushInstance(a));
  EXPECT_FALSE(click->pushInstance(a));
  EXPECT_TRUE(log.has("Can't push sound [a] in [click] from alias [direct]: Already pushed"));
  EXPECT_FALSE(log.contains("PUSH sound"));
  setDebugSwitches(DEBUG_SOUND_LOG);
  EXPECT_TRUE(click->pushInstance(b));
  EXPECT_TRUE(log.has("PUSH sound [b] in [click]"));
  EXPECT_EQ(2u, click->instances().size());
  EXPECT_TRUE(click->popInstance(a));
  EXPECT_EQ(std::vector<Sound*>{b}, click->instances());
  EXPECT_TRUE(click->popInstance(a));
  EXPECT_TRUE(log.has("Cannot pop sound [a] from [click] from alias [direct]: Not pushed now"));
  EXPECT_TRUE(click->popInstance(b));
  EXPECT_TRUE(click->instances().empty());
}

TEST_F(SoundResourceTest, ASourceOpensOnUseAndTheThreadReleasesItThirtySecondsAfterItsLastUse) {
  SoundResource* shot = packages().get(SOUND_CHANNEL_Effect, "shot12");
  ASSERT_NE(nullptr, shot);
  EXPECT_FALSE(shot->source().isOpen());
  EXPECT_NEAR(1.2, shot->length(), 0.01);
  EXPECT_TRUE(shot->source().isOpen());
  EXPECT_FALSE(shot->createSource());
  EXPECT_TRUE(log.has("Fail create sound object [shot12] from alias [direct]: Already created"));

  SoundVoice* voice = shot->connectVoice(false, true);
  ASSERT_NE(nullptr, voice);
  ASSERT_TRUE(voice->buffer().play(false));
  const double reached = runThread(100.0, 0.2);
  EXPECT_NEAR(reached, shot->lastUse, 1e-3);
  EXPECT_TRUE(shot->releaseVoice(voice));
  EXPECT_EQ(0, shot->voiceCount());
  EXPECT_FALSE(shot->releaseVoice(voice));
  EXPECT_TRUE(log.has("Can't release sound [shot12] from alias [direct] thread: not found"));

  // Nothing uses it now: the thread keeps it for 30 s of world clock.
  const double lastUse = shot->lastUse;
  for (double later : {10.0, 29.9}) {
    sound->spinEnter();
    packages().update(frameAt(lastUse + later));
    sound->leave();
    EXPECT_TRUE(shot->source().isOpen()) << later;
  }
  sound->spinEnter();
  packages().update(frameAt(lastUse + 30.1));
  sound->leave();
  EXPECT_FALSE(shot->source().isOpen());
  // The next use opens it again.
  EXPECT_NEAR(1.2, shot->length(), 0.01);

  // An instance keeps the source however long nothing plays.
  Sound* held = keep(shot->createSound(0, "held", true, false, nullptr));
  ASSERT_NE(nullptr, held);
  sound->spinEnter();
  packages().update(frameAt(lastUse + 500.0));
  sound->leave();
  EXPECT_TRUE(shot->source().isOpen());

  // A file that is not there opens nothing and has no length.
  SoundResource* missing = packages().get(SOUND_CHANNEL_Music, "nothing");
  EXPECT_EQ(0.0, missing->length());
  EXPECT_TRUE(
      log.has("Fail create OGG source for sound [nothing] from alias [direct] on channel [music]"));
  EXPECT_EQ(nullptr, missing->connectVoice(false, true));
}

TEST_F(SoundResourceTest, LaterVoicesOfAStaticSoundDuplicateTheFirstAndStreamsGetTheirOwn) {
  SoundResource* click = packages().get(SOUND_CHANNEL_Effect, "click");
  SoundResource* longer = packages().get(SOUND_CHANNEL_Effect, "long3");
  SoundVoice* first = click->connectVoice(false, false);
  SoundVoice* second = click->connectVoice(false, false);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->buffer().allocated());
  EXPECT_TRUE(second->buffer().allocated());
  EXPECT_FALSE(first->buffer().is(SoundBuffer::kStreaming));
  EXPECT_NE(first->buffer().dsBuffer, second->buffer().dsBuffer);
  EXPECT_EQ(2, sound->bufferCounts[2]);  // static 2D
  SoundVoice* stream1 = longer->connectVoice(false, false);
  SoundVoice* stream2 = longer->connectVoice(false, false);
  ASSERT_TRUE(stream1 && stream2);
  EXPECT_TRUE(stream1->buffer().is(SoundBuffer::kStreaming));
  EXPECT_TRUE(stream2->buffer().is(SoundBuffer::kStreaming));
  EXPECT_EQ(2, sound->bufferCounts[0]);  // streaming 2D
  EXPECT_EQ(2, longer->voiceCount());

  // While the packages are not ready a new voice gets a buffer only when
  // forced.
  packages().releaseIdle();
  ASSERT_FALSE(packages().ready());
  SoundResource* shot = packages().get(SOUND_CHANNEL_Effect, "shot12");
  SoundVoice* waiting = shot->connectVoice(false, false);
  ASSERT_NE(nullptr, waiting);
  EXPECT_FALSE(waiting->buffer().allocated());
  SoundVoice* forced = shot->connectVoice(false, true);
  ASSERT_NE(nullptr, forced);
  EXPECT_TRUE(forced->buffer().allocated());
  for (SoundResource* r : {click, longer, shot}) {
    while (r->voiceCount() > 0) ASSERT_TRUE(r->releaseVoice(r->voice(0)));
  }
}

TEST_F(SoundResourceTest, IdleBuffersAreReleasedAndWaitingOnesPreparedWithTheirProgress) {
  SoundResource* click = packages().get(SOUND_CHANNEL_Effect, "click");
  SoundResource* shot = packages().get(SOUND_CHANNEL_Effect, "shot12");
  SoundResource* theme = packages().get(SOUND_CHANNEL_Music, "theme");
  SoundVoice* idleVoice = click->connectVoice(false, true);
  ASSERT_NE(nullptr, idleVoice);
  Sound* playing = keep(shot->createSound(0, "playing", true, false, nullptr));
  ASSERT_NE(nullptr, playing);
  SoundVoice* busyVoice = shot->connectVoice(false, true);
  ASSERT_NE(nullptr, busyVoice);
  Sound* waiting = keep(theme->createSound(0, "waiting", true, false, nullptr));
  ASSERT_NE(nullptr, waiting);
  ASSERT_FALSE(theme->source().isOpen());

  packages().releaseIdle();
  EXPECT_FALSE(packages().ready());
  EXPECT_FALSE(idleVoice->buffer().allocated());
  EXPECT_TRUE(busyVoice->buffer().allocated());
  using Steps = std::vector<std::pair<int, float>>;
  EXPECT_EQ((Steps{{6, 0.0f}, {6, 1.0f}}), progress.steps);

  progress.steps.clear();
  EXPECT_TRUE(packages().prepareBuffers());
  EXPECT_TRUE(packages().ready());
  EXPECT_EQ((Steps{{12, 0.0f}, {12, 1.0f}}), progress.steps);
  // Only resources with instances and no open source are touched.
  EXPECT_FALSE(idleVoice->buffer().allocated());
  EXPECT_TRUE(click->releaseVoice(idleVoice));
  EXPECT_TRUE(shot->releaseVoice(busyVoice));
}

TEST_F(SoundResourceTest, ReleasingAllKeepsAChannelWhoseResourcesAreStillInUse) {
  Sound* held = keep(packages().get(SOUND_CHANNEL_Effect, "shot12")
                         ->createSound(0, "held", true, false, nullptr));
  ASSERT_NE(nullptr, held);
  packages().get(SOUND_CHANNEL_Effect, "click")->length();
  packages().get(SOUND_CHANNEL_Music, "theme")->length();
  packages().releaseAll();
  EXPECT_TRUE(log.has(" Not all sounds instances released. Cant release sound [shot12] from "
                      "alias [direct]"));
  EXPECT_TRUE(log.has("Not all sounds released from sound package effect"));
  EXPECT_EQ(2u, packages().table(SOUND_CHANNEL_Effect).size());
  EXPECT_TRUE(packages().table(SOUND_CHANNEL_Music).empty());
  // The sources of the kept channel's free resources were closed all the same.
  EXPECT_FALSE(packages().find(SOUND_CHANNEL_Effect, "click")->source().isOpen());
  drop(held);
  packages().releaseAll();
  EXPECT_EQ(0, packages().resourceCount());
}

TEST_F(SoundResourceTest, GlobalSoundsLiveOutsideTheRepositoryAndKeepTheirNamesApart) {
  ObjectRepository repository;
  ObjectRepository* savedObjects = g_objects;
  g_objects = &repository;
  Sound* listed = sound->createGlobalSound(SOUND_CHANNEL_Effect, "ui", "click", 0, nullptr);
  ASSERT_NE(nullptr, listed);
  EXPECT_TRUE(listed->handle().isNull());
  EXPECT_EQ(listed, sound->findGlobalSound(SOUND_CHANNEL_Effect, "ui"));
  EXPECT_EQ(nullptr, sound->createGlobalSound(SOUND_CHANNEL_Effect, "ui", "click", 0, nullptr));
  EXPECT_TRUE(log.has("Global sound [ui] already exist"));
  Sound* twin = sound->createGlobalSound(SOUND_CHANNEL_Effect, "ui", "click", 8, nullptr);
  ASSERT_NE(nullptr, twin);
  EXPECT_EQ(2, sound->globalSoundCount(SOUND_CHANNEL_Effect));
  // Kept out of the lists (a scene's sound): a repository slot, no listing.
  Sound* unlisted = keep(sound->createGlobalSound(SOUND_CHANNEL_Effect, "scene", "click", 4,
                                                  nullptr));
  ASSERT_NE(nullptr, unlisted);
  EXPECT_FALSE(unlisted->handle().isNull());
  EXPECT_EQ(0, repository.requestedIndex());
  EXPECT_EQ(2, sound->globalSoundCount(SOUND_CHANNEL_Effect));
  // Automatic names carry the channel and the sound's identity.
  Sound* automatic = sound->createGlobalSound(SOUND_CHANNEL_Music, nullptr, "theme", 0, nullptr);
  ASSERT_NE(nullptr, automatic);
  char expected[64];
  std::snprintf(expected, sizeof expected, "AUTO-music-%08X", automatic->identity());
  EXPECT_STREQ(expected, automatic->instanceName());
  // Nothing to play: no sound.
  EXPECT_EQ(nullptr, sound->createGlobalSound(SOUND_CHANNEL_Effect, "x", "nothing", 0, nullptr));
  EXPECT_EQ(nullptr, sound->createGlobalSound(SOUND_CHANNEL_Effect, "x", "", 0, nullptr));
  EXPECT_TRUE(sound->deleteGlobalSoundsByName(SOUND_CHANNEL_Effect, "ui", true));
  EXPECT_EQ(0, sound->globalSoundCount(SOUND_CHANNEL_Effect));
  sound->releaseAll();
  for (Sound* s : made) delete s;
  made.clear();
  g_objects = savedObjects;
}

}  // namespace

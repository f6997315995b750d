// Dialog commands: what each kind asks of the world, the one trace line per
// command, targets through the alias table, and when voices and sounds end.
#include <gtest/gtest.h>

#include "tests/logic/dialog_fixture.h"
#include "tests/sound/sound_fixture.h"

namespace {

using namespace dialogtest;

// Plays short dialogs, built in code, against the recording world and compares the world calls,
// the script events and the log with what each command should cause. runOne does the whole cycle
// for one command: it replaces the labels, makes a new dialog, sets its handlers, starts it and
// steps it until it ends. Tests that must look at or change something between two frames go
// through the same steps by hand and call update themselves.
class DialogCommands : public DialogTest {
 protected:
  // One phrase of the command; the steps until the dialog has finished
  // (at most ten seconds of 0.1-second steps).
  void runOne(const DialogCommand& command, const char* phraseId = "f\\v") {
    package().labels.clear();
    // The labels were emptied first, so runOne can be called again and again in one test and still
    // plays only this phrase.
    label({phrase(phraseId, 0.0f, {command})});
    make();
    handleAll();
    dialog->scriptPlay(1);
    // What scriptPlay itself recorded is dropped, so indices into events and calls count from the
    // first update.
    world.events.clear();
    world.calls.clear();
    runUntil(0.0, 10.0, 0.1, [&] { return !dialog->isPlaying(); });
  }
  int traceLines(const LogCapture& log) const {
    // Counts log texts, not markers: a text that holds the marker twice counts once.
    int n = 0;
    for (const std::string& text : log.texts()) {
      if (text.find("[[DLG_CMD]]") != std::string::npos) ++n;
    }
    return n;
  }
};

TEST_F(DialogCommands, EachKindCallsTheWorldAndLeavesOneTraceLine) {
  world.objects["box"] = object(GameObjectType_MODEL, "box");
  world.particles["spark"] = object(GameObjectType_PARTICLE, "spark");
  // The repository hands out the handle values, so the expected lines are put together at run
  // time.
  const std::string box = std::to_string(world.objects["box"].value());
  const std::string spark = std::to_string(world.particles["spark"].value());
  // `calls` is the complete list, so an empty one means that the world was not asked to do
  // anything. Compare the camera rows: "[cam1]" runs one shot, while plain "cam1" fails before any
  // world call. "ghost" is in neither map, so its teleport goes out with handle 0 and the trace
  // line says #FAILED.
  const struct {
    DialogCommand command;
    std::vector<std::string> calls;
    const char* line;  // contained in the one trace line
  } cases[] = {
      // The game view comes back when the dialog ends.
      {cmd(DialogCommand_Camera, 0.0f, "", "[cam1]"), {"shots 1", "clear camera stack"},
       "camera([cam1])\t\t\t>>>  intro.start:start[[DLG_CMD]](1)>"},
      {cmd(DialogCommand_Camera, 0.0f, "", "cam1"), {},
       "#FAILED>>>    intro.start:start[[DLG_CMD]](1)>  #>> camera(cam1)"},
      {cmd(DialogCommand_Teleport, 0.0f, "box", "door"), {"teleport " + box + " door"},
       "teleport(door)"},
      {cmd(DialogCommand_Teleport, 0.0f, "ghost", "door"), {"teleport 0 door"},
       "#FAILED>>>    intro.start:start[[DLG_CMD]](1)>  #ghost>> teleport(door)"},
      {cmd(DialogCommand_Hide, 0.0f, "box", "lid"), {"hide " + box + " lid"}, "hide(lid)"},
      {cmd(DialogCommand_Show, 0.0f, "box"), {"show " + box + " (none)"}, "show()"},
      {cmd(DialogCommand_Play, 0.0f, "spark"), {"particle play " + spark}, "play()"},
      {cmd(DialogCommand_Stop, 0.0f, "spark"), {"particle stop " + spark}, "stop()"},
      {cmd(DialogCommand_Reset, 0.0f, "spark"), {"particle reset " + spark}, "reset()"},
      {cmd(DialogCommand_Look, 0.0f, "box", "none"), {}, "look(none)"},
      {cmd(DialogCommand_Anim, 0.0f, "spark", "wave"), {},
       "#FAILED>>>    intro.start:start[[DLG_CMD]](1)>  #spark>> anim(wave)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.text);
    LogCapture log;
    runOne(c.command);
    EXPECT_EQ(c.calls, world.calls);
    EXPECT_EQ(1, traceLines(log));
    EXPECT_TRUE(log.contains(c.line)) << ::testing::PrintToString(log.texts());
  }
}

TEST_F(DialogCommands, ModelCommandsNameWhatIsWrongWithTheirTarget) {
  // Registered as a particle only: the name resolves, but to something that is no model, which is
  // a different message from that of an empty target.
  world.particles["spark"] = object(GameObjectType_PARTICLE, "spark");
  const struct {
    DialogCommand command;
    const char* message;
  } cases[] = {
      {cmd(DialogCommand_Anim, 0.0f, "", "wave"), "Can't play animation on zero object"},
      {cmd(DialogCommand_Anim, 0.0f, "spark", "wave"),
       "Can't play animation for non-model object [spark]"},
      {cmd(DialogCommand_Face, 0.0f, "", "smile"), "Can't play face animation on zero object"},
      {cmd(DialogCommand_Face, 0.0f, "spark", "smile"),
       "Can't play face animation for non-model object [spark]"},
      {cmd(DialogCommand_Camera, 0.0f, "", "cam1"), "Can't get command camera stack data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    LogCapture log;
    runOne(c.command);
    EXPECT_TRUE(log.has(c.message));
  }
}

TEST_F(DialogCommands, AScriptCommandQueuesItsDlgFunction) {
  world.objects["box"] = object(GameObjectType_MODEL, "box");
  // The first word of the text names the function and the rest becomes its third argument: "give
  // key to npc" calls dlg_give with 'key to npc'. With no rest the argument is 'nul', and a target
  // adds its name as a fourth.
  const struct {
    const char* object;
    const char* text;
    const char* event;
  } cases[] = {
      {"", "hello", "dialog call dlg_hello('intro.start', 'intro', 'nul');"},
      {"", "give key to npc", "dialog call dlg_give('intro.start', 'intro', 'key to npc');"},
      {"box", "open", "dialog call dlg_open('intro.start', 'intro', 'nul', 'box');"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    runOne(cmd(DialogCommand_Script, 0.0f, c.object, c.text));
    // Asserted, not just expected, because the next line reads index 1; one other event is queued
    // ahead of the script call.
    ASSERT_GE(world.events.size(), 2u);
    EXPECT_EQ(c.event, world.events[1]);
  }
}

TEST_F(DialogCommands, AVoiceWithoutAFolderIsReportedAndPlaysTheBareSeparator) {
  // Playing still reports success but leaves no sound object, so there is none the dialog could
  // find and wait for.
  world.makeSounds = false;
  LogCapture log;
  runOne(cmd(DialogCommand_Voice, 0.0f, "", "hello"));
  EXPECT_TRUE(log.has("INVALID dialog phrase voice name [hello]"));
  // The folder and the name are both missing here: the sound name ends in its dot and the source
  // is a single backslash. Channel 1 is the one voices use in these tests.
  EXPECT_EQ("play 1 intro.start. \\", world.calls.at(0));
}

TEST_F(DialogCommands, AnEmptyVoiceTextPlaysThePhraseIdAndEndsWithItsSound) {
  LogCapture log;
  package().labels.clear();
  // The command has no text, so the voice comes from the phrase id, and the part after the
  // backslash ends the sound's name: intro.start.hello.
  label({phrase("visitor\\hello", 0.0f, {cmd(DialogCommand_Voice, 0.0f)})});
  make();
  handleAll();
  dialog->scriptPlay(1);
  dialog->update(at(0.0));
  dialog->update(at(0.1));
  EXPECT_EQ((std::vector<std::string>{"play 1 intro.start.hello visitor\\hello"}), world.calls);
  EXPECT_TRUE(log.contains("voice()"));
  // The voice is still heard: the phrase waits for it.
  for (double t = 0.2; t < 1.0; t += 0.1) dialog->update(at(t));
  EXPECT_EQ(1, dialog->phrase);
  EXPECT_FALSE(log.has("Dialog: Stopped voice [intro.start.hello]"));
  // Clears the playing flag of the only sound there is, which is how the fake says that it has
  // ended. The next update has to notice it.
  world.sounds.begin()->second->stop(false);
  // Emptied so that index 0 below is the first event of the frame that finds the voice ended.
  world.events.clear();
  dialog->update(at(1.0));
  EXPECT_TRUE(log.has("Dialog: Stopped voice [intro.start.hello]"));
  // The ended sound is also removed from the world, so pointers to it are no longer valid after
  // this update.
  EXPECT_EQ("delete 1 intro.start.hello", world.calls.back());
  EXPECT_EQ("Dialog.onSubtitleFinished h_sub_done('intro.start', 'visitor', 'hello');",
            world.events.at(0));
}

TEST_F(DialogCommands, AModelSpeaksItsVoiceAndBecomesTheSpeaker) {
  const ObjectHandle npc = object(GameObjectType_MODEL, "npc");
  const ObjectHandle guard = object(GameObjectType_MODEL, "guard");
  world.objects["npc"] = npc;
  world.objects["guard"] = guard;
  package().labels.clear();
  // Both voices start in the same phrase, npc first. The later one makes guard the speaker and
  // moves npc to previousSpeaker.
  label({phrase("p", 0.0f,
                {cmd(DialogCommand_Voice, 0.0f, "npc", "f\\one"),
                 cmd(DialogCommand_Voice, 0.0f, "guard", "f\\two")})});
  make();
  dialog->scriptPlay(1);
  dialog->update(at(0.0));
  dialog->update(at(0.1));
  EXPECT_EQ(guard, dialog->speaker);
  EXPECT_EQ(npc, dialog->previousSpeaker);
  // Ends npc's voice alone: testVoice now answers false for it and true for guard. The dialog must
  // stop npc's voice and still play on, because guard is speaking.
  world.speaking.erase(npc.value());
  dialog->update(at(0.2));
  EXPECT_EQ("stop voice " + std::to_string(npc.value()), world.calls.back());
  EXPECT_TRUE(dialog->isPlaying());
  world.speaking.clear();
  // Two frames pass between the end of the last voice and the check that the dialog is over.
  dialog->update(at(0.3));
  dialog->update(at(0.4));
  EXPECT_FALSE(dialog->isPlaying());
}

TEST_F(DialogCommands, AFailedVoiceEndsItsSubtitleAtOnce) {
  world.particles["spark"] = object(GameObjectType_PARTICLE, "spark");
  world.objects["npc"] = object(GameObjectType_MODEL, "npc");
  // Each row fails in its own way: spark is no model, npc's objectVoice returns false, and without
  // a target playSceneSound returns false. In the spark row voices and sounds do work, so only the
  // kind of target can be the cause.
  const struct {
    const char* object;
    bool voiceWorks;
    const char* message;
  } cases[] = {
      {"spark", true, "Can't play voice [f\\v] for not-model object [spark]"},
      {"npc", false, "Can't play voice [f\\v] for object [npc]"},
      {"", false, "Can't play voice [f\\v]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    world.voiceWorks = c.voiceWorks;
    world.soundsWork = c.voiceWorks;
    LogCapture log;
    runOne(cmd(DialogCommand_Voice, 0.0f, c.object, "f\\v"));
    EXPECT_TRUE(log.has(c.message));
    EXPECT_TRUE(log.contains("#FAILED>>>"));
    // Skips the first event and takes the next two. Started and finished must stand side by side,
    // which shows that the subtitle did not wait for any voice. The id "f\v" is split at its
    // backslash into 'f' and 'v'.
    const std::vector<std::string> subtitles(world.events.begin() + 1, world.events.begin() + 3);
    EXPECT_EQ((std::vector<std::string>{
                  "Dialog.onSubtitleStarted h_sub('intro.start', 'f', 'v');",
                  "Dialog.onSubtitleFinished h_sub_done('intro.start', 'f', 'v');"}),
              subtitles);
    EXPECT_FALSE(dialog->isPlaying());
  }
}

TEST_F(DialogCommands, ASoundFollowsItsTargetAndEndsWhenItStopsPlaying) {
  const ObjectHandle npc = object(GameObjectType_MODEL, "npc");
  world.objects["npc"] = npc;
  package().labels.clear();
  label({phrase("p", 0.0f,
                {cmd(DialogCommand_Sound, 0.0f, "npc", "boom"),
                 cmd(DialogCommand_Sound, 0.0f, "", "hum")})});
  make();
  dialog->scriptPlay(1);
  dialog->update(at(0.0));
  dialog->update(at(0.1));
  // Sounds go to channel 0, and their names end in the command's index within the phrase: boom is
  // .0 and hum is .1.
  auto linked = world.sounds.find({0, "intro.start.boom.0"});
  ASSERT_NE(linked, world.sounds.end());
  // The link must come after the play call, since it needs the handle of the sound that the call
  // creates.
  EXPECT_EQ((std::vector<std::string>{
                "play 0 intro.start.boom.0 boom",
                "link " + std::to_string(linked->second->handle().value()) + " to " +
                    std::to_string(npc.value()),
                "play 0 intro.start.hum.1 hum"}),
            world.calls);
  LogCapture log;
  // Only boom loses its playing flag, so the next update may report boom as stopped but not hum.
  linked->second->stop(false);
  dialog->update(at(0.2));
  EXPECT_TRUE(log.has("Dialog: Stopped sound [intro.start.boom.0]"));
  EXPECT_FALSE(log.has("Dialog: Stopped sound [intro.start.hum.1]"));
  // Stopping the dialog ends the other one by force.
  EXPECT_TRUE(dialog->scriptStop());
  EXPECT_TRUE(log.has("Dialog: Stopped sound [intro.start.hum.1]"));
  EXPECT_TRUE(world.sounds.empty());
}

TEST_F(DialogCommands, InTheStillFrameModeCommandsRunWithoutTarget) {
  world.objects["npc"] = object(GameObjectType_MODEL, "npc");
  // In this mode the target's name is not resolved, though npc exists. The animation therefore
  // reports a zero object, and the voice plays as a scene sound on channel 1 instead of through
  // objectVoice.
  world.stillFrame = true;
  world.makeSounds = false;
  LogCapture log;
  runOne(cmd(DialogCommand_Anim, 0.0f, "npc", "wave"));
  EXPECT_TRUE(log.has("Can't play animation on zero object"));
  runOne(cmd(DialogCommand_Voice, 0.0f, "npc", "f\\v"));
  EXPECT_EQ("play 1 intro.start.v f\\v", world.calls.at(0));
  // Looks at the dialog of the second run, as runOne makes a new one each time. No alias entry
  // means that npc was never looked up for it.
  EXPECT_TRUE(dialog->aliases.items.empty());
}

TEST_F(DialogCommands, AMissingObjectKeepsItsEmptyAliasUntilTheTableIsCleared) {
  LogCapture log;
  runOne(cmd(DialogCommand_Teleport, 0.0f, "late", "door"));
  EXPECT_TRUE(log.has("Can't find game object with name [late]"));
  // The failed lookup is remembered too, as an entry with a null handle, and later lookups are
  // answered from it.
  ASSERT_EQ(1u, dialog->aliases.items.size());
  EXPECT_TRUE(dialog->aliases.items[0].handle.isNull());
  // The object appears; the dialog's table still maps the name to nothing.
  world.objects["late"] = object(GameObjectType_MODEL, "late");
  EXPECT_TRUE(dialog->resolveAlias("late", 0).isNull());
  dialog->aliases.clear();
  EXPECT_EQ(world.objects["late"], dialog->resolveAlias("late", 0));
}

TEST_F(DialogCommands, LookSettingsLandOnTheFirstAliasOfTheObject) {
  const ObjectHandle npc = object(GameObjectType_MODEL, "npc");
  world.objects["npc"] = npc;
  world.poses["door"] = Matrix34(1.0f);
  world.poses["door"].t = Vector3(1.0f, 2.0f, 3.0f);
  make();
  // Two aliases for one object. bob is added second, yet it stands at index 0 below.
  EXPECT_TRUE(dialog->scriptAlias("npc", "zed", "auto"));
  EXPECT_TRUE(dialog->scriptAlias("npc", "bob", "none"));
  // Set through zed, the look target lands on bob, the first entry with this object, and zed keeps
  // its auto mode. The name is stored as "door", which matters because the world's pose map tells
  // upper from lower case.
  EXPECT_TRUE(dialog->setLook("zed", "DOOR"));
  ASSERT_EQ(2u, dialog->aliases.items.size());
  EXPECT_EQ("bob", dialog->aliases.items[0].alias);
  EXPECT_EQ(DialogAlias::kLookTarget, dialog->aliases.items[0].lookMode);
  EXPECT_EQ("door", dialog->aliases.items[0].lookTarget);
  EXPECT_EQ(DialogAlias::kLookAuto, dialog->aliases.items[1].lookMode);
  Vector3 where;
  EXPECT_TRUE(dialog->lookPosition(*npc.get(), where));
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), where);
  EXPECT_EQ("pose door bip01 head", world.calls.back());
}

TEST_F(DialogCommands, AliasesAreRefusedWhenEmptyOrTakenAndLookNeedsAModel) {
  world.objects["npc"] = object(GameObjectType_MODEL, "npc");
  world.particles["spark"] = object(GameObjectType_PARTICLE, "spark");
  make();
  // The rows share one dialog and depend on their order: the fourth creates alias "a", and the
  // fifth finds it taken. The fifth still returns true and only logs the refusal, so the check
  // after the loop makes sure that "a" still means npc.
  const struct {
    const char* object;
    const char* alias;
    bool result;
    const char* message;
  } cases[] = {
      {"", "", false, "Alias name and object empty"},
      {"npc", "", false, "Alias name empty for object [npc"},
      {"", "a", false, "Can't create empty alias [a]=[]"},
      {"npc", "a", true, nullptr},
      {"spark", "a", true,
       "Can't add dialog alias ([a]->[spark]): alias already used with object [npc]"},
      {"spark", "s", false, "Can't set look for non-model object [s]"},
      {"ghost", "g", false, "Required object [g] to execute LOOK dialog command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    LogCapture log;
    EXPECT_EQ(c.result, dialog->scriptAlias(c.object, c.alias, "none"));
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    }
  }
  EXPECT_EQ("npc", dialog->aliases.find("a")->object);
}

// With nothing to hear, a voice lasts its file's length after its delay.
class SilentDialogVoice : public soundtest::SoundFixture, public DialogHarness {
 protected:
  // The voice file is 1.2 seconds long, the length that the expected end time is built from.
  std::vector<FixtureSection> soundSections() const override {
    return {{".ogg@voice", {{"v\\hello", oggtest::encodeSine(44100, 1, 1.2)}}}};
  }
};

TEST_F(SilentDialogVoice, AVoiceLastsItsLengthAfterItsDelayAndThenThePhraseDelay) {
  sound->volumes.master.factor = 0.0f;
  // Without a sound object there is nothing whose stop could end the voice, so its time must come
  // from the file.
  world.makeSounds = false;
  label({phrase("p", 1.0f, {cmd(DialogCommand_Voice, 2.0f, "", "v\\hello")})});
  make();
  dialog->scriptPlay(1);
  const double step = 0.05;
  const double end = runUntil(0.0, 10.0, step, [&] { return !dialog->isPlaying(); });
  // Command delay 2.0, voice 1.2 and phrase delay 1.0 make 4.2 seconds. The end is only seen on a
  // step of 0.05, hence the tolerance of two and a half steps, 0.125.
  EXPECT_NEAR(2.0 + 1.2 + 1.0, end, 2.5 * step);
  EXPECT_EQ("play 1 intro.start.hello v\\hello", world.calls.at(0));
}

}  // namespace

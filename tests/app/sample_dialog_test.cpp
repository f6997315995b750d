// The sample's dialogs on the headless device and the fake clock: when the
// visitor arrives the start script plays the main dialog "intro.start"
// (a camera cut, the voice line, two script commands) with a handler for
// each event, and a second dialog that is still in its first phrase when the
// game is saved and goes on with its second after the restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "platform/dsound/dsound.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"

namespace {

// The index of the first text containing `part` at or after `from`, or -1.
int findFrom(const std::vector<std::string>& texts, const std::string& part, int from = 0) {
  for (size_t i = size_t(from); i < texts.size(); ++i) {
    if (texts[i].find(part) != std::string::npos) return int(i);
  }
  return -1;
}

TEST(SampleDialog, TheVisitorsGreetingPlaysPhraseByPhraseAndTheWaitingDialogSurvivesTheSave) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini",
                              "[debug]\r\nsound_log = yes\r\n");
  LogCapture log;
  Application app;
  const SampleRun run = runSampleOnFakeClock(app, [](int) { platform::mixSoundOutput(); });
  EXPECT_EQ(0, run.result);
  const std::vector<std::string> texts = log.texts();
  const std::string all = ::testing::PrintToString(texts);

  // In this order: the start, phrase 1 with its three commands, the voice
  // heard and stopped, phrase 2 ("#end"), the end and the deletion.
  const std::vector<std::string> order = {
      "log():dialog files: 1, first intro, labels of intro: 2, phrases of intro.start: 2",
      "Dialog.onStarted: Add script event dialog_started('intro.start');",
      "--------- phrase 1 -------",
      "camera([cam1])\t\t\t>>>  intro.start:start[[DLG_CMD]](1)>",
      "Dialog.onSubtitleStarted: Add script event dialog_subtitle_started('intro.start', "
      "'visitor', 'npc2_hello');",
      "PUSH sound [intro.start.npc2_hello] in [npc2_hello]",
      "voice()\t\t\t>>>  intro.start:start[[DLG_CMD]](1)>",
      "dialog call: Add script event dlg_hello('intro.start', 'intro', 'nul');",
      "log():dlg_hello(intro.start, intro, nul)",
      "Sound buffer [npc2_hello] played ",
      "Dialog: Stopped voice [intro.start.npc2_hello]",
      "log():dialog [intro.start] subtitle visitor\\npc2_hello done",
      "--------- phrase 2 -------",
      "dialog call: Add script event dlg_bye('intro.start', 'intro', 'nul');",
      "Dialog.onFinished: Add script event dialog_finished('intro.start');",
      "log():dialog [intro.start] finished; deleted: true, still there: false",
  };
  int at = 0;
  for (const std::string& part : order) {
    const int found = findFrom(texts, part, at);
    EXPECT_GE(found, 0) << part << "\n" << all;
    if (found >= 0) at = found + 1;
  }
  // The voice line was mixed in full before its phrase ended.
  const int heard = findFrom(texts, "Sound buffer [npc2_hello] played ");
  ASSERT_GE(heard, 0) << all;
  EXPECT_EQ(std::string::npos, texts[size_t(heard)].find("played 0 bytes"));

  // Saved in phrase 1, the waiting dialog goes on with phrase 2 after the
  // restore, listed in the restored scene.
  const int restored = findFrom(texts, "log():restored slot1: state 1, scene game");
  ASSERT_GE(restored, 0) << all;
  EXPECT_GE(findFrom(texts, "log():dialog [intro.idle] phrase 2 started", restored), 0) << all;
  EXPECT_GE(findFrom(texts,
                     "log():dlg_restored(intro.idle, intro, nul): dialogs in the scene 1, first "
                     "intro.idle",
                     restored),
            0)
      << all;
  EXPECT_FALSE(log.contains("[[DLG_CMD]](1)>  #")) << "a failed command\n" << all;
  EXPECT_FALSE(log.contains("Can't push dialog")) << all;
  EXPECT_FALSE(log.contains("lost references")) << all;
}

}  // namespace

// The sample's dialogs and quests on the headless device and the fake
// clock, from one run. When the menu's movie starts the start script plays the
// main dialog "intro.start" (a camera cut, the voice line, two script
// commands) with a handler for each event, and a second dialog that is
// still in its first phrase when the game is saved and goes on with its
// second after the restore. When the greeting ends it selects the quest
// "main", runs the action "open" of "menu" and the event "start", and
// grants five commands, which the main loop's drain runs. After the load a title item
// shows its text in the font "title", fades in by a tween and takes its
// colour from a style, and carries the particle effect "sparks", whose
// quads go into the interface's draw queue on their way to the batcher. At
// the end a pane of glass, hit by its image's alpha, takes a click on its
// clear corner and one on its opaque middle. Once the visitor has its
// controller it becomes the main character under the automatic camera,
// whose areas it stands in and whose changes of camera reach the script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "objects/particle.h"
#include "platform/dsound/dsound.h"
#include "platform/window.h"
#include "render/still_frame_draw_record.h"
#include "render/still_frame_services.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The index of the first text containing `part` at or after `from`, or -1.
int findFrom(const std::vector<std::string>& texts, const std::string& part, int from = 0) {
  for (size_t i = size_t(from); i < texts.size(); ++i) {
    if (texts[i].find(part) != std::string::npos) return int(i);
  }
  return -1;
}

// Each of the parts in this order.
void expectInOrder(const std::vector<std::string>& texts, const std::vector<std::string>& parts) {
  const std::string all = ::testing::PrintToString(texts);
  int at = 0;
  for (const std::string& part : parts) {
    const int found = findFrom(texts, part, at);
    EXPECT_GE(found, 0) << part << "\n" << all;
    if (found >= 0) at = found + 1;
  }
}

// Stands in front of the interface's draw queue and notes the title's
// particle quads (records with quads that are not its glyphs) before
// passing every record on.
class TitleSparksQueue : public StillFrameDrawQueue {
 public:
  bool queueDrawOrFlush(const StillFrameDrawRecord& record) override {
    StillFrameData* data = StillFrameData::current();
    StillFrameScriptDataItem* title = data ? data->findByName("menu:sample_title") : nullptr;
    if (title && record.quads && record.quadCount > 0 &&
        record.quads != title->text.symbols.data()) {
      ++particleRecords;
    }
    return m_next ? m_next->queueDrawOrFlush(record) : false;
  }
  void flushDrawQueue() override {
    if (m_next) m_next->flushDrawQueue();
  }
  void connect() {
    if (m_connected) return;
    m_next = stillFrameDrawQueue();
    if (!m_next) return;
    connectStillFrameDrawQueue(this);
    m_connected = true;
  }
  void disconnect() {
    if (m_connected) connectStillFrameDrawQueue(nullptr);
    m_connected = false;
  }

  int particleRecords = 0;

 private:
  StillFrameDrawQueue* m_next = nullptr;
  bool m_connected = false;
};

class SampleLogic : public ::testing::Test {
 protected:
  // One run of the sample for every test of the suite.
  static void SetUpTestSuite() {
    RunSurroundings surroundings;
    ASSERT_TRUE(copySampleRuntime(surroundings.program))
        << "the sample run-time root is made by the target sample_runtime";
    surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini",
                                "[debug]\r\nsound_log = yes\r\n");
    LogCapture log;
    {
      Application app;
      TitleSparksQueue queue;
      int clickFrame = -1;
      const SampleRun run = runSampleOnFakeClock(app, [&](int frame) {
        platform::mixSoundOutput();
        // Once the interface answers the mouse the pointer clicks a corner
        // of the glass pane, where its image is clear, then its middle,
        // where it is opaque: (114, 336) and (240, 398) of the 1024 x 768
        // interface.
        if (clickFrame < 0 && log.contains("log():the interface takes the mouse")) {
          clickFrame = frame;
        }
        if (clickFrame >= 0 && frame < clickFrame + 6) {
          platform::RECT client{};
          platform::GetClientRect(g_mainWindow->handle(), &client);
          const float points[2][2] = {{114.0f, 336.0f}, {240.0f, 398.0f}};
          const float* point = points[(frame - clickFrame) / 3];
          const uint32_t at = uint32_t(point[0] * float(client.right - client.left) / 1024.0f) |
                              uint32_t(point[1] * float(client.bottom - client.top) / 768.0f) << 16;
          const int phase = (frame - clickFrame) % 3;
          const uint32_t message = phase == 0   ? platform::WM_MOUSEMOVE
                                   : phase == 1 ? platform::WM_LBUTTONDOWN
                                                : platform::WM_LBUTTONUP;
          platform::PostMessageA(g_mainWindow->handle(), message, 0, at);
        }
        queue.connect();
        StillFrameData* data = StillFrameData::current();
        // The title's sparks fly from two items beside it.
        for (const char* name : {"menu:sample_title_sparks_left", "menu:sample_title_sparks_right"}) {
          StillFrameScriptDataItem* emitter = data ? data->findByName(name) : nullptr;
          Particle* sparks = emitter ? emitter->particles.particle() : nullptr;
          if (sparks && sparks->pushed()) ++sparksPushed;
        }
      });
      queue.disconnect();
      result = run.result;
      sparkRecords = queue.particleRecords;
    }
    texts = std::make_unique<std::vector<std::string>>(log.texts());
  }
  static void TearDownTestSuite() { texts.reset(); }

  static bool contains(const std::string& part) { return findFrom(*texts, part) >= 0; }

  static int result;
  static std::unique_ptr<std::vector<std::string>> texts;
  static int sparksPushed;  // frames times emitters whose sparks were pushed
  static int sparkRecords;
};

int SampleLogic::result = -1;
int SampleLogic::sparksPushed = 0;
int SampleLogic::sparkRecords = 0;
std::unique_ptr<std::vector<std::string>> SampleLogic::texts;

TEST_F(SampleLogic, TheVisitorsGreetingPlaysPhraseByPhraseAndTheWaitingDialogSurvivesTheSave) {
  ASSERT_TRUE(texts);
  EXPECT_EQ(0, result);
  const std::vector<std::string>& texts = *SampleLogic::texts;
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
  expectInOrder(texts, order);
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
  EXPECT_FALSE(contains("[[DLG_CMD]](1)>  #")) << "a failed command\n" << all;
  EXPECT_FALSE(contains("Can't push dialog")) << all;
  EXPECT_FALSE(contains("lost references")) << all;
}

TEST_F(SampleLogic, TheQuestsActionTestsItsRulesAndTheDrainRunsTheGrantedCommands) {
  ASSERT_TRUE(texts);
  expectInOrder(*texts, {
                            "Build quest [main]",
                            "log():quest begin main: true, name main",
                            "Recall action [open] for object [menu]",
                            "QCall> is_closed(,,)=FALSE",
                            "QCall> is_ready(,,)=FALSE",
                            // is_ready failed: the second rule line is tried.
                            "QCall> is_forced(,,)=FALSE",
                            "USE RULE [OR] line 1 in [normal]0 case",
                            "RUN CASE [normal]",
                            "log():quest action open on menu: true",
                            "QEVENT> main:start()",
                            "log():quest event start: true, stack top 5",
                            "log():quest say one (event of no object)",
                            "log():quest say two (event of no object)",
                            "log():quest say three (event of no object)",
                            "log():quest command open_door: action 0",
                            "log():quest command opened for menu, request left 1",
                            // The restored game selects its quest again.
                            ">>>>>>>READ quest stack (0)",
                            "Build quest [main]",
                        });
  EXPECT_FALSE(contains("QUEST CRITICAL ERROR"));
  EXPECT_FALSE(contains("Q: Error"));
}

TEST_F(SampleLogic, TheTitleIsLaidOutInItsFontFadesInByATweenAndTakesItsStyle) {
  ASSERT_TRUE(texts);
  expectInOrder(*texts, {
                            "log():title text: true, 14 glyphs",
                            "log():title fades in: true",
                            // The style's colour eases in from the old one.
                            "log():title style: true",
                            "log():title colour at the start: 0.500 0.500 0.500",
                            "log():title tween done: green",
                            // The tween's end fires onAction with the field.
                            "log():title tween done: alpha",
                        });
  EXPECT_FALSE(contains("Can`t find font")) << ::testing::PrintToString(*texts);
}

TEST_F(SampleLogic, TheTitlesSparksArePushedAndTheirQuadsReachTheDrawQueue) {
  ASSERT_TRUE(texts);
  EXPECT_TRUE(contains("log():title sparks: true"));
  EXPECT_GT(sparksPushed, 0);
  EXPECT_GT(sparkRecords, 0);
  EXPECT_FALSE(contains("->setParticle: Can't")) << ::testing::PrintToString(*texts);
}

TEST_F(SampleLogic, TheGlassPaneIsHitByItsImagesAlphaOnly) {
  ASSERT_TRUE(texts);
  EXPECT_TRUE(contains("log():glass image: true, alpha test: true, handler: true"))
      << ::testing::PrintToString(*texts);
  int presses = 0;
  for (const std::string& text : *texts) presses += text == "log():sample glass pressed: Image";
  EXPECT_EQ(1, presses) << "the clear corner passes the click through";
  EXPECT_TRUE(contains("log():glass copy: true"));
}

TEST_F(SampleLogic, TheVisitorStandsInACameraAreaAndTheAutomaticCameraSignalsItsChanges) {
  ASSERT_TRUE(texts);
  EXPECT_EQ(0, result);
  expectInOrder(*texts, {
                            "log():main character visitor: 1",
                            "Set camera mode to [3d]. Now camera in [Player]",
                            // The camera shot of the greeting ends: the
                            // automatic camera drives the view again.
                            "log():dialog [intro.start] started",
                            "Set camera mode to [3d]. Now camera in [3d]",
                            "log():the automatic camera changed",
                        });
  EXPECT_TRUE(contains("log():visitor in a camera area: true"));
  EXPECT_TRUE(contains("log():visitor arrived"));
  EXPECT_FALSE(contains("AutoCamera mask MUST be defined")) << ::testing::PrintToString(*texts);
  EXPECT_FALSE(contains("CameraAuto: Waypoint not loaded"));
  // The game camera's record went into the saved game and came back.
  EXPECT_FALSE(contains("Vector smoother")) << ::testing::PrintToString(*texts);
  EXPECT_TRUE(contains("SUCCESS LOADED GAME [slot1]"));
}

}  // namespace

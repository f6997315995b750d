// The sample on a real X server (an Xvfb of the test's own) through the SDL
// backend: its window shows with the engine's title and client size as the X
// server reports them; keys, a click and typing made through the X server's
// test extension (xdotool) reach the engine's virtual buttons, the
// interface's button and pane of glass (clicked in both orders) and the
// text input box, where the story waits until a typed name is applied; and
// SDL's file audio driver receives the sample's sounds. Before the story
// the menu's Options opens the options screen over the menu, every row of
// it readable, and its Back applies them. After its screens the story hands
// the game camera back: the scene shows again in the frames (drawn by the
// OpenGL device, as on a desktop), seen from above the quay, and each of W,
// S, A and D held through the X server slides the main character,
// crate_far, along its position controller's axes, visibly in the frames,
// and the story waits until Esc ends the play.
// One run on the fake clock serves every test.
// The built program itself, as `./run-game.sh` runs it on a desktop, tells
// its whole story on the real clock, its sounds played at the audio
// device's pace.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "camera/scene_camera.h"
#include "input/input_system.h"
#include "input/input_virtual_buttons.h"
#include "objects/model.h"
#include "platform/clock.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/dinput.h"
#include "platform/dsound/dsound.h"
#include "platform/platform_backend.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tests/app/sample_camera_projection.h"
#include "tests/app/sample_desktop_helpers.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/sample_root_copy.h"
#include "tests/support/screen_words.h"
#include "tests/support/test_support.h"
#include "tests/support/x_server.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "world/scene.h"

namespace {

// What the run saw.
struct DesktopRun {
  bool ran = false;
  int result = -1;
  std::string why;  // what kept a step from happening
  // The window as the engine and as the X server see it.
  std::string title;
  int clientWidth = 0, clientHeight = 0;
  std::string xWindow;  // its X id, as xdotool gives it
  int xWidth = 0, xHeight = 0;
  std::string xName;
  // The forward key: the frame whose pump first came after the press, and
  // the frame whose input pass put the button down.
  int pressPumped = -1;
  int forwardDown = -1;
  bool releaseSeen = false;
  std::vector<std::string> log;
  std::string played;  // what SDL's file driver wrote
  float lineGain = 1.0f;
  // The stretch of play: the frame presented after the game camera came
  // back (0xAARRGGBB, rows from the top), the camera that drew it and where
  // the scene's models stood.
  bool played3d = false;
  std::vector<uint32_t> frame;
  int frameWidth = 0, frameHeight = 0;
  sample_projection::CameraView camera;
  std::vector<Vector3> models;
  bool farFound = false;
  // Each move key held in turn: crate_far's pose, the frame presented and
  // the camera that drew it when the key went down, and the same once the
  // key was up and the smoothing had settled.
  struct Move {
    char key = 0;
    Matrix34 farBefore{1.0f}, farAfter{1.0f};
    std::vector<uint32_t> before, after;
    sample_projection::CameraView cameraBefore, cameraAfter;
  };
  std::vector<Move> moves;
  // The options screen a while after it opened, with the interface's
  // virtual screen on it.
  FramePixels optionsFrame;
  double optionsViewport[4] = {0, 0, 0, 0};
  // The frames from the interface's stage to the applied name, and the text
  // the name's item showed once the play began.
  int interfaceFrame = -1;
  int nameAppliedFrame = -1;
  std::string nameShown;
  int frames = 0;
  // The menu: the frame its Start was clicked in and the frame that showed
  // the title at full strength.
  int startClicked = -1;
  FramePixels titleFrame;
  // Frames showing words, each with the interface's virtual screen on it:
  // the two subtitles while their voices play, the name box with the typed
  // name before RETURN, the play's prompt and the closing card.
  struct Words {
    std::string what;
    FramePixels frame;
    double viewport[4] = {0, 0, 0, 0};
  };
  std::vector<Words> words;
  // Frames looked at from the splash's end to the closing card's fade, and
  // those of one flat colour over the whole picture.
  int framesLookedAt = 0;
  std::vector<int> flatFrames;
};

// Frames of the stretch of play: the first key goes down this many frames
// after the script handed the keys over; each key stays down kHoldFrames
// and crate_far is read again kSettleFrames after its release, when the
// next key goes down. W, then S bring the crate back; A, then D.
constexpr int kPlayPress = 2;
constexpr int kHoldFrames = 80;
constexpr int kSettleFrames = 25;
constexpr int kMoveFrames = kHoldFrames + kSettleFrames + 1;
constexpr const char kMoveKeys[] = "wsad";
constexpr int kMoveKeyCount = 4;
// The run's frames at most: the options, the play's four keys and the
// rest of the story.
constexpr int kDesktopFrameCap = 2500;
// The options screen is read this many frames after it opened, and Back
// clicked a little later.
constexpr int kOptionsShown = 20;

// The interface's stage: the button, the glass, the button again (each a
// move, a press and a release, a frame apart), then the five letters of
// the name two frames apart, and RETURN well after the timer's period of
// 0.25 s, which a headless run waits at most.
constexpr const char* kTypedName = "Wanda";
constexpr int kFirstLetterStep = 10;
constexpr int kReturnStep = 40;

// The items' middles in the interface's 1024 x 768 screen: the story's
// button and glass, and the menu's Start.
constexpr double kButtonMiddle[2] = {512.0, 384.0};
constexpr double kGlassMiddle[2] = {240.0, 398.0};
constexpr double kStartMiddle[2] = {200.0, 192.0};
constexpr double kOptionsMiddle[2] = {200.0, 272.0};
constexpr double kBackMiddle[2] = {512.0, 626.0};

// The frame the GL device presented last, and where the camera's 4:3
// picture (which the interface keeps to) lies on it.
FramePixels presentedFrame(double viewport[4]) {
  FramePixels frame;
  platform::gl::Device9* gl = platform::gl::test::currentDevice();
  if (!gl) return frame;
  frame.pixels = gl->frontImage();
  frame.width = int(gl->frontWidth());
  frame.height = int(gl->frontHeight());
  const double pictureWidth = std::min(double(frame.width), frame.height * 4.0 / 3.0);
  const double pictureHeight = pictureWidth * 3.0 / 4.0;
  viewport[0] = (frame.width - pictureWidth) / 2;
  viewport[1] = (frame.height - pictureHeight) / 2;
  viewport[2] = pictureWidth;
  viewport[3] = pictureHeight;
  return frame;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// A field "Name: value" of xwininfo's answer, as a number.
int xwininfoField(const std::string& text, const std::string& name) {
  const size_t at = text.find(name + ":");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size() + 1);
}

bool logHas(const LogCapture& log, const std::string& part) { return log.contains(part); }

DesktopRun runOnTheDesktop(const XServer& x) {
  DesktopRun run;
  TempDir sound;
  const std::string played = sound.hostPath("played.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
  platform::setDefaultPlatformBackend(platform::PlatformBackend::kSdl, false);
  const platform::D3D9Backend device = platform::defaultD3D9Backend();
  platform::setDefaultD3D9Backend(platform::D3D9Backend::kOpenGL);
  // The sound device and the input devices are made anew on this backend
  // (an earlier test may have made them headless).
  platform::test::resetDirectSound();
  platform::test::resetDirectInput();
  {
    RunSurroundings surroundings;
    if (!copySampleRuntime(surroundings.program)) {
      run.why = "the sample run-time root is made by the target sample_runtime";
    } else {
      surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini",
                                  "[debug]\r\nsound_log = yes\r\n");
      LogCapture log;
      Application app;
      int frame = 0;
      int pressAt = -1;     // the frame whose start made the press
      int interface = -1;   // the first frame after the interface took the mouse
      int play = -1;        // the first frame after the move keys were handed over
      int optionsClicked = -1, optionsOpened = -1, backClicked = -1;
      auto xdo = [&](const std::string& args) {
        if (run.xWindow.empty()) return;
        x.run("xdotool " + args + " >/dev/null 2>&1");
      };
      // The frame at which each of these lines first came, read from the
      // log's new lines every frame.
      std::map<std::string, int> seenAt;
      const char* const kWatched[] = {
          "Delete system splash",          "log():title tween done: alpha",
          "log():menu: Start begins",      "log():subtitle shown: Hello",
          "log():subtitle hidden: npc2_hello", "log():subtitle shown: Goodbye",
          "log():subtitle hidden: npc2_bye", "log():closing card: ",
          "log():the closing card fades"};
      size_t logRead = 0;
      auto seen = [&](const char* part) {
        auto it = seenAt.find(part);
        return it == seenAt.end() ? -1 : it->second;
      };
      auto takeWords = [&](const std::string& what) {
        DesktopRun::Words words;
        words.what = what;
        words.frame = presentedFrame(words.viewport);
        if (!words.frame.empty()) run.words.push_back(std::move(words));
      };
      auto lookAtTheFrame = [&](int at) {
        const std::vector<LogMessage>& messages = log.messages();
        for (; logRead < messages.size(); ++logRead) {
          for (const char* part : kWatched) {
            if (!seenAt.count(part) && messages[logRead].text.find(part) != std::string::npos) {
              seenAt[part] = at;
            }
          }
        }
        const int title = seen("log():title tween done: alpha");
        if (run.titleFrame.empty() && title >= 0 && seen("log():menu: Start begins") < 0) {
          double viewport[4];
          run.titleFrame = presentedFrame(viewport);
        }
        // Each voice's words a few frames into it, while it plays.
        struct Voice {
          const char *shown, *hidden, *what;
        };
        for (const Voice& v : {Voice{"log():subtitle shown: Hello", "log():subtitle hidden: npc2_hello",
                                     "the greeting's subtitle"},
                               Voice{"log():subtitle shown: Goodbye", "log():subtitle hidden: npc2_bye",
                                     "the farewell's subtitle"}}) {
          if (seen(v.shown) >= 0 && at == seen(v.shown) + 3 && seen(v.hidden) < 0) takeWords(v.what);
        }
        // The closing card once faded in (half a second), before its words fade.
        const int card = seen("log():closing card: ");
        if (card >= 0 && at == card + 35 && seen("log():the closing card fades") < 0) {
          takeWords("the closing card");
        }
        // Every fifth frame from the splash's end to the card's fade: the
        // picture is never one flat colour.
        if (seen("Delete system splash") >= 0 && seen("log():the closing card fades") < 0 &&
            at % 5 == 0) {
          double viewport[4];
          const FramePixels frame = presentedFrame(viewport);
          if (!frame.empty()) {
            ++run.framesLookedAt;
            const PixelBox picture{int(viewport[0]) + 1, int(viewport[1]) + 1,
                                   int(viewport[0] + viewport[2]) - 1,
                                   int(viewport[1] + viewport[3]) - 1};
            if (isFlat(frame, picture, 2)) run.flatFrames.push_back(at);
          }
        }
      };
      app.mainLoop->setStepTrace([&](const char* step) {
        if (std::string(step) != "config") return;
        // The input pass of the frame before has run.
        if (pressAt >= 0 && run.forwardDown < 0 &&
            g_input->buttons().entries[BTN_FORWARD].down) {
          run.forwardDown = frame - 1;
        }
        if (frame == 2 && g_mainWindow && g_mainWindow->handle()) {
          run.title = platform::wideToAnsi(g_mainWindow->title());
          platform::RECT client{};
          platform::GetClientRect(g_mainWindow->handle(), &client);
          run.clientWidth = client.right - client.left;
          run.clientHeight = client.bottom - client.top;
          std::string out;
          x.run("xdotool search --onlyvisible --name . 2>/dev/null | head -1", &out);
          run.xWindow = trimmed(out);
          if (!run.xWindow.empty()) {
            x.run("xwininfo -id " + run.xWindow, &out);
            run.xWidth = xwininfoField(out, "Width");
            run.xHeight = xwininfoField(out, "Height");
            x.run("xdotool getwindowname " + run.xWindow, &out);
            run.xName = trimmed(out);
            // The pointer over the window gives it the keyboard.
            xdo("mousemove --window " + run.xWindow + " 40 40");
          }
        }
        // A click on a point of the interface's screen released at frame
        // `release`: the pointer is moved there, and once the smoothed
        // pointer has followed it (a fifth of a second), the button is
        // pressed and released two frames later.
        auto click = [&](const double at[2], int release) {
          if (release < 0) return;
          if (frame == release - 12) {
            const double pictureWidth =
                std::min(double(run.clientWidth), run.clientHeight * 4.0 / 3.0);
            const double left = (run.clientWidth - pictureWidth) / 2;
            const double top = (run.clientHeight - pictureWidth * 0.75) / 2;
            xdo("mousemove --window " + run.xWindow + " " +
                std::to_string(int(left + at[0] * pictureWidth / 1024.0)) + " " +
                std::to_string(int(top + at[1] * pictureWidth * 0.75 / 768.0)));
          }
          if (frame == release - 2) xdo("mousedown 1");
          if (frame == release) xdo("mouseup 1");
        };
        // The menu waits for the player: once the title has faded in (a
        // person reads it first), Options opens the options screen, which
        // is read, and Back applies them; then Start.
        if (optionsClicked < 0 && !run.xWindow.empty() &&
            logHas(log, "log():the menu waits for the player") &&
            logHas(log, "log():title tween done: alpha")) {
          optionsClicked = frame + 12;
        }
        click(kOptionsMiddle, optionsClicked);
        if (optionsOpened < 0 && logHas(log, "log():options opened: ")) optionsOpened = frame;
        if (optionsOpened >= 0 && frame == optionsOpened + kOptionsShown) {
          run.optionsFrame = presentedFrame(run.optionsViewport);
          backClicked = frame + 12;
        }
        click(kBackMiddle, backClicked);
        if (run.startClicked < 0 && backClicked >= 0 && logHas(log, "log():options applied: ")) {
          run.startClicked = frame + 12;
        }
        click(kStartMiddle, run.startClicked);
        lookAtTheFrame(frame);
        if (frame == 4) {
          xdo("keydown w");
          pressAt = frame;
          run.pressPumped = frame + 1;
        }
        if (frame == 12) xdo("keyup w");
        if (interface < 0 && logHas(log, "log():the interface takes the mouse")) {
          interface = frame;
          run.interfaceFrame = frame;
        }
        if (run.nameAppliedFrame < 0 && logHas(log, "Unicode Edit finished")) {
          run.nameAppliedFrame = frame;
        }
        if (interface >= 0) {
          const int step = frame - interface;
          if (step < 9) {
            const double* at = step / 3 == 1 ? kGlassMiddle : kButtonMiddle;
            const int phase = step % 3;
            if (phase == 0) {
              xdo("mousemove --window " + run.xWindow + " " +
                  std::to_string(int(at[0] * run.clientWidth / 1024.0)) + " " +
                  std::to_string(int(at[1] * run.clientHeight / 768.0)));
            }
            if (phase == 1) xdo("mousedown 1");
            if (phase == 2) xdo("mouseup 1");
          }
          const int letter = (step - kFirstLetterStep) / 2;
          if (step >= kFirstLetterStep && (step - kFirstLetterStep) % 2 == 0 &&
              letter < int(std::strlen(kTypedName))) {
            xdo(std::string("key ") + kTypedName[letter]);
          }
          // The typed name in its box, before RETURN applies it.
          if (step == kReturnStep - 4) takeWords("the name box");
          if (step == kReturnStep) xdo("key Return");
        }
        if (play < 0 && logHas(log, "log():the player's move keys drive crate_far")) play = frame;
        if (play >= 0) {
          const int step = frame - play;
          Scene* scene = currentScene();
          Model* far = scene ? scene->findModel("crate_far") : nullptr;
          if (step == 0) {
            StillFrameData* data = StillFrameData::current();
            StillFrameScriptDataItem* name = data ? data->findByName("hud:player_name") : nullptr;
            if (name) {
              run.nameShown = name->text.narrowText.empty()
                                  ? platform::wideToAnsi(name->text.wideText)
                                  : name->text.narrowText;
            }
          }
          // The frame presented and the camera that drew it, crate_far's
          // pose with them.
          auto takeFrame = [&](std::vector<uint32_t>& pixels, sample_projection::CameraView& view,
                               Matrix34& farPose) {
            platform::gl::Device9* gl = platform::gl::test::currentDevice();
            auto* camera = dynamic_cast<SceneCamera*>(app.cameras.sceneCamera(nullptr));
            if (gl && camera) {
              pixels = gl->frontImage();
              view = sample_projection::viewOf(*camera);
            }
            if (far) farPose = far->worldTransform();
          };
          if (step == kPlayPress) {
            takeWords("the play's prompt");
            // The frames since the hand-over were drawn by the game camera.
            platform::gl::Device9* gl = platform::gl::test::currentDevice();
            auto* camera = dynamic_cast<SceneCamera*>(app.cameras.sceneCamera(nullptr));
            if (gl && camera && scene) {
              run.played3d = true;
              run.frame = gl->frontImage();
              run.frameWidth = int(gl->frontWidth());
              run.frameHeight = int(gl->frontHeight());
              run.camera = sample_projection::viewOf(*camera);
              for (ObjectHandle handle : scene->models()) {
                if (auto* model = dynamic_cast<Model*>(handle.get())) {
                  run.models.push_back(model->worldTransform().t);
                }
              }
            }
            run.farFound = far != nullptr;
          }
          const int move = (step - kPlayPress) / kMoveFrames;
          const int inMove = (step - kPlayPress) % kMoveFrames;
          if (step >= kPlayPress && move < kMoveKeyCount) {
            const std::string key(1, kMoveKeys[move]);
            if (inMove == 0) {
              run.moves.emplace_back();
              run.moves.back().key = kMoveKeys[move];
              takeFrame(run.moves.back().before, run.moves.back().cameraBefore,
                        run.moves.back().farBefore);
              xdo("keydown " + key);
            }
            if (inMove == kHoldFrames) xdo("keyup " + key);
            if (inMove == kHoldFrames + kSettleFrames) {
              takeFrame(run.moves.back().after, run.moves.back().cameraAfter,
                        run.moves.back().farAfter);
            }
          }
          // The player ends the play.
          if (step == kPlayPress + kMoveKeyCount * kMoveFrames) xdo("key Escape");
        }
        platform::test::advanceFakeClock(kSampleFrame);
        platform::mixSoundOutput();
        if (++frame == kDesktopFrameCap) app.exit(0);
      });
      run.result = app.run(nullptr, nullptr, "", 1);
      run.frames = frame;
      app.mainLoop->setStepTrace(nullptr);
      run.lineGain = platform::soundSinkLineGain();
      run.log = log.texts();
      run.ran = true;
    }
  }
  platform::setDefaultPlatformBackend(platform::PlatformBackend::kHeadless, false);
  platform::setDefaultD3D9Backend(device);
  platform::test::resetDirectSound();
  platform::test::resetDirectInput();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  run.played = readHostFile(played);
  return run;
}

class SampleOnTheDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = &processXServer();
    tools = server->running() &&
            server->run("command -v xdotool >/dev/null && command -v xwininfo >/dev/null") == 0;
    if (tools) run = new DesktopRun(runOnTheDesktop(*server));
  }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER(*server);
    if (!tools) GTEST_SKIP() << "xdotool and xwininfo are not installed (./setup.sh installs them)";
    ASSERT_TRUE(run && run->ran) << (run ? run->why : std::string());
  }
  static bool logged(const std::string& part) {
    return std::any_of(run->log.begin(), run->log.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }
  // The index of the first line holding `part`, or the line count.
  static size_t firstAt(const std::string& part) {
    return size_t(std::find_if(run->log.begin(), run->log.end(),
                               [&](const std::string& t) {
                                 return t.find(part) != std::string::npos;
                               }) -
                  run->log.begin());
  }
  static std::string allLog() { return ::testing::PrintToString(run->log); }

  static XServer* server;
  static bool tools;
  static DesktopRun* run;
};

XServer* SampleOnTheDesktop::server = nullptr;
bool SampleOnTheDesktop::tools = false;
DesktopRun* SampleOnTheDesktop::run = nullptr;

TEST_F(SampleOnTheDesktop, TheWindowShowsWithItsTitleAndClientSize) {
  EXPECT_EQ(0, run->result) << allLog();
  ASSERT_FALSE(run->xWindow.empty()) << "no window on the X server";
  EXPECT_FALSE(run->title.empty());
  EXPECT_EQ(run->title, run->xName);
  EXPECT_GT(run->clientWidth, 0);
  EXPECT_EQ(run->clientWidth, run->xWidth);
  EXPECT_EQ(run->clientHeight, run->xHeight);
}

TEST_F(SampleOnTheDesktop, AKeyPressedOnTheXServerReachesTheVirtualButtonsWithinAFrame) {
  ASSERT_GE(run->forwardDown, 0) << "the forward button never went down\n" << allLog();
  // The press waits one frame at most: the frame whose pump brings it reads
  // it, the next one hands it to the buttons.
  EXPECT_LE(run->forwardDown - run->pressPumped, 1);
  EXPECT_TRUE(logged("log():forward key released")) << allLog();
}

TEST_F(SampleOnTheDesktop, TheButtonAndTheGlassEachTakeTheirClickInEitherOrder) {
  // Button, glass, button: each item's click came, in the order made.
  const std::string button = "log():sample button pressed: Image";
  const std::string glass = "log():sample glass pressed: Image";
  std::vector<std::string> presses;
  for (const std::string& t : run->log) {
    if (t == button || t == glass) presses.push_back(t);
  }
  EXPECT_EQ((std::vector<std::string>{button, glass, button}), presses) << allLog();
}

TEST_F(SampleOnTheDesktop, TheStoryWaitsForTheTypedNameAndAppliesIt) {
  EXPECT_TRUE(logged("log():the interface waits for the player's name: RETURN applies it"))
      << allLog();
  // The box proposed the user's name; the first letter typed replaced it,
  // every letter reached the box and none a key binding; RETURN applied it.
  const std::string typed = kTypedName;
  EXPECT_TRUE(logged("log():player name: " + typed)) << allLog();
  EXPECT_EQ(typed, run->nameShown);
  // The interface's stage lasted until RETURN, well past the one period of
  // the timer (0.25 s, 12.5 frames) that a headless run gives it.
  ASSERT_GE(run->interfaceFrame, 0) << allLog();
  ASSERT_GE(run->nameAppliedFrame, 0) << allLog();
  EXPECT_GE(run->nameAppliedFrame - run->interfaceFrame, kReturnStep);
  EXPECT_LT(firstAt("Unicode Edit finished"), firstAt("log():the player's move keys drive"))
      << allLog();
}

TEST_F(SampleOnTheDesktop, TheMenuWaitsForItsStartWhichBeginsTheStory) {
  EXPECT_TRUE(logged("log():the menu waits for the player: Start, Options or Quit")) << allLog();
  ASSERT_GE(run->startClicked, 0) << allLog();
  // The click, not the clock, began the story, and nothing of the story
  // came before it: the menu's scene is its own backdrop.
  EXPECT_FALSE(logged("log():menu: Start presses itself")) << allLog();
  const size_t start = firstAt("log():menu: Start begins the story");
  ASSERT_LT(start, run->log.size()) << allLog();
  EXPECT_LT(firstAt("log():menu opened: menu"), start);
  for (const char* story : {"log():camera shot to cam1: true", "--------- phrase 1 -------",
                            "log():visitor goes to the door: true", "Build quest [main]"}) {
    EXPECT_GT(firstAt(story), start) << story;
    EXPECT_LT(firstAt(story), run->log.size()) << story;
  }
}

// Letters, digits and single blanks, in lower case: what OCR is asked to
// get right (it may take a comma for a full stop).
std::string plainWords(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += char(std::tolower(static_cast<unsigned char>(c)));
    } else if (c == ' ' && !out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Where the words stand on the interface's 1024 x 768 screen, what they
// say (the locale's texts), and whether what OCR reads may go on after
// them (the name box shows its cursor bar while editing).
struct ShownWords {
  const char* frame;
  double x0, y0, x1, y1;
  const char* text;
  bool prefix;
};
const ShownWords kShownWords[] = {
    {"the greeting's subtitle", 16, 660, 1008, 724,
     "Hello there! Is anyone at home?", false},
    {"the farewell's subtitle", 16, 660, 1008, 724, "Goodbye, then. See you at the harbour.", false},
    {"the name box", 16, 28, 1008, 92, "Type your name and press Return", false},
    {"the name box", 456, 476, 904, 540, "Your name", false},
    {"the name box", 448, 548, 912, 596, "Wanda", true},
    {"the play's prompt", 16, 28, 1008, 92, "W, A, S, D move the crate, Esc ends", false},
    {"the closing card", 212, 340, 812, 428, "The End", false},
};

// Reads and measures one box of words: OCR reads them, the ink stands out
// from what lies behind it by WCAG's 4.5:1 at least, and the first letter
// (a capital) is at least 18 pixels high on 1080 lines.
void expectReadableWords(const FramePixels& frame, const double viewport[4],
                         const ShownWords& words) {
  SCOPED_TRACE(std::string(words.frame) + ": " + words.text);
  auto px = [&](double v, int axis) {
    return int(std::lround(viewport[axis] + v * viewport[axis + 2] / (axis == 0 ? 1024.0 : 768.0)));
  };
  const PixelBox box{px(words.x0, 0), px(words.y0, 1), px(words.x1, 0), px(words.y1, 1)};
  const WordsMeasure m = measureWords(frame, box);
  ASSERT_TRUE(m.found) << "no words in the box";
  EXPECT_GE(m.contrast, 4.5) << std::hex << "ink " << m.ink << " on " << m.ground;
  const double capHeight = m.firstLetterHeight * 1080.0 / viewport[3];
  EXPECT_GE(capHeight, 18.0) << m.firstLetterHeight << " pixels on " << viewport[3] << " lines";
  const std::string read = plainWords(readWords(frame, box));
  const std::string expected = plainWords(words.text);
  if (words.prefix) {
    EXPECT_EQ(expected, read.substr(0, expected.size())) << "read: " << read;
  } else {
    EXPECT_EQ(expected, read);
  }
}

TEST_F(SampleOnTheDesktop, EveryWordOnTheScreenReadsByOcrWithItsSizeAndContrast) {
  std::string why;
  if (!ocrAvailable(&why)) GTEST_SKIP() << why;
  for (const ShownWords& words : kShownWords) {
    const auto frame = std::find_if(run->words.begin(), run->words.end(),
                                    [&](const DesktopRun::Words& w) { return w.what == words.frame; });
    ASSERT_NE(run->words.end(), frame) << "no frame of " << words.frame << "\n" << allLog();
    expectReadableWords(frame->frame, frame->viewport, words);
  }
}

TEST_F(SampleOnTheDesktop, TheTitleReadsOverTheMenusBackdropAndTheSparksKeepOffIt) {
  std::string why;
  if (!ocrAvailable(&why)) GTEST_SKIP() << why;
  ASSERT_FALSE(run->titleFrame.empty()) << allLog();
  const FramePixels& frame = run->titleFrame;
  const double pictureWidth = std::min(double(frame.width), frame.height * 4.0 / 3.0);
  const double viewport[4] = {(frame.width - pictureWidth) / 2,
                              (frame.height - pictureWidth * 0.75) / 2, pictureWidth,
                              pictureWidth * 0.75};
  // The words' own rectangle: the title's item, centred on 512, is as wide
  // as its words (about 240 of the screen's pixels).
  expectReadableWords(frame, viewport, ShownWords{"the menu", 372, 40, 652, 100, "Harbour Lights", false});
}

// The options screen's rows on the interface's screen: each row's plate
// (its words in dark ink, centred on it), the heading in light ink on the
// panel, and Back.
struct OptionsRow {
  double x0, y0, x1, y1;
};
constexpr OptionsRow kOptionsTitle{312, 132, 712, 180};
constexpr OptionsRow kOptionsBack{412, 600, 612, 652};
OptionsRow optionsRow(int i) {  // 1 to 5
  return OptionsRow{262, 140.0 + 70.0 * i, 762, 192.0 + 70.0 * i};
}

// The value after "NAME " in the options' opening line, up to its comma.
std::string openedValue(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + " ");
  if (at == std::string::npos) return std::string();
  const size_t from = at + name.size() + 1;
  return line.substr(from, line.find(',', from) - from);
}

TEST_F(SampleOnTheDesktop, TheOptionsScreenLiesOverTheMenuWithEveryRowReadable) {
  std::string why;
  if (!ocrAvailable(&why)) GTEST_SKIP() << why;
  ASSERT_FALSE(run->optionsFrame.empty()) << allLog();
  const size_t opened = firstAt("log():options opened: ");
  ASSERT_LT(opened, run->log.size()) << allLog();
  const std::string& line = run->log[opened];
  // The rows say what the options are (the locale's words for them).
  const std::map<std::string, std::string> details{{"1", "Low"}, {"2", "Medium"}, {"3", "High"}};
  const std::map<std::string, std::string> shadows{{"0", "Off"}, {"1", "On"}, {"2", "Soft"}};
  const std::string rows[] = {
      "Details: " + details.at(openedValue(line, "details")),
      "Shadows: " + shadows.at(openedValue(line, "shadows")),
      "Music volume: " + openedValue(line, "music") + "%",
      "Voice volume: " + openedValue(line, "voice") + "%",
      std::string("Subtitles: ") + (openedValue(line, "subtitles") == "true" ? "On" : "Off")};
  for (int i = 1; i <= 5; ++i) {
    const OptionsRow r = optionsRow(i);
    expectReadableWords(run->optionsFrame, run->optionsViewport,
                        ShownWords{"the options", r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2,
                                   rows[i - 1].c_str(), false});
  }
  for (const auto& [r, text] : {std::make_pair(kOptionsTitle, "Options"),
                                std::make_pair(kOptionsBack, "Back")}) {
    expectReadableWords(run->optionsFrame, run->optionsViewport,
                        ShownWords{"the options", r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2, text,
                                   false});
  }
  // Nothing of the menu is drawn over the screen: where the menu's buttons,
  // their glow and the intro movie stand, between the rows, the panel
  // shows, dark and plain.
  const double* v = run->optionsViewport;
  for (const auto& at : {std::make_pair(100.0, 192.0), std::make_pair(200.0, 300.0),
                         std::make_pair(150.0, 372.0), std::make_pair(460.0, 196.0),
                         std::make_pair(600.0, 271.0), std::make_pair(740.0, 341.0),
                         std::make_pair(780.0, 390.0)}) {
    const int x = int(v[0] + at.first * v[2] / 1024.0), y = int(v[1] + at.second * v[3] / 768.0);
    const uint32_t pixel = run->optionsFrame.at(x, y);
    EXPECT_LT(relativeLuminance(pixel), 0.02)
        << std::hex << pixel << std::dec << " at (" << at.first << ", " << at.second << ")";
  }
  // Back applied them and said so.
  EXPECT_TRUE(logged("log():options applied: true")) << allLog();
}

TEST_F(SampleOnTheDesktop, TheMenusLabelsStandInTheMiddleOfTheirPlates) {
  ASSERT_FALSE(run->titleFrame.empty()) << allLog();
  const FramePixels& frame = run->titleFrame;
  const double pictureWidth = std::min(double(frame.width), frame.height * 4.0 / 3.0);
  const double top = (frame.height - pictureWidth * 0.75) / 2;
  const double left = (frame.width - pictureWidth) / 2;
  const double scale = pictureWidth / 1024.0;
  // The plates of Start, Options and Quit: 320 x 64 from (40, 160), 240, 320.
  for (double plate : {160.0, 240.0, 320.0}) {
    SCOPED_TRACE(plate);
    const PixelBox box{int(left + 44 * scale), int(top + (plate + 2) * scale),
                       int(left + 356 * scale), int(top + (plate + 62) * scale)};
    const WordsMeasure m = measureWords(frame, box);
    ASSERT_TRUE(m.found);
    const double inkMiddle = (m.inked.y0 + m.inked.y1) / 2.0;
    // The ink's middle (a descender or a tail below the line moves it down
    // a little): within 6 of 1080 lines of the plate's.
    EXPECT_NEAR(top + (plate + 32) * scale, inkMiddle, 6.0 * frame.height / 1080.0);
  }
}

TEST_F(SampleOnTheDesktop, NoFrameAfterTheSplashIsOneFlatColour) {
  EXPECT_GT(run->framesLookedAt, 100);
  EXPECT_EQ(std::vector<int>{}, run->flatFrames) << "flat frames";
}

TEST_F(SampleOnTheDesktop, SdlsFileDriverReceivesTheSamplesSounds) {
  const int clickPeak = clickPeakOf(run->log);
  ASSERT_GT(clickPeak, 0) << allLog();
  ASSERT_GE(run->played.size(), 4u);
  const int most = rawPeak(run->played);
  EXPECT_GT(most, 0) << "the file holds silence only";
  // The click's peak, as the line's gain left it, is in the file.
  EXPECT_GE(most, int(float(clickPeak) * run->lineGain) - 1);
}

// The scene's sky colour at noon under clouds (weather 1, which the start
// script sets and the saved game keeps) clears the frame: its horizon
// colour 170, 170, 175.
bool isSky(uint32_t pixel) {
  const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
  return std::abs(r - 0xAA) <= 1 && std::abs(g - 0xAA) <= 1 && std::abs(b - 0xAF) <= 1;
}

// What the story's interface puts over the scene once it is back, in the
// interface's virtual 1024 x 768 screen: the play's prompt on its band, the
// middle button and the two panes of glass, and where the name box stood.
struct VirtualRect {
  double x, y, w, h;
};
const VirtualRect kInterfaceItems[] = {{0, 24, 1024, 72},    {412, 334, 200, 100},
                                       {112, 334, 256, 128}, {112, 500, 256, 128},
                                       {440, 472, 480, 128}};

TEST_F(SampleOnTheDesktop, AfterItsScreensTheSceneShowsAgainInTheFrames) {
  ASSERT_TRUE(run->played3d) << "the story never handed the move keys over\n" << allLog();
  EXPECT_TRUE(logged("Set camera mode to [Game]. Now camera in [Game]")) << allLog();
  const int width = run->frameWidth, height = run->frameHeight;
  ASSERT_GT(width, 0);
  ASSERT_EQ(size_t(width) * size_t(height), run->frame.size());
  auto pixel = [&](double x, double y) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    return run->frame[size_t(iy) * size_t(width) + size_t(ix)];
  };
  // The camera keeps its 4:3 picture in the middle of the back buffer, and
  // the interface keeps to the picture.
  const double pictureWidth = std::min(double(width), height * 4.0 / 3.0);
  const double pictureHeight = pictureWidth * 3.0 / 4.0;
  const double viewport[4] = {(width - pictureWidth) / 2, (height - pictureHeight) / 2,
                              pictureWidth, pictureHeight};
  auto underInterface = [&](double x, double y) {
    const double vx = (x - viewport[0]) * 1024.0 / viewport[2];
    const double vy = (y - viewport[1]) * 768.0 / viewport[3];
    for (const VirtualRect& r : kInterfaceItems) {
      if (vx > r.x - 4 && vx < r.x + r.w + 4 && vy > r.y - 4 && vy < r.y + r.h + 4) return true;
    }
    return false;
  };
  // The top right corner of the picture looks above everything: the clear.
  EXPECT_TRUE(isSky(pixel(viewport[0] + viewport[2] - 8, viewport[1] + 8)))
      << std::hex << pixel(viewport[0] + viewport[2] - 8, viewport[1] + 8);
  // Each crate in view, clear of the interface, shows where its box
  // projects: its middle is not the clear.
  const double aspect = 4.0 / 3.0;
  int seen = 0;
  for (const Vector3& at : run->models) {
    const sample_projection::Box box =
        sample_projection::crateBox(run->camera, aspect, at, viewport);
    const double cx = box.centre.x, cy = box.centre.y;
    if (!box.inFront || cx < viewport[0] + 2 || cy < viewport[1] + 2 ||
        cx > viewport[0] + viewport[2] - 2 || cy > viewport[1] + viewport[3] - 2 ||
        underInterface(cx, cy)) {
      continue;
    }
    ++seen;
    EXPECT_FALSE(isSky(pixel(cx, cy)))
        << "the crate at (" << at.x << ", " << at.y << ", " << at.z << ") projects to (" << cx
        << ", " << cy << "), which shows the clear";
  }
  EXPECT_GT(seen, 0) << "no crate projects clear of the interface";
}

// Each move key, its axis of crate_far's own (the position controller
// slides the model along its pose's x and y axes) and its sign, and where
// the crate goes on the frame: W slides it away from the camera (up the
// frame), S back (down), A left and D right.
struct MoveKey {
  char key;
  int axis;
  double sign;
  double frameDx, frameDy;  // the way its pixels go on the frame
  const char* line;         // what the play logs of the key
};
const MoveKey kMoveKeyWays[] = {
    {'w', 1, 1.0, 0.0, -1.0, "log():play: W slides crate_far away from the camera"},
    {'s', 1, -1.0, 0.0, 1.0, "log():play: S slides crate_far towards the camera"},
    {'a', 0, -1.0, -1.0, 0.0, "log():play: A slides crate_far left"},
    {'d', 0, 1.0, 1.0, 0.0, "log():play: D slides crate_far right"},
};

const MoveKey* moveKeyWay(char key) {
  for (const MoveKey& k : kMoveKeyWays) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

TEST_F(SampleOnTheDesktop, EachMoveKeyHeldOnTheXServerSlidesTheMainCharacterAlongItsAxis) {
  ASSERT_TRUE(run->farFound) << allLog();
  EXPECT_TRUE(logged("Select main character [crate_far]")) << allLog();
  // In the game camera the press is the player's: its handler runs too
  // (during the camera shot only the release's did).
  EXPECT_TRUE(logged("log():forward key pressed")) << allLog();
  ASSERT_EQ(size_t(kMoveKeyCount), run->moves.size()) << allLog();
  for (const DesktopRun::Move& m : run->moves) {
    const MoveKey* way = moveKeyWay(m.key);
    ASSERT_NE(nullptr, way);
    SCOPED_TRACE(std::string(1, m.key));
    EXPECT_TRUE(logged(way->line)) << allLog();
    // The position controller moves its target along the model's own axis
    // by 150 x 0.005 = 0.75 units a second of a held key, and the model
    // follows through its smoothing (the key's press and release each reach
    // the engine within a frame or two); along the other axes only what is
    // left of the key before's smoothing, half a second after its release.
    const Matrix34& start = m.farBefore;
    const Vector3 moved(m.farAfter.t.x - start.t.x, m.farAfter.t.y - start.t.y,
                        m.farAfter.t.z - start.t.z);
    auto along = [&](int axis) {
      const Vector3& a = start.axes.row[axis];
      return double(moved.x) * a.x + double(moved.y) * a.y + double(moved.z) * a.z;
    };
    const double held = kHoldFrames * kSampleFrame * 0.75;
    EXPECT_GT(way->sign * along(way->axis), held * 0.5);
    EXPECT_LT(way->sign * along(way->axis), held * 1.25);
    for (int axis = 0; axis < 3; ++axis) {
      if (axis == way->axis) continue;
      EXPECT_NEAR(0.0, along(axis), 0.05) << "axis " << axis;
    }
  }
  EXPECT_TRUE(logged("log():the play ends")) << allLog();
}

// crate_far's box (1 x 1 x 1 on its placement, standing on its own y axis)
// on the frame: the rectangle around its eight corners.
sample_projection::Box farBox(const sample_projection::CameraView& camera, const Matrix34& pose,
                              const double viewport[4]) {
  sample_projection::Box box;
  for (float x : {-0.5f, 0.5f}) {
    for (float y : {0.0f, 1.0f}) {
      for (float z : {-0.5f, 0.5f}) {
        const Vector3* r = pose.axes.row;
        const Vector3 corner(pose.t.x + x * r[0].x + y * r[1].x + z * r[2].x,
                             pose.t.y + x * r[0].y + y * r[1].y + z * r[2].y,
                             pose.t.z + x * r[0].z + y * r[1].z + z * r[2].z);
        const sample_projection::Point p =
            sample_projection::project(camera, 4.0 / 3.0, corner, viewport);
        box.x0 = std::min(box.x0, p.x);
        box.x1 = std::max(box.x1, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.y1 = std::max(box.y1, p.y);
        box.inFront = box.inFront && p.inFront;
      }
    }
  }
  return box;
}

// The crates' boards (the wood's two tones, b07a42 and 8a5a30, under the
// light): red well over blue and over green, unlike the quay's grey ground
// (908878), the wall's cobbles (d2bc8e, 8c8070), the crate lamp's warm
// light on the ground and the sky.
bool isBoard(uint32_t pixel) {
  const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
  return r > 60 && r - g > 25 && r * 10 > b * 18;
}

// The middle of the board pixels within `area`, and how many there are.
struct Boards {
  int count = 0;
  double x = 0.0, y = 0.0;
};
Boards boardsIn(const std::vector<uint32_t>& frame, int width, int height,
                const sample_projection::Box& area) {
  Boards b;
  for (int y = std::max(0, int(area.y0)); y < std::min(height, int(area.y1) + 1); ++y) {
    for (int x = std::max(0, int(area.x0)); x < std::min(width, int(area.x1) + 1); ++x) {
      if (!isBoard(frame[size_t(y) * size_t(width) + size_t(x)])) continue;
      ++b.count;
      b.x += x;
      b.y += y;
    }
  }
  if (b.count > 0) {
    b.x /= b.count;
    b.y /= b.count;
  }
  return b;
}

TEST_F(SampleOnTheDesktop, EachMoveKeyShiftsTheCratesPixelsItsWayWithTheGroundSeenFromAbove) {
  ASSERT_TRUE(run->played3d && run->farFound) << allLog();
  EXPECT_TRUE(logged("log():the play's camera stands above the quay")) << allLog();
  const int width = run->frameWidth, height = run->frameHeight;
  const double pictureWidth = std::min(double(width), height * 4.0 / 3.0);
  const double pictureHeight = pictureWidth * 3.0 / 4.0;
  const double viewport[4] = {(width - pictureWidth) / 2, (height - pictureHeight) / 2,
                              pictureWidth, pictureHeight};
  ASSERT_EQ(size_t(kMoveKeyCount), run->moves.size()) << allLog();
  for (const DesktopRun::Move& m : run->moves) {
    SCOPED_TRACE(std::string(1, m.key));
    ASSERT_EQ(size_t(width) * size_t(height), m.before.size());
    ASSERT_EQ(m.before.size(), m.after.size());
    const MoveKey* way = moveKeyWay(m.key);
    ASSERT_NE(nullptr, way);
    // The camera stands above the ground the crate lies on and does not
    // look up: the crate's top and the quay are seen from above.
    const double ground = m.farBefore.t.y - 0.5;
    EXPECT_GT(m.cameraBefore.pose.t.y, ground + 1.0);
    EXPECT_LE(-m.cameraBefore.pose.axes.row[2].y, 0.01);
    const sample_projection::Box before = farBox(m.cameraBefore, m.farBefore, viewport);
    const sample_projection::Box after = farBox(m.cameraAfter, m.farAfter, viewport);
    ASSERT_TRUE(before.inFront && after.inFront);
    // The crate is in the picture, clear of the prompt's band, in both.
    for (const sample_projection::Box* box : {&before, &after}) {
      EXPECT_GT(box->x0, viewport[0]);
      EXPECT_LT(box->x1, viewport[0] + viewport[2]);
      EXPECT_GT(box->y0, viewport[1] + 96.0 * viewport[3] / 768.0);
      EXPECT_LT(box->y1, viewport[1] + viewport[3]);
    }
    // Under the crate's box, in front of it, the quay's ground shows.
    const int groundX = int((before.x0 + before.x1) / 2);
    const int groundY = std::min(height - 1, int(before.y1) + 12);
    const uint32_t underneath = m.before[size_t(groundY) * size_t(width) + size_t(groundX)];
    EXPECT_FALSE(isSky(underneath) || isBoard(underneath)) << std::hex << underneath;
    // The boards' pixels, looked for around both boxes, lie where the box
    // projects in each frame, and move its way by dozens of pixels.
    sample_projection::Box area;
    area.x0 = std::min(before.x0, after.x0) - 12;
    area.y0 = std::min(before.y0, after.y0) - 12;
    area.x1 = std::max(before.x1, after.x1) + 12;
    area.y1 = std::max(before.y1, after.y1) + 12;
    const Boards seenBefore = boardsIn(m.before, width, height, area);
    const Boards seenAfter = boardsIn(m.after, width, height, area);
    ASSERT_GT(seenBefore.count, 1000);
    ASSERT_GT(seenAfter.count, 1000);
    EXPECT_TRUE(before.holds(seenBefore.x, seenBefore.y, 4.0));
    EXPECT_TRUE(after.holds(seenAfter.x, seenAfter.y, 4.0));
    const double dx = seenAfter.x - seenBefore.x, dy = seenAfter.y - seenBefore.y;
    const double along = dx * way->frameDx + dy * way->frameDy;
    const double across = dx * way->frameDy - dy * way->frameDx;
    EXPECT_GE(along, 20.0) << "from (" << seenBefore.x << ", " << seenBefore.y << ") to ("
                           << seenAfter.x << ", " << seenAfter.y << ")";
    EXPECT_LT(std::abs(across), along * 0.5);
  }
}

TEST_F(SampleOnTheDesktop, TheStoryWaitsUntilEscEndsThePlay) {
  EXPECT_TRUE(logged("log():the play waits for the player: Esc ends it")) << allLog();
  EXPECT_LT(firstAt("log():the player ended the play"), firstAt("log():the play ends"))
      << allLog();
  EXPECT_EQ(0, run->result);
  EXPECT_LT(run->frames, kDesktopFrameCap);
}

}  // namespace

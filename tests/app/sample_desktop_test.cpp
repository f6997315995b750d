// The sample on a real X server (an Xvfb of the test's own) through the SDL
// backend: its window shows with the engine's title and client size as the X
// server reports them; keys, a click and typing made through the X server's
// test extension (xdotool) reach the engine's virtual buttons, the
// interface's button and pane of glass (clicked in both orders) and the
// text input box, where the story waits until a typed name is applied; and
// SDL's file audio driver receives the sample's sounds. After its screens
// the story hands the game camera back: the scene shows again in the frames
// (drawn by the OpenGL device, as on a desktop), W held through the X server
// slides the main character, crate_far, up along its position controller's
// axis, visibly in the frames, and the story waits until Esc ends the play.
// One run on the fake clock serves every test.
// The built program itself, as `./run-game.sh` runs it on a desktop, tells
// its whole story on the real clock, its sounds played at the audio
// device's pace.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/sample_root_copy.h"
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
  // the scene's models stood; crate_far's pose when W went down, and its
  // position once the key was up and the smoothing had settled.
  bool played3d = false;
  std::vector<uint32_t> frame;
  int frameWidth = 0, frameHeight = 0;
  sample_projection::CameraView camera;
  std::vector<Vector3> models;
  bool farFound = false;
  Matrix34 farStart{1.0f};
  Vector3 farAfter;
  // The frame presented once crate_far had settled after the release, and
  // the camera that drew it.
  std::vector<uint32_t> frameAfter;
  sample_projection::CameraView cameraAfter;
  // The frames from the interface's stage to the applied name, and the text
  // the name's item showed once the play began.
  int interfaceFrame = -1;
  int nameAppliedFrame = -1;
  std::string nameShown;
  int frames = 0;
};

// Frames of the stretch of play: W goes down this many frames after the
// script handed the keys over, stays down kHoldFrames and crate_far is read
// again kSettleFrames after the release.
constexpr int kPlayPress = 2;
constexpr int kHoldFrames = 80;
constexpr int kSettleFrames = 25;

// The interface's stage: the button, the glass, the button again (each a
// move, a press and a release, a frame apart), then the five letters of
// the name two frames apart, and RETURN well after the timer's period of
// 0.25 s, which a headless run waits at most.
constexpr const char* kTypedName = "wanda";
constexpr int kFirstLetterStep = 10;
constexpr int kReturnStep = 40;

// The items' middles in the interface's 1024 x 768 screen.
constexpr double kButtonMiddle[2] = {512.0, 384.0};
constexpr double kGlassMiddle[2] = {240.0, 398.0};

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

// `text` as one word of the shell.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The largest magnitude of raw 16-bit samples.
int rawPeak(const std::string& raw) {
  int most = 0;
  for (size_t at = 0; at + 2 <= raw.size(); at += 2) {
    int16_t v;
    std::memcpy(&v, raw.data() + at, 2);
    most = std::max(most, std::abs(int(v)));
  }
  return most;
}

// The largest peak of the click's "Sound buffer [click] played N bytes,
// peak P" lines, or -1.
int clickPeakOf(const std::vector<std::string>& texts) {
  int clickPeak = -1;
  for (const std::string& t : texts) {
    const size_t at = t.find("Sound buffer [click] played ");
    if (at == std::string::npos) continue;
    unsigned long long bytes = 0;
    int peak = 0;
    if (std::sscanf(t.c_str() + at, "Sound buffer [click] played %llu bytes, peak %d", &bytes,
                    &peak) == 2) {
      clickPeak = std::max(clickPeak, peak);
    }
  }
  return clickPeak;
}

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
      auto xdo = [&](const std::string& args) {
        if (run.xWindow.empty()) return;
        x.run("xdotool " + args + " >/dev/null 2>&1");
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
          if (step == kReturnStep) xdo("key Return");
        }
        if (play < 0 && logHas(log, "log():the player's move keys drive crate_far")) play = frame;
        if (play >= 0) {
          const int step = frame - play;
          Scene* scene = currentScene();
          Model* far = scene ? scene->findModel("crate_far") : nullptr;
          if (step == 0) {
            StillFrameData* data = StillFrameData::current();
            StillFrameScriptDataItem* name = data ? data->findByName("menu:player_name") : nullptr;
            if (name) {
              run.nameShown = name->text.narrowText.empty()
                                  ? platform::wideToAnsi(name->text.wideText)
                                  : name->text.narrowText;
            }
          }
          if (step == kPlayPress) {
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
            if (far) {
              run.farFound = true;
              run.farStart = far->worldTransform();
            }
            xdo("keydown w");
          }
          if (step == kPlayPress + kHoldFrames) xdo("keyup w");
          if (step == kPlayPress + kHoldFrames + kSettleFrames && far) {
            run.farAfter = far->worldTransform().t;
            platform::gl::Device9* gl = platform::gl::test::currentDevice();
            auto* camera = dynamic_cast<SceneCamera*>(app.cameras.sceneCamera(nullptr));
            if (gl && camera) {
              run.frameAfter = gl->frontImage();
              run.cameraAfter = sample_projection::viewOf(*camera);
            }
          }
          // The player ends the play.
          if (step == kPlayPress + kHoldFrames + kSettleFrames + 1) xdo("key Escape");
        }
        platform::test::advanceFakeClock(kSampleFrame);
        platform::mixSoundOutput();
        if (++frame == kSampleFrameCap) app.exit(0);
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
  char16_t user[1024];
  uint32_t userSize = 1024;
  const bool known = platform::GetUserNameW(user, &userSize);
  const std::string typed =
      (known ? platform::wideToAnsi(std::u16string(user, userSize - 1)) : std::string()) +
      kTypedName;
  // Every letter reached the box and none a key binding; RETURN applied it.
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
// interface's virtual 1024 x 768 screen: the menu's buttons and its movie,
// the title, the middle button and the two panes of glass, the name field.
struct VirtualRect {
  double x, y, w, h;
};
const VirtualRect kInterfaceItems[] = {{40, 150, 340, 250},  {430, 150, 340, 260},
                                       {212, 40, 600, 60},   {412, 334, 200, 100},
                                       {112, 334, 256, 128}, {112, 500, 256, 128},
                                       {362, 600, 300, 40}};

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

TEST_F(SampleOnTheDesktop, WHeldOnTheXServerSlidesTheMainCharacterUp) {
  ASSERT_TRUE(run->farFound) << allLog();
  EXPECT_TRUE(logged("Select main character [crate_far]")) << allLog();
  // In the game camera the press is the player's: its handler runs too
  // (during the camera shot only the release's did).
  EXPECT_TRUE(logged("log():forward key pressed")) << allLog();
  // The position controller moves its target along the model's own y axis
  // by 150 x 0.005 = 0.75 units a second of a held forward key, and the
  // model follows through its smoothing; sideways and along z nothing.
  const Matrix34& start = run->farStart;
  const Vector3 moved(run->farAfter.x - start.t.x, run->farAfter.y - start.t.y,
                      run->farAfter.z - start.t.z);
  auto along = [&](int axis) {
    const Vector3& a = start.axes.row[axis];
    return double(moved.x) * a.x + double(moved.y) * a.y + double(moved.z) * a.z;
  };
  const double held = kHoldFrames * kSampleFrame * 0.75;
  EXPECT_GT(along(1), held * 0.5) << "crate_far did not slide up";
  EXPECT_LT(along(1), held + 0.02);
  EXPECT_NEAR(0.0, along(0), 1e-3);
  EXPECT_NEAR(0.0, along(2), 1e-3);
  EXPECT_TRUE(logged("log():the play ends")) << allLog();
}

TEST_F(SampleOnTheDesktop, CrateFarMovesUpOnScreenByWhatItsSlideProjectsTo) {
  ASSERT_TRUE(run->played3d && run->farFound) << allLog();
  const int width = run->frameWidth, height = run->frameHeight;
  ASSERT_EQ(size_t(width) * size_t(height), run->frame.size());
  ASSERT_EQ(run->frame.size(), run->frameAfter.size());
  const double pictureWidth = std::min(double(width), height * 4.0 / 3.0);
  const double pictureHeight = pictureWidth * 3.0 / 4.0;
  const double viewport[4] = {(width - pictureWidth) / 2, (height - pictureHeight) / 2,
                              pictureWidth, pictureHeight};
  // The crate's top outline where the column `x` crosses it: the highest
  // point, on the frame, of its box's surface (1 x 1 x 1 on its placement)
  // that projects into the column; -1 when none does.
  auto outlineTop = [&](const sample_projection::CameraView& camera, const Vector3& at, int x) {
    double top = -1.0;
    constexpr int kSteps = 60;
    for (int face = 0; face < 6; ++face) {
      for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
          const float u = float(i) / kSteps - 0.5f, v = float(j) / kSteps - 0.5f;
          const float side = face % 2 ? 0.5f : -0.5f;
          Vector3 q = face < 2 ? Vector3(side, u, v) : face < 4 ? Vector3(u, side, v)
                                                                : Vector3(u, v, side);
          const sample_projection::Point p = sample_projection::project(
              camera, 4.0 / 3.0, Vector3(at.x + q.x, at.y + 0.5f + q.y, at.z + q.z), viewport);
          if (!p.inFront || int(std::floor(p.x)) != x) continue;
          if (top < 0.0 || p.y < top) top = p.y;
        }
      }
    }
    return top;
  };
  const sample_projection::Box box =
      sample_projection::crateBox(run->camera, 4.0 / 3.0, run->farStart.t, viewport);
  ASSERT_TRUE(box.inFront);
  const int x = int(std::floor(box.x0 + (box.x1 - box.x0) * 0.3));
  ASSERT_GT(x, int(viewport[0]));
  ASSERT_LT(x, int(viewport[0] + viewport[2]));
  // Where the projection puts the outline in each frame, the column down
  // from a few rows above it meets the crate.
  auto seenTop = [&](const std::vector<uint32_t>& frame, double projected) {
    const int from = int(std::floor(projected)) - 6;
    for (int y = std::max(0, from); y < from + 40 && y < height; ++y) {
      if (!isSky(frame[size_t(y) * size_t(width) + size_t(x)])) return y;
    }
    return -1;
  };
  const double before = outlineTop(run->camera, run->farStart.t, x);
  const double after = outlineTop(run->cameraAfter, run->farAfter, x);
  ASSERT_GE(before, 0.0);
  ASSERT_GE(after, 0.0);
  const int rowBefore = seenTop(run->frame, before);
  const int rowAfter = seenTop(run->frameAfter, after);
  // Within a few rows: the crazy lens wobbles with the camera's clock, read
  // a frame after the one presented.
  EXPECT_NEAR(before, rowBefore, 6.0);
  EXPECT_NEAR(after, rowAfter, 6.0);
  // Dozens of pixels up the frame.
  EXPECT_GE(rowBefore - rowAfter, 20) << "from " << before << " to " << after;
}

TEST_F(SampleOnTheDesktop, TheStoryWaitsUntilEscEndsThePlay) {
  EXPECT_TRUE(logged("log():the play waits for the player: Esc ends it")) << allLog();
  EXPECT_LT(firstAt("log():the player ended the play"), firstAt("log():the play ends"))
      << allLog();
  EXPECT_EQ(0, run->result);
  EXPECT_LT(run->frames, kSampleFrameCap);
}

// The built program on the SDL backend, as `./run-game.sh` starts it on a
// desktop, with SDL's file audio driver.
TEST(SampleStoryOnTheDesktop, TheProgramTellsItsStoryInAWindowWithItsSounds) {
  const XServer& x = processXServer();
  SKIP_WITHOUT_X_SERVER(x);
  // On a root of its own, where it writes its rain map.
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  TempDir home;
  home.writeFile("data/fenwold/harbour lights/setup.ini", "[debug]\r\nsound_log = yes\r\n");
  const std::string played = home.hostPath("played.raw");
  const std::string logFile = home.hostPath("data/fenwold/harbour lights/log/game.log");
  // A person at the window: where the story waits (the log, written out
  // every frame, says so) the name is typed and applied, and the play is
  // played a moment and ended with Esc. A step waits for its line only
  // while the game runs.
  const std::string waitFor =
      "until grep -qF \"$1\" '" + logFile + "' 2>/dev/null; do "
      "kill -0 $G 2>/dev/null || return 1; sleep 0.05; done";
  const std::string person =
      "waitfor() { " + waitFor + "; }; "
      "XDG_DATA_HOME='" + home.hostPath("data") + "' XDG_RUNTIME_DIR='" + home.host() +
      "' ENGINE_PLATFORM=sdl SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + played + "' '" +
      root.game() + "' >/dev/null 2>&1 & G=$!; "
      "if waitfor \"the interface waits for the player's name\"; then "
      "W=$(xdotool search --onlyvisible --name . | head -1); "
      "xdotool mousemove --window \"$W\" 40 40; xdotool type --delay 40 robin; "
      "xdotool key Return; fi; "
      "if waitfor 'Esc ends it'; then "
      "xdotool keydown w; sleep 0.3; xdotool keyup w; xdotool key Escape; fi; "
      "wait $G";
  const int exitCode = x.run("bash -c " + shellQuoted(person));
  std::vector<std::string> lines;
  std::istringstream in(home.readFile("data/fenwold/harbour lights/log/game.log"));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  const std::string all = ::testing::PrintToString(lines);
  auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(0, exitCode) << all;
  // The window and the sound device were the real ones.
  EXPECT_FALSE(has("No SDL window")) << all;
  EXPECT_FALSE(has("No audio device")) << all;
  EXPECT_FALSE(has("Sound NOT initialized")) << all;
  // The voice ended as the device played it, and the story went on to the
  // script's end.
  EXPECT_TRUE(has("Dialog: Stopped voice [")) << all;
  EXPECT_TRUE(has("Called exit from script")) << all;
  // The person typed the name and ended the play.
  EXPECT_TRUE(has("log():player name: ")) << all;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](std::string l) {
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
    return l.find("log():player name: ") != std::string::npos && l.size() >= 5 &&
           l.compare(l.size() - 5, 5, "robin") == 0;
  })) << all;
  EXPECT_TRUE(has("log():the player ended the play")) << all;
  const int clickPeak = clickPeakOf(lines);
  EXPECT_GT(clickPeak, 0) << all;
  const std::string raw = readHostFile(played);
  EXPECT_GE(rawPeak(raw), clickPeak) << raw.size() << " bytes played";
}

}  // namespace

// The render device's lifecycle: creation and its failures, the vertex
// processing flags, frames as the software device records them, the clear
// colours, loss and recovery with its fall-backs, the bounded retries of a
// held display, and the event queries that pace the frames.
#include <cmath>
#include <string>
#include <vector>

#include "render/d3d_errors.h"
#include "render/render_state_cache.h"
#include "tests/render/video_fixture.h"

using namespace platform;

namespace {

// Shrinks the viewport by 10 pixels on each side, so the two clears differ.
class InsetCamera : public VideoCameraService {
 public:
  // Moves the origin in by 10 and cuts 20 off each size, so a 1024x768 viewport ends up covering x
  // 10 to 1013 and y 10 to 757.
  void fitViewportAspect(D3DVIEWPORT9& v, float a, float b) override {
    v.X += 10;
    v.Y += 10;
    v.Width -= 20;
    v.Height -= 20;
    arguments.push_back(a);
    arguments.push_back(b);
  }
  // Flat list with two entries for each call, so the second call's values start at index 2.
  std::vector<float> arguments;
};

// Keeps the recorded order, so a test can compare a whole call sequence with one EXPECT_EQ.
std::vector<std::string> methodsOf(const std::vector<test::D3D9Call>& calls) {
  std::vector<std::string> out;
  for (const test::D3D9Call& c : calls) out.push_back(c.method);
  return out;
}

// Matches the full method name and ignores the result, so refused calls count as well as
// successful ones.
int countOf(const std::vector<test::D3D9Call>& calls, const std::string& method) {
  int n = 0;
  for (const test::D3D9Call& c : calls) n += c.method == method ? 1 : 0;
  return n;
}

}  // namespace

// recreate() on a fresh object does the whole start-up: options, window, input, device and
// queries. The window and input counts show that each of their steps ran once.
TEST_F(VideoTest, CreationMakesTheWindowTheInputAndTheDevice) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  EXPECT_EQ(DEVICE_READY, video->state);
  EXPECT_EQ(1, options.reloads);
  EXPECT_EQ((std::vector<bool>{true}), window.prepared);
  EXPECT_EQ(1, window.created);
  EXPECT_EQ(1, window.shown);
  EXPECT_TRUE(input.started());
  SoftwareDevice9* device = softDevice();
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(window.window, device->window());
  // In numbers 0x40 | 0x10 | 0x100 = 0x150. The driver management bit is there although this test
  // does not set the option for it.
  EXPECT_EQ(uint32_t(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE |
                     D3DCREATE_DISABLE_DRIVER_MANAGEMENT),
            device->behaviorFlags());
  const std::vector<std::string> expected = {
      "Setup present for 1024x768", "Screen [22][75](2) [one] (AA [0][0]) 1024x768, 60 Hz, 32bit",
      "Input devices initialized", "[render] Select pure device hardware VP",
      "Render: initialize query sync for 2 frames"};
  // `at` moves on only when a line equals the next expected one. Other lines may come in between,
  // but a missing or misplaced line stops it short of the end.
  size_t at = 0;
  for (const std::string& text : log.texts()) {
    if (at < expected.size() && text == expected[at]) ++at;
  }
  // The streamed text is evaluated only when the check fails, and then `at` is below the size, so
  // the index stays in range.
  EXPECT_EQ(expected.size(), at) << "missing or out of order: " << expected[at];

  // A second create() over a live device has to be refused, since it would otherwise replace a
  // device that nobody has released.
  EXPECT_FALSE(video->device.create());
  EXPECT_TRUE(log.has("Can't create render device: already exist"));
}

// Breaks one step of creation at a time. create() is called directly because recreate() would
// answer a failure by trying the safe profile, which would hide which step failed.
TEST_F(VideoTest, EachFailedStepOfCreationIsReported) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"window", "App window create failed"},
      {"present", "Config present setup failed"},
      {"setup", " Can't open application window"},
      {"input", "Input devices not found"},
      {"device", "Direct3D could not allocate sufficient memory to complete the call."},
  };
  for (const Case& c : cases) {
    makeVideo();
    const std::string name = c.name;
    window.failCreate = name == "window";
    window.failSetup = name == "setup";
    // With no input device attached the input cannot start.
    if (name == "input") test::setInputDevices({});
    if (name == "present") video->profile().frequency = 1;  // 50 Hz: no such mode
    if (name == "device") {
      test::D3D9Failure failure;
      failure.result = E_OUTOFMEMORY;
      // Only the first CreateDevice fails. A retry would get a device, so the expected false also
      // shows that running out of memory ends the creation at once, unlike a lost device, which is
      // tried again.
      failure.times = 1;
      test::d3d9Script().failures["CreateDevice"] = failure;
    }
    // Cleared after makeVideo(), so the message found below comes from this case's create().
    log.clear();
    EXPECT_FALSE(video->device.create()) << c.name;
    EXPECT_TRUE(log.has(c.message)) << c.name;
    EXPECT_EQ(nullptr, video->device.d3dDevice) << c.name;
    // The window and the input devices are shared by the cases, so each fault is undone here or
    // the next case would fail at the wrong step.
    window.failCreate = window.failSetup = false;
    test::resetDirectInput();
    video->device.release();
  }
}

// The flags are 0x20 for software, 0x40 for hardware, 0x80 for mixed and 0x10 for a pure device,
// so kind 4 gives 0x40 | 0x10 = 0x50. The FFP kinds share the flags of their VP neighbours and
// differ in the log line alone. Kind 6 is past the known ones: no flags and no line.
TEST_F(VideoTest, VertexProcessingKindsSelectTheirFlags) {
  struct Case {
    int kind;
    uint32_t flags;
    const char* line;
  };
  const Case cases[] = {
      {0, 0x20, "[render] Select software VP"},
      {1, 0x80, "[render] Select mixed VP"},
      {2, 0x40, "[render] Select hardware VP"},
      {3, 0x40, "[render] Select hardware FFP"},
      {4, 0x50, "[render] Select pure device hardware VP"},
      {5, 0x50, "[render] Select pure device hardware FFP"},
      {6, 0x00, nullptr},
  };
  makeVideo();
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(c.flags, video->device.selectVertexProcessing(c.kind)) << c.kind;
    if (c.line) {
      EXPECT_TRUE(log.has(c.line)) << c.kind;
    } else {
      EXPECT_TRUE(log.texts().empty()) << c.kind;
    }
  }
  setKey("render", "disable_driver_management", "yes");
  log.clear();
  // The setting is read at each call: the same object that gave 0x20 for kind 0 above now gives
  // 0x20 | 0x100 = 0x120.
  EXPECT_EQ(0x120u, video->device.selectVertexProcessing(0));
  EXPECT_TRUE(log.has("[render]: Disable driver management"));
}

// selectVertexProcessing() adds 0x100 only when the setting asks for it, yet the device is created
// with that bit for both values. The setting decides no more than whether the log line appears.
TEST_F(VideoTest, TheDeviceIsMadeWithoutDriverManagementEitherWay) {
  for (const char* setting : {"no", "yes"}) {
    setKey("render", "disable_driver_management", setting);
    makeVideo();
    log.clear();
    ASSERT_TRUE(video->device.recreate()) << setting;
    const std::vector<test::D3D9Call> creates = test::d3d9Calls("CreateDevice");
    ASSERT_FALSE(creates.empty());
    // args[2] holds the behaviour flags. Arguments are recorded as doubles, hence the cast before
    // the bit test, and back() is the call made by this pass of the loop.
    EXPECT_EQ(0x100u, uint32_t(creates.back().args[2]) & 0x100u) << setting;
    EXPECT_EQ(std::string(setting) == "yes", log.has("[render]: Disable driver management"))
        << setting;
    video->device.release();
  }
}

TEST_F(VideoTest, AWindowPresentsTheBackBufferAsItsSourceRectangle) {
  makeVideo();
  video->profile().windowMode = 1;
  ASSERT_TRUE(video->device.recreate());
  // The window is prepared with false for a windowed profile and with true for a full-screen one,
  // as the creation test shows.
  EXPECT_EQ((std::vector<bool>{false}), window.prepared);
  test::clearD3D9Calls();
  frame();
  frame();
  const std::vector<test::D3D9Call> presents = test::d3d9Calls("Present");
  ASSERT_EQ(2u, presents.size());
  for (const test::D3D9Call& p : presents) {
    EXPECT_EQ(D3D_OK, p.result);
    // The rectangle's fields mean something only when one was passed, so this check has to stop
    // the test before they are read.
    ASSERT_TRUE(p.hasRect);
    EXPECT_EQ(0, p.rect.left);
    EXPECT_EQ(0, p.rect.top);
    EXPECT_EQ(1024, p.rect.right);
    EXPECT_EQ(768, p.rect.bottom);
  }
  // The gamma ramp belongs to full screen: in a window no frame may set it.
  EXPECT_TRUE(test::d3d9Calls("SetGammaRamp").empty());
  EXPECT_EQ(2, softDevice()->presentCount());
}

TEST_F(VideoTest, FullScreenPresentsWithoutRectanglesAndSetsTheGammaRampEveryFrame) {
  makeVideo();
  video->profile().gamma = -0.5f;
  ASSERT_TRUE(video->device.recreate());
  // The device objects are made before the frames, as at start-up.
  ASSERT_TRUE(core.loadDeviceObjects());
  test::clearD3D9Calls();
  frame();
  frame();
  frame();
  const std::vector<test::D3D9Call> calls = test::d3d9Calls();
  EXPECT_EQ(3, countOf(calls, "Present"));
  for (const test::D3D9Call& p : test::d3d9Calls("Present")) EXPECT_FALSE(p.hasRect);
  const std::vector<test::D3D9Call> ramps = test::d3d9Calls("SetGammaRamp");
  ASSERT_EQ(3u, ramps.size());
  for (const test::D3D9Call& r : ramps) {
    // The flags argument is compared as a double because that is how the call record stores
    // arguments.
    EXPECT_EQ(double(D3DSGR_CALIBRATE), r.args[1]);
    EXPECT_EQ(16512.0, r.args[3]);  // the ramp of the profile's gamma, at 128
  }
  // One frame's calls, in order.
  std::vector<std::string> first;
  // Copies the names up to and including the first Present, which cuts the three recorded frames
  // down to one.
  for (const std::string& m : methodsOf(calls)) {
    first.push_back(m);
    if (m == "Present") break;
  }
  // The render core checks the device, and so does the frame's begin.
  EXPECT_EQ((std::vector<std::string>{"TestCooperativeLevel", "TestCooperativeLevel", "BeginScene",
                                      "SetViewport", "Clear", "SetViewport", "Clear",
                                      "SetGammaRamp", "TestCooperativeLevel", "EndScene",
                                      "Present"}),
            first);
}

// The setting is read as hexadecimal RRGGBB, so "336699" comes out as 0x336699 under the alpha
// byte. Opposite corners are probed to show that the clear reaches the whole 1024x768 image.
TEST_F(VideoTest, TheFrontImageHoldsThePackedBackColour) {
  setKey("render", "back_color", "336699");
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  frame();
  // Without a sky the clear level is full: alpha 255.
  EXPECT_EQ(0xFF336699u, softDevice()->frontImage().pixel(0, 0));
  EXPECT_EQ(0xFF336699u, softDevice()->frontImage().pixel(1023, 767));
}

// A frame clears twice: the whole screen with the back colour, then the viewport fitted by the
// camera with the sky colour. Both clears carry the alpha of the sky's level. The sky's 0.5 green
// becomes 0.5 x 255 = 127.5, cut to 0x7F, which gives 0x7FFF7F00 with the alpha of 127.
TEST_F(VideoTest, TheFittedViewportTakesTheSkyColourAtTheSkysLevel) {
  setKey("render", "back_color", "102030");
  InsetCamera camera;
  videoServices().camera = &camera;
  gameCore.hasSky = true;
  gameCore.sky = ARGBColor(1.0f, 0.5f, 0.0f, 1.0f);
  gameCore.skyLevel = 0.0f;  // alpha (0 + 1) / 2 x 255 = 127
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  frame();
  const SoftwareSurface& front = softDevice()->frontImage();
  // The four probes sit on both sides of the inset's edges. It starts at 10 and ends before 10 +
  // 1004 = 1014 across and 10 + 748 = 758 down, so (1013, 757) is its last pixel and (1014, 758)
  // is back colour again.
  EXPECT_EQ(0x7F102030u, front.pixel(5, 5));
  EXPECT_EQ(0x7FFF7F00u, front.pixel(10, 10));
  EXPECT_EQ(0x7FFF7F00u, front.pixel(1013, 757));
  EXPECT_EQ(0x7F102030u, front.pixel(1014, 758));
  // The frame asks for the fit once and passes -1 for both values.
  EXPECT_EQ((std::vector<float>{-1.0f, -1.0f}), camera.arguments);

  RECT r;
  // getScreenRect() goes through the same camera and hands its two numbers on. They land behind
  // the frame's pair, so 0.5 is at index 2. The right edge is exclusive: 10 + 1004 = 1014.
  video->device.getScreenRect(&r, 0.5f, 2.0f);
  EXPECT_EQ(10, r.left);
  EXPECT_EQ(1014, r.right);
  EXPECT_EQ(0.5f, camera.arguments[2]);
  // The service points at a local object, so it has to be cleared before the test returns. It also
  // sets up the last check: without a camera the rectangle is the full screen.
  videoServices().camera = nullptr;
  video->device.getScreenRect(&r, 0.5f, 2.0f);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(768, r.bottom);
}

// A channel is multiplied by 255, cut towards zero and limited at the top only. 0.999 gives 254.7,
// so 0xFE. -0.5 gives -127, whose low byte is 0x81, and the neighbouring channels must stay
// untouched by the sign. NaN and a value far below the int range give 0. The alpha byte stays 0.
TEST_F(VideoTest, ColoursArePackedWithTheUpperClampOnly) {
  struct Case {
    float r, g, b;
    uint32_t packed;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f, 0x00FF0000u},  {0.0f, 1.0f, 0.0f, 0x0000FF00u},
      {2.0f, 0.5f, 0.25f, 0x00FF7F3Fu}, {0.999f, 0.0f, 0.0f, 0x00FE0000u},
      {-0.5f, 0.0f, 0.0f, 0x00810000u}, {std::nanf(""), 0.0f, 1.0f, 0x000000FFu},
      {-1e30f, 0.0f, 0.0f, 0x00000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.packed, colorToD3DColor(c.r, c.g, c.b)) << c.r << " " << c.g << " " << c.b;
  }
}

// renderFrame() and presentFrame() are called one by one here, to look at the state between them:
// the first finds the loss and draws nothing, the second does the recovery and presents nothing
// itself.
TEST_F(VideoTest, AnInjectedLossSkipsTheFrameAndTheNextFramesRecreateAndReload) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  frame();
  const int firstDevice = softDevice()->serial();
  // The argument is how many creations are refused after the loss. With 0 the first attempt to
  // make a new device succeeds.
  test::loseD3D9Devices(0);
  test::clearD3D9Calls();
  video->renderFrame();
  EXPECT_EQ(DEVICE_LOST, video->state);
  EXPECT_EQ(0, countOf(test::d3d9Calls(), "BeginScene"));
  video->presentFrame();
  EXPECT_EQ(0, countOf(test::d3d9Calls(), "BeginScene"));
  EXPECT_EQ(0, countOf(test::d3d9Calls(), "Present"));
  // The recovery released the old device and made a new one.
  EXPECT_EQ(DEVICE_READY, video->state);
  ASSERT_NE(nullptr, softDevice());
  EXPECT_NE(firstDevice, softDevice()->serial());
  // Exactly one live device means that the old one was really released and not just replaced.
  EXPECT_EQ(1, test::liveD3D9DeviceCount());
  EXPECT_EQ((std::vector<std::string>{"game.onStartReload", "game.onFinishReload"}),
            gameCore.events);
  EXPECT_EQ((std::vector<std::string>{"system_after_device_recreate"}), application.functions);
  EXPECT_TRUE(core.deviceObjectsLoaded);
  frame();
  frame();
  EXPECT_EQ(2, softDevice()->presentCount());
  // Still one call after two more frames: the script function runs once for a recovery, not once
  // for a frame. Profile 1 below shows that the player's settings were kept.
  EXPECT_EQ(1u, application.functions.size());
  EXPECT_EQ(1, video->currentProfile);
}

// The loss shows up at Present, after the scene has been drawn. presentFrame() has to return false
// and leave the state lost, and the following frame recovers as it does for a loss found earlier.
TEST_F(VideoTest, APresentFailureFindsTheLossToo) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  test::D3D9Failure failure;
  failure.result = D3DERR_DEVICELOST;
  failure.times = 1;
  test::d3d9Script().failures["Present"] = failure;
  // The check after the failed present finds the loss.
  test::D3D9Failure lost;
  lost.result = D3DERR_DEVICELOST;
  // The first two checks pass and the third reports the loss. As it is reported only once, the
  // recovery in the next frame does not run into it again.
  lost.skip = 2;
  lost.times = 1;
  test::d3d9Script().failures["TestCooperativeLevel"] = lost;
  video->renderFrame();
  EXPECT_FALSE(video->presentFrame());
  EXPECT_EQ(DEVICE_LOST, video->state);
  frame();
  EXPECT_EQ(DEVICE_READY, video->state);
}

// The recovery is spread over two frames. The first tries profile 1, fails at the present
// parameters and leaves the state at DEVICE_RECREATE_SAFE; the second makes the device with
// profile 0.
TEST_F(VideoTest, APresentParameterFailureDuringRecreationMovesToTheSafeProfile) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  // The player's profile can no longer be presented: no 50 Hz mode.
  video->profiles[1].frequency = 1;
  test::loseD3D9Devices(0);
  frame();
  EXPECT_TRUE(log.has("Config present setup failed"));
  EXPECT_TRUE(log.has("Can't restore D3D device: Back to safe settings"));
  EXPECT_EQ(DEVICE_RECREATE_SAFE, video->state);
  frame();
  EXPECT_EQ(DEVICE_READY, video->state);
  EXPECT_EQ(0, video->currentProfile);
  // One start and one finish of the reload for the whole recovery, although it took two attempts.
  EXPECT_EQ(2u, gameCore.events.size());
  // Only the recovery with the player's settings runs the script function.
  EXPECT_TRUE(application.functions.empty());
  EXPECT_EQ(1, test::liveD3D9DeviceCount());
  frame();
  // The count is that of the new device, so the frame that made it presented nothing with it.
  EXPECT_EQ(1, softDevice()->presentCount());
}

// With -1 the device can never be made again. The states go from lost through the safe recreation
// to DEVICE_CRITICAL, which must be final.
TEST_F(VideoTest, ALossThatNeverEndsEndsTheRunOnceWithBoundedRetries) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  test::loseD3D9Devices(-1);
  test::clearD3D9Calls();
  // More frames than the states need. The extra ones show that the critical state neither repeats
  // its report nor asks for a device again, since the counts below would grow.
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_TRUE(log.has("Can't restore D3D device: Back to safe settings"));
  EXPECT_TRUE(log.has("Can't restore safe D3D device"));
  EXPECT_EQ(1, log.count("Critical D3D error: Can't create D3D Device"));
  EXPECT_EQ(1, application.failedRuns);
  EXPECT_EQ(DEVICE_CRITICAL, video->state);
  // Each of the two recreations asked for the display a bounded number of
  // times, 50 ms apart.
  EXPECT_EQ(2 * kCreateDeviceAttempts, countOf(test::d3d9Calls(), "CreateDevice"));
  // One error line for each recreation, not one for each attempt inside it.
  EXPECT_EQ(2, log.count(d3dErrorText(D3DERR_DEVICELOST)));
  EXPECT_EQ(nullptr, video->device.d3dDevice);
}

// Three refusals are fewer than the attempts one recreation makes, so the fourth CreateDevice
// succeeds without a move to the safe profile. The script function shows it, as it runs only for a
// recovery with the player's settings.
TEST_F(VideoTest, ADisplayHeldForAWhileIsWaitedFor) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  test::loseD3D9Devices(3);
  test::clearD3D9Calls();
  frame();
  frame();
  EXPECT_EQ(DEVICE_READY, video->state);
  const std::vector<test::D3D9Call> creates = test::d3d9Calls("CreateDevice");
  ASSERT_EQ(4u, creates.size());
  EXPECT_EQ(D3DERR_DEVICELOST, creates[0].result);
  EXPECT_EQ(D3D_OK, creates[3].result);
  EXPECT_EQ((std::vector<std::string>{"system_after_device_recreate"}), application.functions);
}

// At start-up the fall-back happens inside a single recreate() call, which still returns true.
// During play the same failure takes a further frame.
TEST_F(VideoTest, AFailedFirstCreationFallsBackToTheSafeProfile) {
  makeVideo();
  video->profiles[1].frequency = 1;
  ASSERT_TRUE(video->device.recreate());
  EXPECT_EQ(0, video->currentProfile);
  EXPECT_EQ(DEVICE_READY, video->state);

  // Nothing can be made: the render core's first phase fails.
  window.failCreate = true;
  // With no window both profiles fail, so the state goes straight to DEVICE_CRITICAL and
  // initialize() reports it through its return value.
  EXPECT_FALSE(core.initialize(1, 0));
  EXPECT_EQ(DEVICE_CRITICAL, video->state);
  EXPECT_TRUE(log.has("Can't initialize video device"));
  // The start-up reports its own failure; the critical line is for frames.
  EXPECT_EQ(0, log.count("Critical D3D error: Can't create D3D Device"));
}

// On a display that names only the mode it runs in (a virtual X server) a
// window still finds its combination; a device that does end up full screen
// takes its window with it: a captionless popup over the screen of its mode,
// which the window's set-up is told.
TEST_F(VideoTest, ADisplayNamingOnlyItsOwnModeKeepsTheWindowAndAFullScreenDeviceTakesIt) {
  struct Case {
    const char* name;
    int windowMode;
    const char* useDesktop;
    int virtualWidth, virtualHeight;
    int profile;  // the profile the device was made with
    bool windowed;
    int width, height;
    bool resolutionFound;  // at the first try
  };
  const Case cases[] = {
      {"a window at the virtual size", 1, "yes", 1024, 768, 1, true, 1024, 768, true},
      {"full screen below the desktop", 0, "no", 1024, 768, 1, false, 1024, 768, true},
      {"full screen at the desktop", 0, "yes", 1024, 768, 1, false, 1920, 1080, true},
      {"a window of no mode's size falls back to full screen", 1, "yes", 1000, 700, 0, false,
       1920, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the modes and call records of the case before, so the only mode known below is
    // 1920x1080 at 60 Hz.
    platform::test::resetD3D9();
    platform::test::setScreenSize(1920, 1080);
    DEVMODEA own;
    own.dmBitsPerPel = 32;
    own.dmPelsWidth = 1920;
    own.dmPelsHeight = 1080;
    own.dmDisplayFrequency = 60;
    platform::test::setDisplayModes({own});
    setKey("game", "useDesktopResolution", c.useDesktop);
    setKey("render", "SFVirtualWidth", std::to_string(c.virtualWidth));
    setKey("render", "SFVirtualHeight", std::to_string(c.virtualHeight));
    // The list of set-ups lasts across the cases. Emptied here, its last entry belongs to this
    // case's device.
    window.setUp.clear();
    makeVideo();
    video->profiles[1].windowMode = c.windowMode;
    log.clear();
    ASSERT_TRUE(video->device.recreate());
    EXPECT_EQ(c.profile, video->currentProfile);
    // The last case asks for 1000x700, fits no mode and logs the message. The device then comes
    // from profile 0, which is full screen at 1920x1080.
    EXPECT_EQ(c.resolutionFound, !log.has("Valid resolution NOT found"));
    const D3DPRESENT_PARAMETERS& pp = video->device.presentParameters;
    EXPECT_EQ(c.windowed ? 1 : 0, int(pp.Windowed));
    EXPECT_EQ(uint32_t(c.width), pp.BackBufferWidth);
    EXPECT_EQ(uint32_t(c.height), pp.BackBufferHeight);
    ASSERT_FALSE(window.setUp.empty());
    // The last set-up is the one that counts, as a fall-back can set the window up more than once.
    EXPECT_EQ(!c.windowed, window.setUp.back().fullscreen);
    EXPECT_EQ(c.width, window.setUp.back().width);
    EXPECT_EQ(c.height, window.setUp.back().height);
    // The window the device presents into: as it was made in a window,
    // over the mode's screen in full screen.
    RECT r;
    ASSERT_TRUE(GetWindowRect(window.window, &r));
    const uint32_t style = GetWindowStyle(window.window);
    if (c.windowed) {
      EXPECT_EQ(0u, style & WS_POPUP);
      // The size is written out because the one case that stays windowed asks for 1024x768.
      EXPECT_EQ(1024, r.right - r.left);
      EXPECT_EQ(768, r.bottom - r.top);
    } else {
      EXPECT_NE(0u, style & WS_POPUP);
      EXPECT_EQ(0u, style & WS_CAPTION);
      EXPECT_EQ(0, r.left);
      EXPECT_EQ(0, r.top);
      // Left and top are 0, so right and bottom equal the width and height.
      EXPECT_EQ(c.width, r.right);
      EXPECT_EQ(c.height, r.bottom);
    }
    video->device.release();
  }
}

TEST_F(VideoTest, EachPresentWaitsOnTheOldestQuery) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  // Two queries are the default length, so a present waits on the query issued two presents before
  // it.
  ASSERT_EQ(2u, video->device.syncQueries.size());
  test::clearD3D9Calls();
  frame();
  frame();
  frame();
  // After each present: the oldest query is polled until done, issued again
  // and becomes the newest. The two made at creation are done already; the
  // one issued after the first present is still busy when its turn comes.
  std::vector<int> waited;
  std::vector<int> busyAnswers;
  const std::vector<test::D3D9Call> calls = test::d3d9Calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].method != "Present") continue;
    size_t at = i + 1;
    int busy = 0;
    // Steps over the busy answers after a Present. They must all ask the same query, the one
    // polled first; `at` then stands on the poll that answered done, and the Issue of that query
    // has to follow directly.
    while (at < calls.size() && calls[at].method == "GetData" && calls[at].result == S_FALSE) {
      EXPECT_EQ(calls[i + 1].query, calls[at].query);
      ++busy;
      ++at;
    }
    // Both the closing poll and the Issue after it are read below, so both must be inside the
    // record.
    ASSERT_LT(at + 1, calls.size());
    EXPECT_EQ("GetData", calls[at].method);
    EXPECT_EQ(D3D_OK, calls[at].result);
    EXPECT_EQ("Issue", calls[at + 1].method);
    EXPECT_EQ(calls[at].query, calls[at + 1].query);
    waited.push_back(calls[at].query);
    busyAnswers.push_back(busy);
  }
  ASSERT_EQ(3u, waited.size());
  EXPECT_NE(waited[0], waited[1]);
  // With two queries the turns go A, B, A: the third present comes back to the query that the
  // first one issued again.
  EXPECT_EQ(waited[0], waited[2]);
  EXPECT_EQ((std::vector<int>{0, 0, 1}), busyAnswers);
}

// Pacing needs at least two queries. With 0 or 1 none is made, nothing is logged and the frames
// present as usual.
TEST_F(VideoTest, ShortQueueLengthsUseNoQueries) {
  for (const char* length : {"0", "1"}) {
    setKey("render", "sync_query_length", length);
    makeVideo();
    log.clear();
    ASSERT_TRUE(video->device.recreate()) << length;
    EXPECT_TRUE(video->device.syncQueries.empty()) << length;
    EXPECT_FALSE(log.contains("Render: initialize query sync")) << length;
    // Emptied after the creation, so the two counts below are about the frame. The empty list
    // above covers the creation.
    test::clearD3D9Calls();
    frame();
    EXPECT_EQ(0, countOf(test::d3d9Calls(), "GetData")) << length;
    EXPECT_EQ(0, countOf(test::d3d9Calls(), "CreateQuery")) << length;
    EXPECT_EQ(1, softDevice()->presentCount()) << length;
    video->device.release();
  }
}

// The first of the three CreateQuery calls succeeds and the second fails. Pacing is all or
// nothing: the query already made is released, the list ends up empty, and the device is still
// usable, so recreate() returns true.
TEST_F(VideoTest, AFailingQueryLeavesTheFramesUnpaced) {
  setKey("render", "sync_query_length", "3");
  test::D3D9Failure failure;
  failure.result = D3DERR_NOTAVAILABLE;
  failure.skip = 1;
  failure.times = 1;
  test::d3d9Script().failures["CreateQuery"] = failure;
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  EXPECT_TRUE(log.has("Sync Query not available"));
  EXPECT_FALSE(log.contains("Render: initialize query sync"));
  EXPECT_TRUE(video->device.syncQueries.empty());
  // The query made before the failure was given back.
  EXPECT_EQ(1, countOf(test::d3d9Calls(), "Query::Release"));
}

// The first release takes down the device objects, the device, the input and the window. Further
// releases still return true but must not destroy the window again, which is why its count stays
// at 1. Without a device renderFrame() just returns false.
TEST_F(VideoTest, ReleasingTwiceIsHarmless) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  EXPECT_TRUE(video->releaseDevice());
  EXPECT_FALSE(core.deviceObjectsLoaded);
  EXPECT_EQ(nullptr, video->device.d3dDevice);
  EXPECT_FALSE(input.started());
  EXPECT_EQ(1, window.destroyed);
  EXPECT_EQ(0, test::liveD3D9DeviceCount());
  EXPECT_TRUE(video->device.releaseAll());
  EXPECT_TRUE(video->releaseDevice());
  EXPECT_EQ(1, window.destroyed);
  EXPECT_FALSE(video->renderFrame());
}

TEST_F(VideoTest, TheSceneRestartClearsNothingAndFlushesTheSky) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  ASSERT_TRUE(video->device.beginFrame());
  // The calls of beginFrame() are dropped, so the sequence below holds the restart alone.
  test::clearD3D9Calls();
  ASSERT_TRUE(video->device.endScene());
  ASSERT_TRUE(video->device.beginScene());
  // There is no Clear in the list, so what was drawn before the restart stays on the target. The
  // viewports are set before BeginScene here, while a frame's own begin sets them after it.
  EXPECT_EQ((std::vector<std::string>{"TestCooperativeLevel", "EndScene", "TestCooperativeLevel",
                                      "SetViewport", "SetViewport", "BeginScene"}),
            methodsOf(test::d3d9Calls()));
  EXPECT_EQ((std::vector<std::string>{"flushSkyBatch"}), gameCore.events);
  // Closes the frame that beginFrame() opened, so the device is not torn down in the middle of a
  // scene.
  ASSERT_TRUE(video->device.endFrameAndPresent());
}

TEST_F(VideoTest, AClipPlaneNeedsADevice) {
  makeVideo();
  const float plane[4] = {0.0f, 0.0f, 1.0f, 5.0f};
  EXPECT_FALSE(video->device.setClipPlane(plane));
  ASSERT_TRUE(video->device.recreate());
  test::clearD3D9Calls();
  // The switch is a wanted state of the cache, sent with the next flush.
  EXPECT_TRUE(video->device.setClipPlane(plane));
  // 1 is the bit of plane 0, the plane that SetClipPlane is given below.
  EXPECT_EQ(1u, core.stateCache->renderState(D3DRS_CLIPPLANEENABLE));
  core.stateCache->flush();
  EXPECT_EQ(1u, softDevice()->state().renderState(D3DRS_CLIPPLANEENABLE));
  // A null plane switches clipping off through the same cached state and sends no coefficients, so
  // the record below still holds one SetClipPlane.
  EXPECT_TRUE(video->device.setClipPlane(nullptr));
  EXPECT_EQ(0u, core.stateCache->renderState(D3DRS_CLIPPLANEENABLE));
  core.stateCache->flush();
  EXPECT_EQ(0u, softDevice()->state().renderState(D3DRS_CLIPPLANEENABLE));
  const std::vector<test::D3D9Call> calls = test::d3d9Calls("SetClipPlane");
  ASSERT_EQ(1u, calls.size());
  // The plane's index 0 comes first, then its four coefficients.
  EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0, 1.0, 5.0}), calls[0].args);
}

// Only a ppDepth of exactly 1 counts: 2 gives false with everything else in place. Bloom has no
// say, details must be above 0, and the debug key overrules the rest.
TEST_F(VideoTest, TheDepthOfFieldNeedsItsSettingDetailsAndUnsuppressedPostEffects) {
  struct Case {
    int ppDepth, ppBloom, details;
    bool debugOff;
    bool expected;
  };
  const Case cases[] = {
      {1, 0, 2, false, true},  {1, 1, 1, false, true},  {0, 1, 2, false, false},
      {1, 0, 0, false, false}, {1, 0, 2, true, false}, {2, 0, 2, false, false},
  };
  makeVideo();
  for (const Case& c : cases) {
    setKey("debug", "debug_disable_postprocessing", c.debugOff ? "yes" : "no");
    // A reference to the live profile, so the values written here are what updatePostProcessing()
    // reads.
    VideoSettings& p = video->profile();
    p.ppDepth = c.ppDepth;
    p.ppBloom = c.ppBloom;
    p.details = c.details;
    video->device.updatePostProcessing();
    EXPECT_EQ(c.expected, video->device.depthOfFieldActive())
        << c.ppDepth << c.ppBloom << c.details << c.debugOff;
  }
  // Post effects switched off after the profile was set suppress it too.
  video->profile().ppDepth = 1;
  video->profile().details = 2;
  // Sets the switch directly, without updatePostProcessing(), to show that depthOfFieldActive()
  // looks at its present value and not at a result kept from the last update.
  video->postProcessing = true;
  EXPECT_TRUE(video->device.depthOfFieldActive());
  video->postProcessing = false;
  EXPECT_FALSE(video->device.depthOfFieldActive());
  setKey("debug", "debug_disable_postprocessing", "no");
}

// Either effect is enough, but details of 0 or the debug key switches the whole stage off.
TEST_F(VideoTest, PostProcessingNeedsAnEffectDetailsAndNoDebugSwitch) {
  struct Case {
    int ppDepth, ppBloom, details;
    bool debugOff;
    bool expected;
  };
  const Case cases[] = {
      {1, 0, 2, false, true}, {0, 1, 1, false, true}, {0, 0, 2, false, false},
      {1, 1, 0, false, false}, {1, 1, 2, true, false},
  };
  makeVideo();
  for (const Case& c : cases) {
    setKey("debug", "debug_disable_postprocessing", c.debugOff ? "yes" : "no");
    VideoSettings& p = video->profile();
    p.ppDepth = c.ppDepth;
    p.ppBloom = c.ppBloom;
    p.details = c.details;
    video->device.updatePostProcessing();
    EXPECT_EQ(c.expected, video->postProcessing)
        << c.ppDepth << c.ppBloom << c.details << c.debugOff;
  }
  // The frame hands the switch to the render core.
  video->profile().ppBloom = 1;
  video->profile().details = 2;
  setKey("debug", "debug_disable_postprocessing", "no");
  ASSERT_TRUE(video->device.recreate());
  // The last case left the switch off and updatePostProcessing() is not called here, so it is the
  // creation of the device that works it out again from the profile.
  EXPECT_TRUE(video->postProcessing);
  frame();
  EXPECT_EQ(1, core.postEffects);
  EXPECT_EQ(1, core.frameCounter);
}

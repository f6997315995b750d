// The sample drawn through the OpenGL device: the first frame that shows the
// scene, the saved game's screenshot, and the interface with the intro movie
// at two back-buffer sizes. Where a crate must appear is worked out from the
// scene's placements (the crates' boxes) and the camera's pose and lens, as
// the camera defines them: view space from the pose (the camera looks along
// its minus z axis), x scale 1 / tan(fov / 2), y scale the x scale times the
// aspect, or the crazy lens's wobbling terms at the camera's time. The sky
// is the frame's clear in the current sky's horizon colour; the interface
// items' places come from the menu module's source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "camera/camera_blender.h"
#include "camera/scene_camera.h"
#include "core/camera_modes.h"
#include "files/image_buffer.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/window.h"
#include "render/render_core.h"
#include "render/still_frame_services.h"
#include "tests/app/open_gl_for_the_run.h"
#include "tests/app/sample_camera_projection.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "world/save_game.h"
#include "world/scene.h"

namespace sample_frames {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

bool within(const Rgb& a, const Rgb& b, int step) {
  return std::abs(a.r - b.r) <= step && std::abs(a.g - b.g) <= step && std::abs(a.b - b.b) <= step;
}

std::string text(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The sample's sky at the scene's start: daytime, clouds weather (the start
// script sets weather 1); its horizon colour 170, 170, 175 clears the frame.
const Rgb kSky{170, 170, 175};
// The frame's background outside the camera's picture and the render
// targets' clear without a sky: render/back_color of the built-in
// configuration.
const Rgb kBack{0, 0, 0};

// A picture: 0xAARRGGBB front-image pixels or a decoded screenshot.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(double x, double y) const {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= width || iy >= height) return Rgb{-1000, -1000, -1000};
    return pixels[size_t(iy) * size_t(width) + size_t(ix)];
  }
};

Picture frontPicture(const platform::gl::Device9& device) {
  Picture p;
  p.width = int(device.frontWidth());
  p.height = int(device.frontHeight());
  for (uint32_t v : device.frontImage()) {
    p.pixels.push_back(Rgb{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
  }
  return p;
}

// The camera at one moment, with where the scene's models stand then (the
// visitor walks): the tests keep their probes off the other models.
struct CameraState : sample_projection::CameraView {
  std::vector<Vector3> models;
};

CameraState cameraState(const SceneCamera& camera, const Scene* scene) {
  CameraState state{sample_projection::viewOf(camera), {}};
  if (!scene) return state;
  for (ObjectHandle handle : scene->models()) {
    auto* model = dynamic_cast<Model*>(handle.get());
    Matrix34 m(1.0f);
    if (model && model->getWorldTransform(m)) state.models.push_back(m.t);
  }
  return state;
}

using sample_projection::Box;
using sample_projection::crateBox;
using sample_projection::Point;

// The placements: crate_2 stands at (3, 0, -6) by the scene's waypoints,
// crate_1 at (0, 0, -4) by the scene file.
const Vector3 kCrate2(3.0f, 0.0f, -6.0f);
const Vector3 kCrate1(0.0f, 0.0f, -4.0f);

// What one run of the sample on the OpenGL device leaves: its first frame
// that shows the scene (the scene current, its camera in place and no
// screenshot dissolve over it), with the camera that drew it, and the
// camera and the file of the game it saved.
// An interface item as a frame showed it: its rectangle in the virtual
// screen and, for a text, each glyph's rectangle (0..1 of the item's
// rectangle, as the layout makes them) with its character.
struct ShownItem {
  bool found = false;
  double x = 0, y = 0, width = 0, height = 0;
  struct Glyph {
    double x0, y0, x1, y1;
    char16_t character;
  };
  std::vector<Glyph> glyphs;
};

ShownItem shownItem(const StillFrameScriptDataItem* item) {
  ShownItem shown;
  if (!item) return shown;
  shown.found = true;
  shown.x = item->transform.x;
  shown.y = item->transform.y;
  shown.width = item->transform.width;
  shown.height = item->transform.height;
  const std::u16string wide = item->text.wideText.empty()
                                  ? std::u16string(item->text.narrowText.begin(),
                                                   item->text.narrowText.end())
                                  : item->text.wideText;
  for (size_t i = 0; i < item->text.symbols.size(); ++i) {
    const ParticleQuad& q = item->text.symbols[i];
    shown.glyphs.push_back({q.left, q.firstY, q.right, q.secondY,
                            i < wide.size() ? wide[i] : char16_t(0)});
  }
  return shown;
}

// A glyph's rectangle in the frame (the virtual screen is the frame here).
struct PixelRect {
  double x0, y0, x1, y1;
  bool holds(double x, double y, double margin) const {
    return x >= x0 - margin && x < x1 + margin && y >= y0 - margin && y < y1 + margin;
  }
};

PixelRect glyphRect(const ShownItem& item, const ShownItem::Glyph& g) {
  return PixelRect{item.x + g.x0 * item.width, item.y + g.y0 * item.height,
                   item.x + g.x1 * item.width, item.y + g.y1 * item.height};
}

// The sparks' texture is an orange and dark checker: its orange.
bool isSparkOrange(const Rgb& c) {
  return c.r >= 170 && c.g >= 50 && c.g <= 190 && c.b <= 90 && c.r - c.b >= 110;
}

struct SampleFrames {
  int result = -1;
  bool openGl = false;
  // The first frame that showed the title at full strength with its text,
  // the title and the menu's buttons' labels then; and over the frames while the
  // title's sparks played, how many and how many of them showed orange
  // pixels near the title and outside the movie.
  Picture titleFrame;
  ShownItem title;
  std::vector<ShownItem> buttons;
  ShownItem movie;
  int sparkFrames = 0;
  int sparkFramesWithOrange = 0;
  Picture first;
  CameraState firstCamera;
  // The first frame after the story switched the camera to the screen
  // sprite's 2d mode.
  Picture screen;
  CameraState screenCamera;
  bool saved = false;
  CameraState saveCamera;
  std::string saveFile;
};

// Runs the sample with a desktop of width x height (the full-screen back
// buffer) and `settings` in the per-user setup.ini; the whole story, or
// only up to its first scene frame.
SampleFrames runSample(int width, int height, const std::string& settings, bool wholeStory) {
  SampleFrames run;
  RunSurroundings surroundings;
  if (!copySampleRuntime(surroundings.program)) return run;
  surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", settings);
  // Without shaders (ENGINE_D3D9_SHADERS=0): these frames are the
  // fixed-function passes'.
  OpenGlForTheRun openGl(width, height, OpenGlForTheRun::kFixedFunction);
  Application app;
  int lastPresent = -1;
  SavedGameBody::setStateTrace([&](const std::string& step) {
    // The body is written after the header's screenshot: the camera still
    // holds the pose the screenshot was drawn with.
    auto* camera = dynamic_cast<SceneCamera*>(app.cameras.sceneCamera(nullptr));
    if (step == "write game objects" && camera && !run.saved) {
      run.saved = true;
      run.saveCamera = cameraState(*camera, app.saveGame->currentScene());
    }
  });
  run.result = runSampleOnFakeClock(app, [&](int) {
                 platform::gl::Device9* device = platform::gl::test::currentDevice();
                 if (!device || device->presentCount() == lastPresent) return;
                 run.openGl = true;
                 lastPresent = device->presentCount();
                 auto* camera = dynamic_cast<SceneCamera*>(app.cameras.sceneCamera(nullptr));
                 const bool dissolving =
                     g_renderCore && g_renderCore->stillFrame &&
                     g_renderCore->stillFrame->findItem(CameraBlender::kDissolveItem);
                 if (run.first.pixels.empty() && camera && app.saveGame->currentScene() &&
                     !dissolving) {
                   run.first = frontPicture(*device);
                   run.firstCamera = cameraState(*camera, app.saveGame->currentScene());
                   if (!wholeStory) app.exit(0);
                 }
                 StillFrameData* data = StillFrameData::current();
                 StillFrameScriptDataItem* title =
                     data ? data->findByName("menu:sample_title") : nullptr;
                 Particle* sparks = title ? title->particles.particle() : nullptr;
                 if (sparks && sparks->pushed()) {
                   const Picture frame = frontPicture(*device);
                   const ShownItem shown = shownItem(title);
                   const ShownItem movie = shownItem(data->findByName("menu:movie"));
                   int orange = 0;
                   for (int y = 0; y < frame.height; ++y) {
                     for (int x = 0; x < frame.width; ++x) {
                       const bool nearTitle = x > shown.x - 120 && x < shown.x + shown.width + 120 &&
                                              y > shown.y - 100 && y < shown.y + shown.height + 100;
                       const bool inMovie = movie.found && x > movie.x - 8 &&
                                            x < movie.x + movie.width + 8 && y > movie.y - 8 &&
                                            y < movie.y + movie.height + 8;
                       if (nearTitle && !inMovie && isSparkOrange(frame.at(x, y))) ++orange;
                     }
                   }
                   ++run.sparkFrames;
                   if (orange >= 4) ++run.sparkFramesWithOrange;
                 }
                 if (run.titleFrame.pixels.empty() && title && title->colour[3] >= 0.999f &&
                     !title->text.symbols.empty()) {
                   run.titleFrame = frontPicture(*device);
                   run.title = shownItem(title);
                   for (const char* name : {"menu:btn_start", "menu:btn_options", "menu:btn_quit"}) {
                     run.buttons.push_back(shownItem(data->findByName(name)));
                   }
                   run.movie = shownItem(data->findByName("menu:movie"));
                 }
                 if (run.screen.pixels.empty() && camera && app.cameras.cameraMode == CAMERA_MODE_2D) {
                   run.screen = frontPicture(*device);
                   run.screenCamera = cameraState(*camera, app.saveGame->currentScene());
                 }
               }).result;
  SavedGameBody::setStateTrace(nullptr);
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(surroundings.home.host(), ec)) {
    if (entry.path().filename() == "slot1.sav") run.saveFile = readHostFile(entry.path().string());
  }
  return run;
}

// The screenshot at the start of a save file: its size is the trailer's
// u32 at 8 bytes from the end; 24-bit pixels in B, G, R order.
bool screenshotOf(const std::string& file, Picture& out) {
  if (file.size() < 128) return false;
  uint32_t size = 0;
  std::memcpy(&size, file.data() + file.size() - 8, 4);
  if (size == 0 || size > file.size()) return false;
  ImageBuffer image;
  if (!image.loadFromMemory(file.data(), int32_t(size), false) || image.bytesPerPixel() != 3) {
    return false;
  }
  out.width = image.width();
  out.height = image.height();
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* p = image.pixelAt(x, y);
      out.pixels.push_back(Rgb{p[2], p[1], p[0]});
    }
  }
  return true;
}

// A point is sky (or background) or shows something else.
void expectColour(const Picture& picture, double x, double y, const Rgb& colour, int step,
                  const char* what) {
  const Rgb c = picture.at(x, y);
  EXPECT_TRUE(within(c, colour, step))
      << what << " at (" << x << ", " << y << "): " << text(c) << ", expected " << text(colour);
}

void expectNotColour(const Picture& picture, double x, double y, const Rgb& colour, int step,
                     const char* what) {
  const Rgb c = picture.at(x, y);
  EXPECT_FALSE(within(c, colour, step)) << what << " at (" << x << ", " << y << "): " << text(c);
}

// A crate's box: its middle shows the crate, and 12 pixels beyond the
// rectangle of its corners to the left, the right and below lies the
// background, unless another model (in front or behind) stands there.
// Returns how many of those three probes were free to look.
int expectCrate(const Picture& picture, const CameraState& camera, double aspect,
                const Vector3& at, const double viewport[4], const Rgb& background, int step,
                const char* what) {
  const Box box = crateBox(camera, aspect, at, viewport);
  const double cx = box.centre.x, cy = box.centre.y;
  const double quarter = (box.x1 - box.x0) * 0.3;
  expectNotColour(picture, cx, cy, background, step + 20, what);
  expectNotColour(picture, cx - quarter, cy, background, step + 20, what);
  expectNotColour(picture, cx + quarter, cy, background, step + 20, what);
  // A model behind the camera covers nothing.
  std::vector<Box> others;
  for (const Vector3& m : camera.models) {
    const double d = std::abs(double(m.x) - at.x) + std::abs(double(m.z) - at.z);
    if (d <= 0.01) continue;
    const Box other = crateBox(camera, aspect, m, viewport, 1.6f);
    if (other.inFront) others.push_back(other);
  }
  int free = 0;
  const Point probes[] = {{box.x0 - 12, cy}, {box.x1 + 12, cy}, {cx, box.y1 + 12}};
  for (const Point& p : probes) {
    bool covered = false;
    for (const Box& o : others) covered = covered || o.holds(p.x, p.y, 4.0);
    if (covered) continue;
    ++free;
    expectColour(picture, p.x, p.y, background, step, what);
  }
  return free;
}

class SampleFramesTest : public ::testing::Test {
 protected:
  // One whole run at the default 1024 x 768, saving with a screenshot,
  // shared by the tests that read it.
  static void SetUpTestSuite() {
    s_run = new SampleFrames(
        runSample(1024, 768, "[game]\r\nuse_screenshot = yes\r\n", /*wholeStory=*/true));
  }
  static void TearDownTestSuite() {
    delete s_run;
    s_run = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_run->openGl) << "the OpenGL device was not made; the sample run-time root "
                                  "is made by the target sample_runtime";
    ASSERT_EQ(0, s_run->result);
    ASSERT_FALSE(s_run->first.pixels.empty()) << "no frame showed the scene";
  }
  static SampleFrames* s_run;
};

SampleFrames* SampleFramesTest::s_run = nullptr;

TEST_F(SampleFramesTest, TheFirstSceneFrameShowsTheSkyAndTheCratesWhereTheCameraPutsThem) {
  const Picture& frame = s_run->first;
  ASSERT_EQ(1024, frame.width);
  ASSERT_EQ(768, frame.height);
  const double viewport[4] = {0, 0, 1024, 768};
  const double aspect = 1024.0 / 768.0;
  // The top row looks above everything the scene holds; the bottom right
  // corner below it, past the crates.
  expectColour(frame, 1000, 20, kSky, 1, "sky, top right");
  expectColour(frame, 1010, 750, kSky, 1, "sky, bottom right");
  const Box near2 = crateBox(s_run->firstCamera, aspect, kCrate2, viewport);
  ASSERT_GT(near2.x0, 0.0);
  ASSERT_LT(near2.x1, 1024.0);
  ASSERT_LT(near2.y1, 768.0);
  EXPECT_GE(expectCrate(frame, s_run->firstCamera, aspect, kCrate2, viewport, kSky, 1, "crate_2"),
            2);
  // crate_1 stands behind crate_2: its middle still shows a crate.
  const Box far1 = crateBox(s_run->firstCamera, aspect, kCrate1, viewport);
  expectNotColour(frame, far1.centre.x, far1.centre.y, kSky, 21, "crate_1");
}

TEST_F(SampleFramesTest, TheSavedScreenshotShowsTheSceneThroughTheCameraOfTheSave) {
  ASSERT_TRUE(s_run->saved);
  Picture shot;
  ASSERT_TRUE(screenshotOf(s_run->saveFile, shot)) << "the save has no readable screenshot";
  // screenshot_width x screenshot_height by default; the target is cleared
  // as the frame's view is, to the current sky's horizon colour (the sky the
  // frame shows, not the background around the view), and the picture is
  // JPEG (quality 60).
  ASSERT_EQ(320, shot.width);
  ASSERT_EQ(240, shot.height);
  const double viewport[4] = {0, 0, 320, 240};
  const double aspect = 1024.0 / 768.0;  // the camera's fixed aspect
  expectColour(shot, 160, 8, kSky, 8, "sky, top");
  expectColour(shot, 300, 225, kSky, 8, "sky, bottom right");
  const Box near2 = crateBox(s_run->saveCamera, aspect, kCrate2, viewport);
  ASSERT_GT(near2.x0, 0.0);
  ASSERT_LT(near2.x1, 320.0);
  EXPECT_GE(expectCrate(shot, s_run->saveCamera, aspect, kCrate2, viewport, kSky, 8, "crate_2"),
            2);
  const Box near1 = crateBox(s_run->saveCamera, aspect, kCrate1, viewport);
  expectNotColour(shot, near1.centre.x, near1.centre.y, kSky, 28, "crate_1");
}

// The crates' diffuse pass on the fixed-function path: stage 0 MODULATE2X
// of the checker's texels and the texture factor, half the material's
// ambient colour, which is the light set's exterior ambient doubled
// (sample_day-ffp: 64, 64, 72), so the factor's bytes are 64, 64, 72. The
// checker's white cells (255) give 128, 128, 144; its dark ones (64, which
// DXT1 keeps as 66, 65, 66) give 33, 33, 37. Nothing on a crate is
// brighter than its white cells: no blend adds the crate to what lies
// behind it. Across the middle of the near crate both cells show.
const Rgb kCheckerWhite{128, 128, 144};
const Rgb kCheckerDark{33, 33, 37};

struct CrateLine {
  Rgb brightest{0, 0, 0};
  Rgb mean{0, 0, 0};
  bool white = false, dark = false;
};

// The pixels across the middle of a crate's box, from 30% left of its
// centre to 30% right of it.
CrateLine crateLine(const Picture& picture, const CameraState& camera, double aspect,
                    const Vector3& at, const double viewport[4]) {
  const Box box = crateBox(camera, aspect, at, viewport);
  const double quarter = (box.x1 - box.x0) * 0.3;
  CrateLine line;
  int n = 0;
  Rgb sum{0, 0, 0};
  for (double x = box.centre.x - quarter; x <= box.centre.x + quarter; x += 1.0) {
    const Rgb c = picture.at(x, box.centre.y);
    line.brightest = Rgb{std::max(line.brightest.r, c.r), std::max(line.brightest.g, c.g),
                         std::max(line.brightest.b, c.b)};
    sum = Rgb{sum.r + c.r, sum.g + c.g, sum.b + c.b};
    ++n;
    line.white = line.white || within(c, kCheckerWhite, 2);
    line.dark = line.dark || within(c, kCheckerDark, 2);
  }
  if (n > 0) line.mean = Rgb{sum.r / n, sum.g / n, sum.b / n};
  return line;
}

TEST_F(SampleFramesTest, TheCratesShowTheirCheckerUnderTheAmbientFactorAndNoBrighter) {
  const double viewport[4] = {0, 0, 1024, 768};
  const CrateLine frame =
      crateLine(s_run->first, s_run->firstCamera, 1024.0 / 768.0, kCrate2, viewport);
  EXPECT_LE(frame.brightest.r, kCheckerWhite.r + 1) << text(frame.brightest);
  EXPECT_LE(frame.brightest.g, kCheckerWhite.g + 1) << text(frame.brightest);
  EXPECT_LE(frame.brightest.b, kCheckerWhite.b + 1) << text(frame.brightest);
  EXPECT_TRUE(frame.white) << "no white cell on crate_2";
  EXPECT_TRUE(frame.dark) << "no dark cell on crate_2";
  // The screenshot is a small JPEG: across the crate its cells average out
  // near the mean of the two cells' colours.
  Picture shot;
  ASSERT_TRUE(screenshotOf(s_run->saveFile, shot));
  const double small[4] = {0, 0, 320, 240};
  const CrateLine saved = crateLine(shot, s_run->saveCamera, 1024.0 / 768.0, kCrate2, small);
  const Rgb mean{(kCheckerWhite.r + kCheckerDark.r) / 2, (kCheckerWhite.g + kCheckerDark.g) / 2,
                 (kCheckerWhite.b + kCheckerDark.b) / 2};
  EXPECT_TRUE(within(saved.mean, mean, 24))
      << text(saved.mean) << ", expected about " << text(mean);
}

// In the 2d mode the camera stands at the screen sprite, whose elements
// draw nothing, and the scene's geometry is not drawn: where the crates
// stand in its view the frame shows the sky's clear, and the interface
// stays over it. (This is the grey that covers the sample's frames from
// its door test on.)
TEST_F(SampleFramesTest, TheScreenSpritesModeDrawsNoSceneGeometry) {
  const Picture& frame = s_run->screen;
  ASSERT_FALSE(frame.pixels.empty()) << "the story never took the 2d mode";
  const double viewport[4] = {0, 0, 1024, 768};
  int seen = 0;
  for (const Vector3& at : s_run->screenCamera.models) {
    const Box box = crateBox(s_run->screenCamera, 1024.0 / 768.0, at, viewport);
    const double dx = (box.x1 - box.x0) * 0.3, dy = (box.y1 - box.y0) * 0.3;
    const Point probes[] = {box.centre,
                            {box.centre.x - dx, box.centre.y},
                            {box.centre.x + dx, box.centre.y},
                            {box.centre.x, box.centre.y - dy},
                            {box.centre.x, box.centre.y + dy}};
    for (const Point& p : probes) {
      if (p.x < 0 || p.x >= 1024 || p.y < 0 || p.y >= 768) continue;
      // Clear of the menu's buttons and of its movie (stopped on its last
      // frame, still shown).
      const bool onButtons = p.x < 380 && p.y > 150 && p.y < 394;
      const bool onMovie = p.x > 430 && p.x < 770 && p.y > 150 && p.y < 410;
      if (onButtons || onMovie) continue;
      ++seen;
      expectColour(frame, p.x, p.y, kSky, 1, "where a crate stands");
    }
  }
  EXPECT_GT(seen, 0) << "no crate stands in the screen camera's view";
  const Point button{200, 192};
  expectNotColour(frame, button.x, button.y, kSky, 10, "the start button");
}

// The menu module's start button (40, 160, 320 x 64 virtual pixels) and its
// intro movie (440, 160, 320 x 240), which shows its picture (a gradient
// from dark blue on the left to tan on the right) under a spinning orange
// bar in the middle; the virtual screen is 1024 x 768.
struct VirtualRect {
  double x, y, w, h;
};
const VirtualRect kStartButton{40, 160, 320, 64};
const VirtualRect kMovie{440, 160, 320, 240};

// The interface's virtual screen on the frame: the whole back buffer, or
// the camera's picture when its fixed aspect narrows it.
struct Screen {
  double x, y, w, h;
  Point at(double vx, double vy) const { return Point{x + vx * w / 1024.0, y + vy * h / 768.0}; }
};

void expectTheMenu(const Picture& frame, const Screen& screen) {
  const VirtualRect& b = kStartButton;
  const double mid = b.y + b.h / 2;
  for (double x : {b.x + 4, b.x + b.w / 2, b.x + b.w - 4}) {
    const Point p = screen.at(x, mid);
    expectNotColour(frame, p.x, p.y, kSky, 10, "start button");
  }
  for (double x : {b.x - 4, b.x + b.w + 4}) {
    const Point p = screen.at(x, mid);
    expectColour(frame, p.x, p.y, kSky, 1, "beside the start button");
  }
  const VirtualRect& m = kMovie;
  const Point left = screen.at(m.x + 0.1 * m.w, m.y + 0.2 * m.h);
  const Point right = screen.at(m.x + 0.9 * m.w, m.y + 0.2 * m.h);
  const Rgb l = frame.at(left.x, left.y), r = frame.at(right.x, right.y);
  EXPECT_GT(l.b, l.r + 10) << "the movie's picture on the left: " << text(l);
  EXPECT_GT(r.r, r.b + 10) << "the movie's picture on the right: " << text(r);
  const Point bar = screen.at(m.x + m.w / 2, m.y + m.h / 2);
  const Rgb c = frame.at(bar.x, bar.y);
  EXPECT_GT(c.r, c.b + 60) << "the movie's bar: " << text(c);
  for (double x : {m.x - 10, m.x + m.w + 10}) {
    const Point p = screen.at(x, m.y + m.h / 2);
    expectColour(frame, p.x, p.y, kSky, 1, "beside the movie");
  }
}

TEST_F(SampleFramesTest, TheMenuAndTheIntroMovieShowInTheirPlaces) {
  expectTheMenu(s_run->first, Screen{0, 0, 1024, 768});
}

// The title's text in its font: pale, warm ink over the sky. Every ink
// pixel lies in a glyph's rectangle of the layout, placed on the item's
// rectangle (0..1 across and down it), and every glyph but the blank puts
// ink in its rectangle.
bool isTitleInk(const Rgb& c) { return c.r >= 215 && c.g >= 200 && c.b >= 150; }

TEST_F(SampleFramesTest, TheTitlesInkLiesInItsGlyphRectanglesOnItsItem) {
  const Picture& frame = s_run->titleFrame;
  ASSERT_FALSE(frame.pixels.empty()) << "no frame showed the title at full strength";
  const ShownItem& title = s_run->title;
  ASSERT_EQ(14u, title.glyphs.size());
  std::vector<PixelRect> rects;
  for (const ShownItem::Glyph& g : title.glyphs) rects.push_back(glyphRect(title, g));
  std::vector<int> inkOf(rects.size(), 0);
  int ink = 0, stray = 0;
  // Around the item: the other items' bright faces lie farther off.
  constexpr int kAround = 30;
  for (int y = int(title.y) - kAround; y < int(title.y + title.height) + kAround; ++y) {
    for (int x = int(title.x) - kAround; x < int(title.x + title.width) + kAround; ++x) {
      if (!isTitleInk(frame.at(x, y))) continue;
      ++ink;
      EXPECT_TRUE(x + 0.5 > title.x - 1.5 && x + 0.5 < title.x + title.width + 1.5 &&
                  y + 0.5 > title.y - 1.5 && y + 0.5 < title.y + title.height + 1.5)
          << "title ink at (" << x << ", " << y << ") off its item";
      bool inside = false;
      for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].holds(x + 0.5, y + 0.5, 1.5)) {
          inside = true;
          ++inkOf[i];
        }
      }
      if (!inside) {
        ++stray;
        if (stray <= 5) ADD_FAILURE() << "title ink at (" << x << ", " << y << ") outside its glyphs";
      }
    }
  }
  EXPECT_GT(ink, 200);
  EXPECT_EQ(0, stray);
  for (size_t i = 0; i < rects.size(); ++i) {
    if (title.glyphs[i].character == u' ') continue;
    EXPECT_GT(inkOf[i], 5) << "glyph " << i << " at (" << rects[i].x0 << ", " << rects[i].y0
                           << ")-(" << rects[i].x1 << ", " << rects[i].y1 << ") shows no ink";
  }
}

TEST_F(SampleFramesTest, TheTitlesSparksShowOrangeNearItOutsideTheMovie) {
  ASSERT_GT(s_run->sparkFrames, 10) << "the title's sparks never played";
  // Sparks fly all the while they play, after their first moments.
  EXPECT_GE(s_run->sparkFramesWithOrange * 2, s_run->sparkFrames)
      << s_run->sparkFramesWithOrange << " of " << s_run->sparkFrames;
}

// A button's label reads against the face its additive glass makes: inside
// each glyph's rectangle some pixel stands off the face's typical brightness
// (the label's band on the button left and right of the text, where the
// glass lies over what is behind) by a wide margin.
double luminance(const Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

TEST_F(SampleFramesTest, TheButtonsLabelsStandOffTheirGlassFaces) {
  const Picture& frame = s_run->titleFrame;
  ASSERT_FALSE(frame.pixels.empty()) << "no frame showed the menu";
  ASSERT_EQ(3u, s_run->buttons.size());
  for (const ShownItem& button : s_run->buttons) {
    ASSERT_TRUE(button.found);
    ASSERT_FALSE(button.glyphs.empty());
    std::vector<PixelRect> rects;
    double gx0 = 1e9, gy0 = 1e9, gx1 = -1e9, gy1 = -1e9;
    for (const ShownItem::Glyph& g : button.glyphs) {
      rects.push_back(glyphRect(button, g));
      gx0 = std::min(gx0, rects.back().x0);
      gy0 = std::min(gy0, rects.back().y0);
      gx1 = std::max(gx1, rects.back().x1);
      gy1 = std::max(gy1, rects.back().y1);
    }
    // The label is centred on its button, 320 pixels wide.
    const double centre = button.x + button.width / 2;
    std::vector<double> face;
    for (int y = int(gy0); y < int(gy1); ++y) {
      for (int x = int(centre - 150); x < int(centre + 150); ++x) {
        if (x > gx0 - 6 && x < gx1 + 6) continue;
        face.push_back(luminance(frame.at(x, y)));
      }
    }
    ASSERT_GT(face.size(), 100u);
    std::nth_element(face.begin(), face.begin() + face.size() / 2, face.end());
    const double faceLum = face[face.size() / 2];
    for (size_t i = 0; i < rects.size(); ++i) {
      if (button.glyphs[i].character == u' ') continue;
      double most = 0.0;
      for (int y = int(rects[i].y0); y < int(std::ceil(rects[i].y1)); ++y) {
        for (int x = int(rects[i].x0); x < int(std::ceil(rects[i].x1)); ++x) {
          most = std::max(most, std::abs(luminance(frame.at(x, y)) - faceLum));
        }
      }
      EXPECT_GE(most, 80.0) << "glyph " << i << " of the label at (" << button.x << ", "
                            << button.y << "), face " << faceLum;
    }
  }
}

// With the camera's aspect free (custom/fixed_aspect_ratio = no) the
// virtual screen maps onto the whole back buffer, so every interface item
// covers the same fraction of a 1280 x 720 frame as of a 1024 x 768 one.
TEST(SampleFramesAtTwoSizes, AnInterfaceItemCoversTheSameFractionOfBothFrames) {
  const SampleFrames wide =
      runSample(1280, 720, "[custom]\r\nfixed_aspect_ratio = no\r\n", /*wholeStory=*/false);
  ASSERT_TRUE(wide.openGl) << "the OpenGL device was not made";
  ASSERT_FALSE(wide.first.pixels.empty()) << "no frame showed the scene";
  ASSERT_EQ(1280, wide.first.width);
  ASSERT_EQ(720, wide.first.height);
  expectTheMenu(wide.first, Screen{0, 0, 1280, 720});
  expectColour(wide.first, 4, 700, kSky, 1, "sky to the left edge");
}

// With the camera's fixed aspect (the default) a back buffer wider than the
// virtual screen's 4:3 shows the camera's picture 960 pixels wide in its
// middle, between bars of the background colour, and the interface keeps
// to the picture.
TEST(SampleFramesAtTwoSizes, TheFixedAspectNarrowsAWideFrameToItsMiddle) {
  const SampleFrames wide = runSample(1280, 720, "", /*wholeStory=*/false);
  ASSERT_TRUE(wide.openGl) << "the OpenGL device was not made";
  ASSERT_FALSE(wide.first.pixels.empty()) << "no frame showed the scene";
  for (double y : {10.0, 360.0, 710.0}) {
    expectColour(wide.first, 2, y, kBack, 0, "left bar");
    expectColour(wide.first, 158, y, kBack, 0, "left bar");
    expectColour(wide.first, 1121, y, kBack, 0, "right bar");
    expectColour(wide.first, 1278, y, kBack, 0, "right bar");
  }
  expectColour(wide.first, 162, 700, kSky, 1, "sky inside the picture");
  expectTheMenu(wide.first, Screen{160, 0, 960, 720});
  // The scene through the same lens over the picture's viewport.
  const double viewport[4] = {160, 0, 960, 720};
  EXPECT_GE(expectCrate(wide.first, wide.firstCamera, 1024.0 / 768.0, kCrate2, viewport, kSky, 1,
                        "crate_2"),
            2);
}

}  // namespace sample_frames

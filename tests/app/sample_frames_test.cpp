// The sample drawn through the OpenGL device: the menu over its backdrop
// with the intro movie at two back-buffer sizes, the first frame that shows
// the scene once the story has begun, the saved game's screenshot, and the
// door's picture while the camera shows no scene. Where a crate must appear is worked out from the
// scene's placements (the crates' boxes) and the camera's pose and lens, as
// the camera defines them: view space from the pose (the camera looks along
// its minus z axis), x scale 1 / tan(fov / 2), y scale the x scale times the
// aspect, or the crazy lens's wobbling terms at the camera's time. The sky
// is the frame's clear in the current sky's horizon colour, the yard's
// ground and the crates' boards their textures under the pass's factor;
// the interface items' places come from the menu module's source.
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

// The yard's ground under the fixed-function pass: stage 0 MODULATE2X of
// its texels and the texture factor (64, 64, 72, as for the crates below).
// Its texels mix its sand (210, 188, 142) and its stone (140, 128, 112), a
// joint at 7/8 of its mix, so red lies between 61 and 106 and blue over
// red between 0.75 and 0.9, well off the crates' boards (about 0.4), the
// sky and the background.
bool isGround(const Rgb& c) {
  if (c.r < 55 || c.r > 110) return false;
  const double ratio = double(c.b) / double(c.r);
  return ratio > 0.68 && ratio < 0.98;
}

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
  // Orange pixels inside the title's glyph rectangles, over those frames.
  int sparkPixelsOverTheTitle = 0;
  Picture first;
  CameraState firstCamera;
  // The fifth frame after the story switched the camera to the screen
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
  LogCapture log;
  Application app;
  int lastPresent = -1;
  bool begun = false;  // the menu's Start has begun the story
  int screenFrames = 0;  // frames presented in the 2d mode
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
                 if (!begun) begun = log.has("log():menu: Start begins the story");
                 if (run.first.pixels.empty() && begun && camera &&
                     app.saveGame->currentScene() && !dissolving) {
                   run.first = frontPicture(*device);
                   run.firstCamera = cameraState(*camera, app.saveGame->currentScene());
                   if (!wholeStory) app.exit(0);
                 }
                 StillFrameData* data = StillFrameData::current();
                 StillFrameScriptDataItem* title =
                     data ? data->findByName("menu:sample_title") : nullptr;
                 StillFrameScriptDataItem* emitter =
                     data ? data->findByName("menu:sample_title_sparks_left") : nullptr;
                 Particle* sparks = emitter ? emitter->particles.particle() : nullptr;
                 if (title && !begun && sparks && sparks->pushed()) {
                   const Picture frame = frontPicture(*device);
                   const ShownItem shown = shownItem(title);
                   const ShownItem movie = shownItem(data->findByName("menu:movie"));
                   int orange = 0;
                   for (int y = 0; y < frame.height; ++y) {
                     for (int x = 0; x < frame.width; ++x) {
                       if (!isSparkOrange(frame.at(x, y))) continue;
                       for (const ShownItem::Glyph& g : shown.glyphs) {
                         if (g.character != u' ' && glyphRect(shown, g).holds(x + 0.5, y + 0.5, 0)) {
                           ++run.sparkPixelsOverTheTitle;
                         }
                       }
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
                 if (camera && app.cameras.cameraMode == CAMERA_MODE_2D) ++screenFrames;
                 // A few frames into the 2d mode, once the door's picture shows.
                 if (run.screen.pixels.empty() && camera && screenFrames == 5) {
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

// A crate's box: its middle shows the crate (neither the background nor the
// ground), and 12 pixels beyond the rectangle of its corners to the left,
// the right and below lies the background or the ground, unless another
// model (in front or behind) stands there. Returns how many of those three
// probes were free to look.
int expectCrate(const Picture& picture, const CameraState& camera, double aspect,
                const Vector3& at, const double viewport[4], const Rgb& background, int step,
                const char* what) {
  const Box box = crateBox(camera, aspect, at, viewport);
  const double cx = box.centre.x, cy = box.centre.y;
  const double quarter = (box.x1 - box.x0) * 0.3;
  for (double x : {cx - quarter, cx, cx + quarter}) {
    expectNotColour(picture, x, cy, background, step + 20, what);
    EXPECT_FALSE(isGround(picture.at(x, cy)))
        << what << " at (" << x << ", " << cy << ") shows the ground: " << text(picture.at(x, cy));
  }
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
    // The subtitles' band (virtual rows 656 to 728) may cover the probe.
    const double vy = (p.y - viewport[1]) * 768.0 / viewport[3];
    bool covered = vy > 650.0 && vy < 734.0;
    for (const Box& o : others) covered = covered || o.holds(p.x, p.y, 4.0);
    if (covered) continue;
    ++free;
    const Rgb c = picture.at(p.x, p.y);
    EXPECT_TRUE(within(c, background, step) || isGround(c))
        << what << ": beside it at (" << p.x << ", " << p.y << ") " << text(c)
        << " is neither the background " << text(background) << " nor the ground";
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
  // corner below it, past the crates, at the sky or the yard's ground.
  expectColour(frame, 1000, 20, kSky, 1, "sky, top right");
  const Rgb corner = frame.at(1010, 750);
  EXPECT_TRUE(within(corner, kSky, 1) || isGround(corner)) << "bottom right " << text(corner);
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
  const Rgb corner = shot.at(300, 225);
  EXPECT_TRUE(within(corner, kSky, 8) || isGround(corner)) << "bottom right " << text(corner);
  const Box near2 = crateBox(s_run->saveCamera, aspect, kCrate2, viewport);
  ASSERT_GT(near2.x0, 0.0);
  ASSERT_LT(near2.x1, 320.0);
  EXPECT_GE(expectCrate(shot, s_run->saveCamera, aspect, kCrate2, viewport, kSky, 8, "crate_2"),
            2);
  const Box near1 = crateBox(s_run->saveCamera, aspect, kCrate1, viewport);
  expectNotColour(shot, near1.centre.x, near1.centre.y, kSky, 28, "crate_1");
}

// The crates' diffuse pass on the fixed-function path: stage 0 MODULATE2X
// of the boards' texels and the texture factor, half the material's
// ambient colour, which is the light set's exterior ambient doubled
// (sample_day-ffp: 64, 64, 72), so the factor's bytes are 64, 64, 72. The
// light boards (176, 122, 66) give 88, 61, 37; the dark ones (138, 90, 48)
// give 69, 45, 27; their grain and seams, at three quarters and half of
// them, less. Nothing on a crate is brighter than its light boards: no
// blend adds the crate to what lies behind it. Across the middle of the
// near crate (along and across its boards) both tones show.
const Rgb kBoardLight{88, 61, 37};
const Rgb kBoardDark{69, 45, 27};

struct CrateLine {
  Rgb brightest{0, 0, 0};
  Rgb mean{0, 0, 0};
  bool light = false, dark = false;
};

// The pixels across the middle of a crate's box, from 30% left of its
// centre to 30% right of it and from 30% above it to 30% below it.
CrateLine crateLine(const Picture& picture, const CameraState& camera, double aspect,
                    const Vector3& at, const double viewport[4]) {
  const Box box = crateBox(camera, aspect, at, viewport);
  const double across = (box.x1 - box.x0) * 0.3, down = (box.y1 - box.y0) * 0.3;
  CrateLine line;
  int n = 0;
  Rgb sum{0, 0, 0};
  auto take = [&](double x, double y) {
    const Rgb c = picture.at(x, y);
    line.brightest = Rgb{std::max(line.brightest.r, c.r), std::max(line.brightest.g, c.g),
                         std::max(line.brightest.b, c.b)};
    sum = Rgb{sum.r + c.r, sum.g + c.g, sum.b + c.b};
    ++n;
    line.light = line.light || within(c, kBoardLight, 2);
    line.dark = line.dark || within(c, kBoardDark, 2);
  };
  for (double x = box.centre.x - across; x <= box.centre.x + across; x += 1.0) {
    take(x, box.centre.y);
  }
  for (double y = box.centre.y - down; y <= box.centre.y + down; y += 1.0) take(box.centre.x, y);
  if (n > 0) line.mean = Rgb{sum.r / n, sum.g / n, sum.b / n};
  return line;
}

TEST_F(SampleFramesTest, TheCratesShowTheirBoardsUnderTheAmbientFactorAndNoBrighter) {
  const double viewport[4] = {0, 0, 1024, 768};
  const CrateLine frame =
      crateLine(s_run->first, s_run->firstCamera, 1024.0 / 768.0, kCrate2, viewport);
  EXPECT_LE(frame.brightest.r, kBoardLight.r + 1) << text(frame.brightest);
  EXPECT_LE(frame.brightest.g, kBoardLight.g + 1) << text(frame.brightest);
  EXPECT_LE(frame.brightest.b, kBoardLight.b + 1) << text(frame.brightest);
  EXPECT_TRUE(frame.light) << "no light board on crate_2";
  EXPECT_TRUE(frame.dark) << "no dark board on crate_2";
  // The screenshot is a small JPEG: across the crate its boards average out
  // near the mean of the two tones.
  Picture shot;
  ASSERT_TRUE(screenshotOf(s_run->saveFile, shot));
  const double small[4] = {0, 0, 320, 240};
  const CrateLine saved = crateLine(shot, s_run->saveCamera, 1024.0 / 768.0, kCrate2, small);
  const Rgb mean{(kBoardLight.r + kBoardDark.r) / 2, (kBoardLight.g + kBoardDark.g) / 2,
                 (kBoardLight.b + kBoardDark.b) / 2};
  EXPECT_TRUE(within(saved.mean, mean, 24))
      << text(saved.mean) << ", expected about " << text(mean);
}

// In the 2d mode the camera stands at the screen sprite, whose elements
// draw nothing, and the scene's geometry is not drawn; the story shows the
// door it looks at as a picture over the whole screen instead: its painted
// boards (60, 100, 120 and 44, 76, 92, their grain and seams darker), blue
// over red wherever a crate would have stood, neither a crate's brown nor
// the sky's grey, and no flat colour.
TEST_F(SampleFramesTest, TheScreenSpritesModeShowsTheDoorsPictureInsteadOfTheScene) {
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
      if (p.x < 0 || p.x >= 1024 || p.y < 0 || p.y >= 650) continue;  // clear of the subtitles
      ++seen;
      const Rgb c = frame.at(p.x, p.y);
      EXPECT_GT(c.b, c.r + 15) << "where a crate stands, (" << p.x << ", " << p.y << "): " << text(c);
      EXPECT_LE(c.b, 120 + 2) << text(c);
    }
  }
  EXPECT_GT(seen, 0) << "no crate stands in the screen camera's view";
  // Board after board down the picture: the tones change along a column.
  int changes = 0;
  for (int y = 1; y < 640; ++y) {
    if (!within(frame.at(512, y), frame.at(512, y - 1), 3)) ++changes;
  }
  EXPECT_GE(changes, 8);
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

// The menu's backdrop over the whole virtual screen: its 64-texel
// gradient from 12, 20, 40 on the left to 26, 52, 68 on the right (texel i
// is i / 63 of the way, rounded), drawn unchanged (the item's colour is at
// half strength) and filtered linearly across its texel centres.
Rgb backdropAt(double vx) {
  const int first[3] = {0x0c, 0x14, 0x28}, second[3] = {0x1a, 0x34, 0x44};
  auto texel = [&](int i, int c) {
    i = std::max(0, std::min(63, i));
    return double((first[c] * (63 - i) + second[c] * i + 31) / 63);
  };
  const double t = std::max(0.0, std::min(63.0, vx / 1024.0 * 64.0 - 0.5));
  const int i = int(std::floor(t));
  const double f = t - i;
  int out[3];
  for (int c = 0; c < 3; ++c) out[c] = int(std::lround(texel(i, c) * (1 - f) + texel(i + 1, c) * f));
  return Rgb{out[0], out[1], out[2]};
}

void expectTheMenu(const Picture& frame, const Screen& screen) {
  const VirtualRect& b = kStartButton;
  const double mid = b.y + b.h / 2;
  for (double x : {b.x + 4, b.x + b.w / 2, b.x + b.w - 4}) {
    const Point p = screen.at(x, mid);
    expectNotColour(frame, p.x, p.y, backdropAt(x), 10, "start button");
  }
  for (double x : {b.x - 4, b.x + b.w + 4}) {
    const Point p = screen.at(x, mid);
    expectColour(frame, p.x, p.y, backdropAt(x), 2, "beside the start button");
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
    expectColour(frame, p.x, p.y, backdropAt(x), 2, "beside the movie");
  }
}

TEST_F(SampleFramesTest, TheMenuAndTheIntroMovieShowInTheirPlaces) {
  ASSERT_FALSE(s_run->titleFrame.pixels.empty()) << "no frame showed the menu";
  expectTheMenu(s_run->titleFrame, Screen{0, 0, 1024, 768});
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
  ASSERT_FALSE(wide.titleFrame.pixels.empty()) << "no frame showed the menu";
  expectTheMenu(wide.titleFrame, Screen{0, 0, 1280, 720});
  expectColour(wide.titleFrame, 4, 700, backdropAt(4 * 1024.0 / 1280.0), 2,
               "the backdrop to the left edge");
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
  ASSERT_FALSE(wide.titleFrame.pixels.empty()) << "no frame showed the menu";
  expectColour(wide.titleFrame, 162, 700, backdropAt(2 * 1024.0 / 960.0), 2,
               "the backdrop inside the picture");
  expectTheMenu(wide.titleFrame, Screen{160, 0, 960, 720});
  // The scene through the same lens over the picture's viewport.
  const double viewport[4] = {160, 0, 960, 720};
  EXPECT_GE(expectCrate(wide.first, wide.firstCamera, 1024.0 / 768.0, kCrate2, viewport, kSky, 1,
                        "crate_2"),
            2);
}

}  // namespace sample_frames

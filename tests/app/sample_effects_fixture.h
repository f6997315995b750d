// The sample's effects stretch drawn through the OpenGL device with shader
// programs, four runs that differ only in the bloom and the depth of
// field, and what the frames' tests measure in them. Where each thing of
// the scene "effects" lands on the frame is worked out from its placements
// (sample/source/.scene/effects.txt) and the camera that drew the frame:
// crate_1 at (-1.5, 0, -5) (its box 1 x 1 x 1 standing on its placement),
// the lamp at (0.5, 1.2, -5) right of it with radius 2.5, the sun
// "shadow_sun" travelling along (-0.6, -0.8, 0), the pond's top at 0.02
// over x -3..3, z -4..-1, and the sepia picture at (32, 32) sized 200 x 100.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "camera/scene_camera.h"
#include "files/image_buffer.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/window.h"
#include "tests/app/open_gl_for_the_run.h"
#include "tests/app/sample_camera_projection.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"
#include "world/save_game.h"
#include "world/scene.h"

namespace sample_effects {

using sample_projection::CameraView;
using sample_projection::Point;

inline const Vector3 kCrate1(-1.5f, 0.0f, -5.0f);

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  bool inside(double x, double y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void rgb(double x, double y, int& r, int& g, int& b) const {
    const uint32_t v = pixels[size_t(int(y)) * size_t(width) + size_t(int(x))];
    r = int((v >> 16) & 0xFF), g = int((v >> 8) & 0xFF), b = int(v & 0xFF);
  }
  // Rec. 601 luminance, 0..255.
  double luminance(double x, double y) const {
    int r, g, b;
    rgb(x, y, r, g, b);
    return 0.299 * r + 0.587 * g + 0.114 * b;
  }
};

// Mean and standard deviation of the luminance over a square patch.
struct PatchStats {
  double mean = 0.0, spread = 0.0;
  int count = 0;
};

inline PatchStats patch(const Picture& p, double cx, double cy, int half) {
  PatchStats s;
  double sum = 0.0, squares = 0.0;
  for (int dy = -half; dy <= half; ++dy) {
    for (int dx = -half; dx <= half; ++dx) {
      if (!p.inside(cx + dx, cy + dy)) continue;
      const double l = p.luminance(cx + dx, cy + dy);
      sum += l;
      squares += l * l;
      ++s.count;
    }
  }
  if (s.count == 0) return s;
  s.mean = sum / s.count;
  s.spread = std::sqrt(std::max(0.0, squares / s.count - s.mean * s.mean));
  return s;
}

// The mean luminance of the darker half of a patch of world points: the
// face of a crate from its centre along two directions, each offset from
// -extent to extent. The checker's white cells saturate under any light;
// its dark cells show how much light the face gets.
inline double faceDarkMean(const Picture& p, const CameraView& camera, const Vector3& centre,
                    const Vector3& along, const Vector3& up, float extent) {
  const double viewport[4] = {0, 0, double(p.width), double(p.height)};
  std::vector<double> values;
  for (int i = -8; i <= 8; ++i) {
    for (int j = -8; j <= 8; ++j) {
      const float a = extent * float(i) / 8.0f, b = extent * float(j) / 8.0f;
      const Vector3 w(centre.x + along.x * a + up.x * b, centre.y + along.y * a + up.y * b,
                      centre.z + along.z * a + up.z * b);
      const Point q = sample_projection::project(camera, double(p.width) / p.height, w, viewport);
      if (!q.inFront || !p.inside(q.x, q.y)) continue;
      values.push_back(p.luminance(q.x, q.y));
    }
  }
  if (values.size() < 16) return -1.0;
  std::sort(values.begin(), values.end());
  double sum = 0.0;
  for (size_t k = 0; k < values.size() / 2; ++k) sum += values[k];
  return sum / double(values.size() / 2);
}

inline Point at(const Picture& p, const CameraView& camera, const Vector3& world) {
  const double viewport[4] = {0, 0, double(p.width), double(p.height)};
  return sample_projection::project(camera, double(p.width) / p.height, world, viewport);
}

// One run of the sample on the shader device at the effects profile with
// the post effects as given: three frames of the effects scene under its
// camera "cam_effects", five frames apart, before the rain, and their
// per-channel median, the steady picture; then two frames five apart once
// the rain falls (it begins two seconds into the stretch, 1.9 s after the
// camera's cut).
struct EffectsRun {
  int result = -1;
  Picture first, later, last, steady;
  Picture rain, rainLater;
  // Frames a tenth of a second apart through the rain's first second.
  std::vector<Picture> rainFrames;
  CameraView camera;
  // The saved game's screenshot taken under the camera before the rain,
  // and the frame presented just before it.
  Picture screenshot, beforeScreenshot;
};

// The save's screenshot (B, G, R rows, top first) as a picture.
inline Picture pictureOf(const ImageBuffer& image) {
  Picture p;
  if (!image.pixels() || image.bytesPerPixel() < 3) return p;
  p.width = image.width();
  p.height = image.height();
  p.pixels.resize(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* b = image.pixelAt(x, y);
      p.pixels[size_t(y) * size_t(p.width) + size_t(x)] =
          0xFF000000u | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    }
  }
  return p;
}

inline Picture medianOf(const Picture& a, const Picture& b, const Picture& c) {
  Picture m = a;
  if (b.pixels.size() != a.pixels.size() || c.pixels.size() != a.pixels.size()) return m;
  for (size_t i = 0; i < m.pixels.size(); ++i) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      int v[3] = {int((a.pixels[i] >> shift) & 0xFF), int((b.pixels[i] >> shift) & 0xFF),
                  int((c.pixels[i] >> shift) & 0xFF)};
      std::sort(v, v + 3);
      out |= uint32_t(v[1]) << shift;
    }
    m.pixels[i] = out;
  }
  return m;
}

inline Picture frontPicture(const platform::gl::Device9& device) {
  Picture p;
  p.width = int(device.frontWidth());
  p.height = int(device.frontHeight());
  p.pixels = device.frontImage();
  return p;
}

// The scene camera when the device has presented a frame since `last` and
// that frame shows the effects scene under its camera: the camera stands at
// cam_effects (1.7 high, 1.5 in front of the pond) once the cut is made.
inline SceneCamera* effectsCameraOfANewFrame(Application& app, int& last,
                                            platform::gl::Device9*& gl) {
  gl = platform::gl::test::currentDevice();
  if (!gl || gl->presentCount() == last) return nullptr;
  last = gl->presentCount();
  Scene* scene = app.saveGame->currentScene();
  auto* camera = dynamic_cast<SceneCamera*>(app.cameras.sceneCamera(nullptr));
  if (!scene || !camera || std::string(scene->name()) != "effects") return nullptr;
  if (std::abs(camera->pose().t.y - 1.7f) > 1e-3f || std::abs(camera->pose().t.z - 1.5f) > 1e-3f) {
    return nullptr;
  }
  return camera;
}

// The frame just presented, and the saved game's screenshot drawn after it.
inline void takeScreenshot(Application& app, const platform::gl::Device9& gl, Picture& frame,
                           Picture& screenshot) {
  frame = frontPicture(gl);
  ImageBuffer image;
  if (app.saveGame->buildScreenShot(image, false)) screenshot = pictureOf(image);
}

// One run of the sample on the OpenGL device at 1024 x 768 with the given
// per-user settings; `onFrame` sees each new frame of the effects scene
// under its camera with its count from 1. The application's exit code (-1
// without the run-time root).
using EffectsFrame = std::function<void(int, Application&, SceneCamera&, platform::gl::Device9&)>;
inline int runEffectsStretch(const std::string& settings, OpenGlForTheRun::Shaders shaders,
                             const EffectsFrame& onFrame) {
  RunSurroundings surroundings;
  if (!copySampleRuntime(surroundings.program)) return -1;
  surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", settings);
  OpenGlForTheRun device(1024, 768, shaders);
  Application app;
  int last = -1;
  int underCamera = 0;
  return runSampleOnFakeClock(app, [&](int) {
           platform::gl::Device9* gl = nullptr;
           SceneCamera* camera = effectsCameraOfANewFrame(app, last, gl);
           if (camera) onFrame(++underCamera, app, *camera, *gl);
         }).result;
}

// The sample's effects profile as a first run of ./run-game.sh gets it
// (sample/profiles/effects/setup.ini), with the bloom and the depth of
// field as given and the saved game's screenshot on: the frames' tests
// measure the effects at the settings the sample ships.
inline std::string effectsProfile(bool bloom, bool depth) {
  std::istringstream profile(
      readHostFile(std::string(testSourceDir()) + "/sample/profiles/effects/setup.ini"));
  std::string settings;
  int switched = 0;
  for (std::string line; std::getline(profile, line);) {
    if (line.rfind("pp_bloom", 0) == 0) {
      line = std::string("pp_bloom = ") + (bloom ? "yes" : "no");
      ++switched;
    }
    if (line.rfind("pp_depth", 0) == 0) {
      line = std::string("pp_depth = ") + (depth ? "yes" : "no");
      ++switched;
    }
    settings += line + "\r\n";
  }
  // A profile that could not be read, or that no longer names both
  // effects, would leave the runs at other settings than their names say.
  EXPECT_EQ(2, switched) << "pp_bloom and pp_depth in sample/profiles/effects/setup.ini";
  return settings + "[game]\r\nuse_screenshot = yes\r\n";
}

inline EffectsRun runEffects(bool bloom, bool depth) {
  EffectsRun run;
  const std::string settings = effectsProfile(bloom, depth);
  run.result = runEffectsStretch(
      settings, OpenGlForTheRun::kWithShaders,
      [&](int n, Application& app, SceneCamera& camera, platform::gl::Device9& gl) {
        // A second under the camera: the shadows have faded in.
        if (n == 60) {
          run.first = frontPicture(gl);
          run.camera = sample_projection::viewOf(camera);
        }
        if (n == 65) run.later = frontPicture(gl);
        if (n == 70) run.last = frontPicture(gl);
        if (n == 75) takeScreenshot(app, gl, run.beforeScreenshot, run.screenshot);
        if (n == 140) run.rain = frontPicture(gl);
        if (n == 145) run.rainLater = frontPicture(gl);
        if (n >= 120 && n <= 160 && n % 5 == 0) run.rainFrames.push_back(frontPicture(gl));
      });
  run.steady = medianOf(run.first, run.later, run.last);
  return run;
}

class SampleEffectsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_plain = new EffectsRun(runEffects(false, false));
    s_bloom = new EffectsRun(runEffects(true, false));
    s_depth = new EffectsRun(runEffects(false, true));
    s_every = new EffectsRun(runEffects(true, true));
  }
  static void TearDownTestSuite() {
    delete s_plain;
    delete s_bloom;
    delete s_depth;
    delete s_every;
    s_plain = s_bloom = s_depth = s_every = nullptr;
  }
  void SetUp() override {
    for (const EffectsRun* run : {s_plain, s_bloom, s_depth, s_every}) {
      ASSERT_EQ(0, run->result);
      ASSERT_EQ(1024, run->first.width) << "no frame of the effects scene under its camera";
      ASSERT_EQ(1024, run->later.width);
      ASSERT_EQ(1024, run->last.width);
      ASSERT_EQ(1024, run->rainLater.width) << "no frame under the rain";
    }
  }

 public:
  static EffectsRun* s_plain;
  static EffectsRun* s_bloom;
  static EffectsRun* s_depth;
  // The profile as the sample ships it: bloom and depth of field both on.
  static EffectsRun* s_every;
};

}  // namespace sample_effects

// The surfaces of the sample's effects stretch as the frames show them: the
// pond's water neither clipped to white nor black, the sky dome without a
// column seam where its textures wrap, the near crate's reflection with its
// checker's cells whole, the rain as thin translucent streaks and small
// splashes, and the saved game's screenshot with the frame's sky; on the
// fixed-function device the pond holding still from frame to frame.
#include <deque>

#include "tests/app/sample_effects_fixture.h"

namespace sample_effects {

namespace {

// The pond's top (y 0.02 over x -3..3, z -4..-1) sampled on a grid a little
// inside its edges, projected into the frame.
std::vector<Point> pondPoints(const Picture& p, const CameraView& camera) {
  std::vector<Point> points;
  for (int i = 0; i <= 24; ++i) {
    for (int j = 0; j <= 12; ++j) {
      const Vector3 w(-2.9f + 5.8f * float(i) / 24.0f, 0.02f, -3.9f + 2.8f * float(j) / 12.0f);
      const Point q = at(p, camera, w);
      if (q.inFront && p.inside(q.x, q.y)) points.push_back(q);
    }
  }
  return points;
}

bool clipped(const Picture& p, double x, double y) {
  int r, g, b;
  p.rgb(x, y, r, g, b);
  return std::min(r, std::min(g, b)) >= 250;
}

bool nearBlack(const Picture& p, double x, double y) {
  int r, g, b;
  p.rgb(x, y, r, g, b);
  return std::max(r, std::max(g, b)) < 30;
}

double share(const Picture& p, const std::vector<Point>& points,
             bool (*test)(const Picture&, double, double)) {
  int n = 0;
  for (const Point& q : points) n += test(p, q.x, q.y) ? 1 : 0;
  return points.empty() ? 1.0 : double(n) / double(points.size());
}

// A connected patch (4-neighbours) of pixels that a frame changed against
// another by more than a few levels, with its bounding box.
struct Blob {
  int pixels = 0, top = 0, bottom = 0, left = 0, right = 0;
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
  double fill() const { return double(pixels) / (double(height()) * width()); }
};

// The blobs of at least 12 pixels in rows y0..y1 and columns x0..x1; also
// counts the changed pixels that cover more than half of what lay behind
// them (the way from the dry pixel to white or to black).
std::vector<Blob> changedBlobs(const Picture& dry, const Picture& wet, int x0, int x1, int y0,
                               int y1, int* opaque = nullptr, int* changed = nullptr) {
  const int w = x1 - x0, h = y1 - y0;
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double before = dry.luminance(x0 + x, y0 + y);
      const double d = wet.luminance(x0 + x, y0 + y) - before;
      if (std::abs(d) <= 6.0) continue;
      mask[size_t(y) * size_t(w) + size_t(x)] = 1;
      if (changed) ++*changed;
      const double room = d > 0 ? 255.0 - before : before;
      if (opaque && std::abs(d) > 0.5 * room + 6.0) ++*opaque;
    }
  }
  std::vector<Blob> blobs;
  for (int start = 0; start < w * h; ++start) {
    if (mask[size_t(start)] != 1) continue;
    Blob b;
    b.top = b.bottom = start / w;
    b.left = b.right = start % w;
    std::deque<int> queue{start};
    mask[size_t(start)] = 2;
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop_front();
      const int x = at % w, y = at / w;
      ++b.pixels;
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
        uint8_t& m = mask[size_t(n[1]) * size_t(w) + size_t(n[0])];
        if (m != 1) continue;
        m = 2;
        queue.push_back(n[1] * w + n[0]);
      }
    }
    if (b.pixels >= 12) blobs.push_back(b);
  }
  return blobs;
}

// A filled blob about as high as wide and at least 12 pixels across: a
// square of translucent colour (the old splashes covered 0.8 to 0.9 of
// their box), not a drop's streak or a splash's ring, whose clear middle
// and corners leave a good part of its box unchanged.
bool squareBlob(const Blob& b) {
  const double aspect = double(b.height()) / b.width();
  return b.height() >= 12 && b.width() >= 12 && aspect >= 0.6 && aspect <= 1.6 && b.fill() > 0.75;
}

// The mean colour of rows y0..y1 (whole width), each channel.
void bandMean(const Picture& p, int y0, int y1, double mean[3]) {
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = 0; x < p.width; ++x) {
      int r, g, b;
      p.rgb(x, y, r, g, b);
      sum[0] += r, sum[1] += g, sum[2] += b;
      ++n;
    }
  }
  for (int c = 0; c < 3; ++c) mean[c] = n ? sum[c] / n : -1.0;
}

const std::pair<const char*, EffectsRun**> kRuns[] = {{"plain", &SampleEffectsTest::s_plain},
                                                       {"bloom", &SampleEffectsTest::s_bloom},
                                                       {"depth of field", &SampleEffectsTest::s_depth},
                                                       {"every effect", &SampleEffectsTest::s_every}};

}  // namespace

// The water's own colour is the dark of its depth, lit by the ambient
// light; the mirror adds the sky's and the crate's light by the Fresnel
// weight and the lamp and the sun add a little more: no part of the pond
// reaches white, and none is black, dry or under the rain. (Before, the
// ambient light's white stood for the water's colour and the additive
// light passes took a third of the pond to 255.)
TEST_F(SampleEffectsTest, TheWaterIsNeitherClippedNorBlack) {
  for (const auto& [name, run] : kRuns) {
    for (const auto& [when, picture] :
         {std::make_pair("dry", &(*run)->steady), std::make_pair("rain", &(*run)->rain)}) {
      SCOPED_TRACE(std::string(name) + ", " + when);
      const Picture& p = *picture;
      const std::vector<Point> pond = pondPoints(p, (*run)->camera);
      ASSERT_GT(pond.size(), 200u) << "the pond is in view";
      EXPECT_LT(share(p, pond, clipped), 0.01);
      EXPECT_LT(share(p, pond, nearBlack), 0.01);
      int white = 0, dark = 0;
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          white += clipped(p, x, y) ? 1 : 0;
          if (y >= p.height / 2) dark += nearBlack(p, x, y) ? 1 : 0;
        }
      }
      // The crates' white cells under the lamp and the sun are the only
      // white the frame holds.
      EXPECT_LT(double(white) / (double(p.width) * p.height), 0.03);
      EXPECT_LT(double(dark) / (double(p.width) * p.height / 2), 0.01);
    }
  }
}

// The sky's layers wrap on the dome (polar coordinates repeated three times
// across a 1024-wide view): textures whose copies meet without a seam
// change the sky by a few levels over six columns everywhere; a texture
// whose edges differ shows a column where it wraps, straight ahead of the
// camera. Measured right of the sepia picture, above the horizon.
TEST_F(SampleEffectsTest, TheSkyHasNoColumnSeam) {
  for (const auto& [name, run] : kRuns) {
    SCOPED_TRACE(name);
    const Picture& p = (*run)->steady;
    double worst = 0.0;
    int worstX = -1;
    for (int x = 243; x + 3 < p.width; ++x) {
      double sum = 0.0;
      int n = 0;
      for (int y = 8; y <= 130; y += 2, ++n) sum += std::abs(p.luminance(x + 3, y) - p.luminance(x - 3, y));
      if (sum / n > worst) worst = sum / n, worstX = x;
    }
    EXPECT_LT(worst, 3.0) << "a step of " << worst << " at column " << worstX;
  }
}

// The correlation of the luminance pairs (1 when one follows the other by
// a scale and an offset).
double correlation(const std::vector<std::pair<double, double>>& pairs) {
  double sa = 0, sb = 0;
  for (const auto& [a, b] : pairs) sa += a, sb += b;
  sa /= double(pairs.size()), sb /= double(pairs.size());
  double cov = 0, va = 0, vb = 0;
  for (const auto& [a, b] : pairs) {
    cov += (a - sa) * (b - sb), va += (a - sa) * (a - sa), vb += (b - sb) * (b - sb);
  }
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

// The pond mirrors crate_1's front face (x -2..-1, z -4.5) in the water's
// surface, the slab's top at 0.02: the face's point at height y shows at
// the frame's pixel of (x, 0.04 - y), moved sideways by the waves'
// distortion (up to 0.04 here). The face's planks run across it, so its
// light changes with the height: row by row (each row the mean of points
// across the face, which the lamp's glint, a column in the water, shifts by
// the same amount in every row) the mirrored rows follow the direct ones,
// light on a plank and dark at its seams (the water's colour and the
// Fresnel weight change them by a scale and an offset, which the
// correlation does not see); stripes through the reflection, or a mirror
// about another height (the model's origin, 0.02 lower), break that.
TEST_F(SampleEffectsTest, TheReflectionFollowsTheCratesPlanks) {
  const Picture& p = s_plain->steady;
  const CameraView& camera = s_plain->camera;
  const float face = kCrate1.z + 0.5f;
  double best = -1.0;
  for (float shift = -0.04f; shift <= 0.041f; shift += 0.01f) {
    std::vector<std::pair<double, double>> rows;
    double low = 255.0, high = 0.0;
    for (int j = 0; j <= 50; ++j) {
      const float y = 0.3f + 0.5f * float(j) / 50.0f;
      double direct = 0.0, mirrored = 0.0;
      constexpr int kAcross = 21;
      for (int i = 0; i < kAcross; ++i) {
        const float x = kCrate1.x - 0.4f + 0.8f * float(i) / float(kAcross - 1);
        const Point d = at(p, camera, Vector3(x, y, face));
        const Point m = at(p, camera, Vector3(x + shift, 0.04f - y, face));
        ASSERT_TRUE(d.inFront && p.inside(d.x, d.y) && m.inFront && p.inside(m.x, m.y));
        direct += p.luminance(d.x, d.y);
        mirrored += p.luminance(m.x, m.y);
        low = std::min(low, p.luminance(m.x, m.y)), high = std::max(high, p.luminance(m.x, m.y));
      }
      rows.emplace_back(direct / kAcross, mirrored / kAcross);
    }
    ASSERT_GT(high - low, 60.0) << "the crate in the water";
    best = std::max(best, correlation(rows));
  }
  EXPECT_GT(best, 0.5);
}

// Rain against the dry frame of the same view: above the horizon (right of
// the picture, where no splash lands) the drops are streaks far taller than
// wide; nowhere (sky or the ground before the pond) does a translucent
// square show; and every drop lets what lies behind it show through,
// covering at most half of the way to white.
TEST_F(SampleEffectsTest, RainFallsAsThinTranslucentStreaksAndSmallSplashes) {
  const Picture& dry = s_plain->steady;
  // Both frames under the rain: where the drops fall is random, so one
  // frame alone may hold only a few in the sky.
  int opaque = 0, changed = 0;
  std::vector<Blob> sky, ground;
  for (const Picture* wet : {&s_plain->rain, &s_plain->rainLater}) {
    for (const Blob& b : changedBlobs(dry, *wet, 240, wet->width, 0, 190, &opaque, &changed)) {
      sky.push_back(b);
    }
    for (const Blob& b : changedBlobs(dry, *wet, 0, wet->width, wet->height - 128, wet->height,
                                      &opaque, &changed)) {
      ground.push_back(b);
    }
  }
  const Picture& wet = s_plain->rain;
  ASSERT_GE(sky.size(), 4u) << "drops in the sky";
  int streaks = 0;
  for (const Blob& b : sky) streaks += b.height() >= 3 * b.width() ? 1 : 0;
  EXPECT_GE(streaks * 3, int(sky.size()) * 2) << streaks << " streaks of " << sky.size();
  ASSERT_GE(ground.size(), 2u) << "drops and splashes before the pond";
  for (const std::vector<Blob>* blobs : {&sky, &ground}) {
    for (const Blob& b : *blobs) {
      EXPECT_FALSE(squareBlob(b)) << b.width() << " x " << b.height() << " at " << b.left;
      // A splash is small: at most a fifth of the frame's height even right
      // in front of the camera.
      EXPECT_LT(b.width(), wet.height / 5);
    }
  }
  ASSERT_GT(changed, 0);
  EXPECT_LT(opaque, changed / 50 + 1) << opaque << " of " << changed;
}

// The saved game's screenshot draws the scene as the frame does, the sky
// dome included, over the same clear colour (the current sky's): its top
// band holds the frame's sky colours, not the background's black.
TEST_F(SampleEffectsTest, TheSavedScreenshotShowsTheFramesSky) {
  for (const auto& [name, run] : kRuns) {
    SCOPED_TRACE(name);
    const Picture& shot = (*run)->screenshot;
    const Picture& frame = (*run)->beforeScreenshot;
    ASSERT_EQ(320, shot.width) << "no screenshot";
    ASSERT_EQ(240, shot.height);
    ASSERT_EQ(1024, frame.width);
    double inShot[3], inFrame[3];
    bandMean(shot, 0, 20, inShot);
    bandMean(frame, 0, 64, inFrame);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GT(inShot[c], 100.0) << "channel " << c;
      EXPECT_NEAR(inShot[c], inFrame[c], 25.0) << "channel " << c;
    }
  }
}

// The fixed-function device at the lowest details, without the 3D sky: a
// run of consecutive frames under the effects camera, and the saved game's
// screenshot with the frame before it.
struct FixedRun {
  int result = -1;
  std::vector<Picture> frames;
  CameraView camera;
  Picture screenshot, beforeScreenshot;
};

FixedRun runFixed() {
  FixedRun run;
  run.result = runEffectsStretch(
      "[render]\r\nsupport_3d_sky = no\r\n[game]\r\nuse_screenshot = yes\r\n",
      OpenGlForTheRun::kFixedFunction,
      [&](int n, Application& app, SceneCamera& camera, platform::gl::Device9& gl) {
        if (n == 40) run.camera = sample_projection::viewOf(camera);
        // Two seconds of frames: the water's animated texture turns its
        // frames twice a second.
        if (n >= 40 && n < 90) run.frames.push_back(frontPicture(gl));
        if (n == 95) takeScreenshot(app, gl, run.beforeScreenshot, run.screenshot);
      });
  return run;
}

class SampleEffectsFixedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_run = new FixedRun(runFixed()); }
  static void TearDownTestSuite() {
    delete s_run;
    s_run = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(0, s_run->result);
    ASSERT_EQ(50u, s_run->frames.size()) << "no frames of the effects scene under its camera";
  }
  static FixedRun* s_run;
};

FixedRun* SampleEffectsFixedTest::s_run = nullptr;

// The fixed-function water blends three layers of its animated texture
// over the ground. Frame to frame its mean brightness moves only with the
// texture's own frames (a few levels); a frame list entry without a
// texture, which left the stage with the texture of the draw before, made
// the whole pond jump from blue to near white. And its rows hold no thin
// lines of another colour: the slab's bottom no longer lies in the
// ground's plane, where the two fought for each pixel.
TEST_F(SampleEffectsFixedTest, ThePondHoldsStillWithoutStripes) {
  const std::vector<Picture>& frames = s_run->frames;
  std::vector<double> means;
  for (const Picture& p : frames) {
    const std::vector<Point> pond = pondPoints(p, s_run->camera);
    ASSERT_GT(pond.size(), 200u);
    double sum = 0.0;
    for (const Point& q : pond) sum += p.luminance(q.x, q.y);
    means.push_back(sum / double(pond.size()));
    // One-row lines: a pixel that differs from the rows above and below it
    // the same way by more than 20 levels.
    int lines = 0, n = 0;
    for (const Point& q : pond) {
      for (int dx = -6; dx <= 6; ++dx, ++n) {
        const double l = p.luminance(q.x + dx, q.y);
        const double up = l - p.luminance(q.x + dx, q.y - 1), down = l - p.luminance(q.x + dx, q.y + 1);
        if (std::abs(up) > 20.0 && std::abs(down) > 20.0 && (up > 0) == (down > 0)) ++lines;
      }
    }
    EXPECT_LT(lines, n / 1000 + 1) << "thin lines across the pond";
  }
  const auto [low, high] = std::minmax_element(means.begin(), means.end());
  EXPECT_LT(*high - *low, 12.0) << "the pond's brightness runs from " << *low << " to " << *high;
  // The water is blue, darker than the sky's white.
  int r, g, b;
  const Point centre = at(frames[0], s_run->camera, Vector3(0.0f, 0.02f, -2.5f));
  frames[0].rgb(centre.x, centre.y, r, g, b);
  EXPECT_GT(b, r + 40) << r << " " << g << " " << b;
}

// Without the 3D sky the frame's sky is its clear: the fitted viewport
// cleared to the current sky's horizon colour, the day's 215, 220, 230,
// which a clear writes exactly. The saved game's screenshot clears to the
// same colour, so its sky is the frame's.
TEST_F(SampleEffectsFixedTest, TheSavedScreenshotClearsToTheFramesSkyColour) {
  const Picture& shot = s_run->screenshot;
  ASSERT_EQ(320, shot.width) << "no screenshot";
  const int expected[3] = {215, 220, 230};
  for (const Picture* p : {static_cast<const Picture*>(&s_run->beforeScreenshot), &shot}) {
    SCOPED_TRACE(p == &shot ? "screenshot" : "frame");
    int rgb[3];
    p->rgb(p->width / 2, 2, rgb[0], rgb[1], rgb[2]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(expected[c], rgb[c], 2) << "channel " << c;
  }
}

}  // namespace sample_effects

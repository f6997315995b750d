// The sample's effects stretch drawn through the OpenGL device with shader
// programs (the runs and where things land: sample_effects_fixture.h): the
// lamp's light, the mirror, the rain's motion, the sky's layers, the sepia
// picture, the shadows, bloom and depth of field.
#include "tests/app/sample_effects_fixture.h"

namespace sample_effects {

EffectsRun* SampleEffectsTest::s_plain = nullptr;
EffectsRun* SampleEffectsTest::s_bloom = nullptr;
EffectsRun* SampleEffectsTest::s_depth = nullptr;
EffectsRun* SampleEffectsTest::s_every = nullptr;

namespace {

// The run without post effects and the one of the shipped profile, whose
// post effects draw over the mirror and the rain at reduced sizes.
const std::pair<const char*, EffectsRun**> kPlainAndEvery[] = {
    {"plain", &SampleEffectsTest::s_plain}, {"every effect", &SampleEffectsTest::s_every}};

}  // namespace

// crate_1's right face (normal +x, its centre 1.66 from the lamp, inside
// its radius) faces the lamp (cosine 0.91) and the sun (cosine 0.6); its
// front face (normal +z) turns from both (the lamp lies 0.5 behind its
// plane, the sun travels across it) and shows the ambient light alone.
// Both carry the same checker, so their dark cells differ by the light.
TEST_F(SampleEffectsTest, TheLampsSideOfTheCrateIsBrighterThanItsOtherSide) {
  const Picture& p = s_plain->steady;
  const Vector3 up(0, 1, 0);
  const Vector3 right(kCrate1.x + 0.5f, 0.5f, kCrate1.z);
  const Vector3 front(kCrate1.x, 0.5f, kCrate1.z + 0.5f);
  const double lit = faceDarkMean(p, s_plain->camera, right, Vector3(0, 0, 1), up, 0.35f);
  const double unlit = faceDarkMean(p, s_plain->camera, front, Vector3(1, 0, 0), up, 0.35f);
  ASSERT_GE(lit, 0.0);
  ASSERT_GE(unlit, 0.0);
  EXPECT_GT(lit, unlit + 8.0) << "lit " << lit << ", unlit " << unlit;
  // The front face shows the crate, not the sky or the ground behind it.
  const Point centre = at(p, s_plain->camera, front);
  EXPECT_GT(patch(p, centre.x, centre.y, 6).spread, 10.0) << "the checker of crate_1";
}

// The pond mirrors crate_1: its point (x, y, z) shows at the pixel of
// (x, 0.04 - y, z), the point mirrored in the water's top at 0.02. The
// crate's front face (z -4.5) at heights 0.3 to 0.8 mirrors onto the pond
// between z -3.6 and -2.6: there the water shows the crate's checker,
// where beside it (x 2) it shows the sky. It does so under the shipped
// profile's post effects too.
TEST_F(SampleEffectsTest, ThePondMirrorsTheCrate) {
  for (const auto& [name, run] : kPlainAndEvery) {
    SCOPED_TRACE(name);
    const Picture& p = (*run)->steady;
    const CameraView& camera = (*run)->camera;
    const float front = kCrate1.z + 0.5f;
    double mirrored = 0.0, beside = 0.0;
    int n = 0;
    for (float y = 0.3f; y <= 0.81f; y += 0.1f) {
      const Point m = at(p, camera, Vector3(kCrate1.x, 0.04f - y, front));
      const Point o = at(p, camera, Vector3(2.0f, 0.04f - y, front));
      mirrored += patch(p, m.x, m.y, 5).spread;
      beside += patch(p, o.x, o.y, 5).spread;
      ++n;
    }
    mirrored /= n;
    beside /= n;
    EXPECT_GT(mirrored, 2.0 * beside + 4.0) << "checker in the water " << mirrored << ", beside "
                                            << beside;
  }
}

// Rain falls between the camera and the ground: between frames a tenth of
// a second apart, pixels of the ground in front of the pond (the bottom
// rows, where nothing else moves) change under the translucent drops. Where
// the drops fall is random, and in one tenth of a second only a few may
// cross those rows, so the changes are counted over the eight steps of the
// rain's first second. Before the rain the same rows hold still. The
// drops show through the shipped profile's post effects too.
TEST_F(SampleEffectsTest, RainDropsMoveBetweenFrames) {
  auto changed = [](const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = a.height - 60; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        if (std::abs(a.luminance(x, y) - b.luminance(x, y)) > 8.0) ++n;
      }
    }
    return n;
  };
  for (const auto& [name, run] : kPlainAndEvery) {
    SCOPED_TRACE(name);
    const std::vector<Picture>& frames = (*run)->rainFrames;
    ASSERT_EQ(9u, frames.size());
    int moved = 0;
    for (size_t i = 1; i < frames.size(); ++i) moved += changed(frames[i - 1], frames[i]);
    EXPECT_GE(moved, 1500);
    const int changedDry = changed((*run)->first, (*run)->later);
    EXPECT_LT(changedDry, moved / 80) << "pixels changed before the rain";
  }
}

// Above the horizon the camera sees the 3D sky: its main layer runs from
// 60 90 e0 at the top to d0 e0 f0 (sample/make-runtime.sh), under the day's
// white sky colour, so the frame's top is blue, bluer than the clear
// colour 215, 220, 230 of the horizon.
TEST_F(SampleEffectsTest, TheSkyShowsItsLayersColours) {
  const Picture& p = s_plain->steady;
  for (const int x : {300, 512, 900}) {
    int r, g, b;
    p.rgb(x, 8, r, g, b);
    EXPECT_GE(b - r, 25) << "at x " << x << ": " << r << " " << g << " " << b;
    EXPECT_LE(r, 205) << "at x " << x;
  }
}

// The picture in sepia: the splash image's greens and blues turn to tints
// of brown, red at least as strong as green and green at least as strong
// as blue in every pixel, and tinted, not grey.
TEST_F(SampleEffectsTest, TheMenusPictureIsInSepia) {
  const Picture& p = s_plain->steady;
  int tinted = 0, checked = 0;
  for (int y = 40; y < 124; y += 6) {
    for (int x = 40; x < 224; x += 8) {
      int r, g, b;
      p.rgb(x, y, r, g, b);
      EXPECT_GE(r + 3, g) << x << ", " << y;
      EXPECT_GE(g + 3, b) << x << ", " << y;
      if (r - b >= 20) ++tinted;
      ++checked;
    }
  }
  EXPECT_GT(tinted, checked / 2);
}

// The mean luminance of the ground's pixels over x0..x1, z0..z1 (height 0).
double groundMean(const Picture& p, const CameraView& camera, float x0, float x1, float z0,
                  float z1) {
  double sum = 0.0;
  int n = 0;
  for (int i = 0; i <= 6; ++i) {
    for (int j = 0; j <= 6; ++j) {
      const Vector3 w(x0 + (x1 - x0) * float(i) / 6.0f, 0.0f, z0 + (z1 - z0) * float(j) / 6.0f);
      const Point q = at(p, camera, w);
      if (!q.inFront || !p.inside(q.x, q.y)) continue;
      sum += p.luminance(q.x, q.y);
      ++n;
    }
  }
  return n > 0 ? sum / n : -1.0;
}

// The sun travels along (-0.6, -0.8, 0): crate_1's box (x -2..-1, z
// -5.5..-4.5, 1 high) throws its shadow onto the ground up to 0.75 left of
// its left side, x -2.75..-2 beside it, where the camera sees it. The
// ground further left (x -4.4..-3.4) and right of the pond's side of the
// scene (x 3.6..4.4), at the same depth, lies in no crate's shadow (crate_2
// at (2.5, 0, -8) and crate_3 at (-3, 0, -14) throw theirs far behind) and
// outside the lamp's radius: it is lit alike on both sides. The shadow
// stays with the post effects on, whose passes leave the frame's colour
// mask without alpha, the one channel of the shadow atlas.
TEST_F(SampleEffectsTest, ACratesShadowDarkensTheGroundWhereTheSunProjectsItOnly) {
  const std::pair<const char*, const EffectsRun*> runs[] = {{"plain", s_plain},
                                                            {"bloom", s_bloom},
                                                            {"depth of field", s_depth},
                                                            {"every effect", s_every}};
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    const Picture& p = run->steady;
    const CameraView& camera = run->camera;
    const double shadow = groundMean(p, camera, -2.6f, -2.2f, -5.3f, -4.7f);
    const double left = groundMean(p, camera, -4.4f, -3.4f, -5.3f, -4.7f);
    const double right = groundMean(p, camera, 3.6f, 4.4f, -5.3f, -4.7f);
    ASSERT_GE(shadow, 0.0);
    ASSERT_GE(left, 0.0);
    ASSERT_GE(right, 0.0);
    EXPECT_LT(shadow, 0.7 * left) << "shadow " << shadow << ", lit ground " << left;
    EXPECT_LT(std::abs(left - right), 0.1 * left) << "lit ground " << left << " and " << right;
  }
}

// The soft shadows blur their atlas: across the far edge of crate_1's
// shadow (x -2.75, where the sun's ray past the box's top left edge meets
// the ground) the ground darkens over a stretch of ground, not from one
// pixel to the next. Along x at the crate's depth, the points between a
// fifth and four fifths of the way from the lit ground's level (x -3.4)
// to the shadow's (x -2.3) span at least 0.06 of the ground, the profile
// sampled every 0.01 (the atlas's blur spreads three of its texels a tap).
TEST_F(SampleEffectsTest, TheCratesShadowHasASoftEdge) {
  for (const EffectsRun* run : {s_plain, s_every}) {
    const Picture& p = run->steady;
    const CameraView& camera = run->camera;
    std::vector<double> profile;
    for (float x = -3.4f; x <= -2.29f; x += 0.01f) {
      profile.push_back(groundMean(p, camera, x, x, -5.2f, -4.8f));
    }
    const double lit = profile.front();
    const double dark = profile.back();
    ASSERT_GT(lit, dark + 20.0) << "lit " << lit << ", shadow " << dark;
    int from = -1, to = -1;
    for (int i = 0; i < int(profile.size()); ++i) {
      if (from < 0 && profile[size_t(i)] < lit - 0.2 * (lit - dark)) from = i;
      if (to < 0 && profile[size_t(i)] < lit - 0.8 * (lit - dark)) to = i;
    }
    ASSERT_GE(from, 0);
    ASSERT_GE(to, from);
    EXPECT_GE(0.01 * (to - from), 0.06) << "the edge from x " << -3.4 + 0.01 * from << " to "
                                        << -3.4 + 0.01 * to;
  }
}

// Bloom adds the blurred bright pass back: below the bright horizon (the
// sky over the dark ground, left of the pond) the ground is lighter with
// bloom than without, most just past the edge and less further away.
TEST_F(SampleEffectsTest, BloomSpreadsLightPastTheBrightEdgeAndFallsOff) {
  const Picture& plain = s_plain->steady;
  const Picture& bloom = s_bloom->steady;
  const int x = 60;
  int edge = -1;
  for (int y = 100; y + 1 < plain.height; ++y) {
    if (plain.luminance(x, y) - plain.luminance(x, y + 1) > 40.0) {
      edge = y + 1;
      break;
    }
  }
  ASSERT_GT(edge, 0) << "no horizon in column " << x;
  auto added = [&](int k) {
    return patch(bloom, x, edge + k, 1).mean - patch(plain, x, edge + k, 1).mean;
  };
  const double near = added(3), middle = added(14), far = added(60);
  EXPECT_GT(near, 4.0) << near;
  EXPECT_GT(near, middle) << near << " " << middle;
  EXPECT_GT(middle, far - 1.0) << middle << " " << far;
  EXPECT_LT(far, near - 3.0) << near << " " << far;
}

// Depth of field: the effects scene has no main character, so the camera
// focuses at its own position, clamped up to the profile's
// dof_minimal_focus_distance 6.2; the sky's day curves then put the near
// limit at -0.2 * 6.2^2 = -7.69 and the far limit at 4 + 0.2 * 6.2^2 =
// 11.69. The front faces' view depths (the camera at (0, 1.7, 1.5) looking
// 15 degrees down) are 6.11 for crate_1, 9.0 for crate_2 and 14.8 for
// crate_3: crate_1's blur is (6.11 - 6.2) / (6.2 + 7.69) = -0.006, the far
// crates' (z - 6.2) / 5.49 is capped at the background's 0.5, half the
// blurred copy. So crate_1's checker keeps its contrast while the far
// crates' falls, below its own without depth of field and below the focus
// plane's.
TEST_F(SampleEffectsTest, DepthOfFieldKeepsTheNearCrateSharpAndBlursTheFarOnes) {
  const Picture& plain = s_plain->steady;
  const Picture& depth = s_depth->steady;
  auto contrast = [](const Picture& p, const CameraView& camera, const Vector3& w) {
    const Point q = at(p, camera, w);
    return q.inFront && p.inside(q.x, q.y) ? patch(p, q.x, q.y, 5).spread : -1.0;
  };
  const Vector3 focusFront(kCrate1.x, 0.5f, kCrate1.z + 0.5f);
  const double focusPlain = contrast(plain, s_plain->camera, focusFront);
  const double focusDepth = contrast(depth, s_depth->camera, focusFront);
  ASSERT_GT(focusPlain, 10.0) << "the checker of crate_1";
  EXPECT_GT(focusDepth, 0.9 * focusPlain) << "with " << focusDepth << ", without " << focusPlain;
  for (const Vector3& farFront : {Vector3(2.5f, 0.5f, -7.5f), Vector3(-3.0f, 0.5f, -13.5f)}) {
    SCOPED_TRACE(farFront.z);
    const double farPlain = contrast(plain, s_plain->camera, farFront);
    const double farDepth = contrast(depth, s_depth->camera, farFront);
    ASSERT_GT(farPlain, 10.0) << "the checker of the far crate";
    EXPECT_LT(farDepth, 0.75 * farPlain) << "with " << farDepth << ", without " << farPlain;
    EXPECT_LT(farDepth, 0.75 * focusDepth) << "far " << farDepth << ", focus " << focusDepth;
  }
}

}  // namespace sample_effects

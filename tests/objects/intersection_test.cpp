// The pairwise volume tests on small hand-placed volumes, and the set-ups of
// boxes, spheres and frusta from scaled placements.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/intersection_frustum.h"
#include "objects/intersection_obbox.h"
#include "objects/intersection_sphere.h"

namespace {

using Volume = std::shared_ptr<Intersection>;

// The rows of `axes` are the volume's own axes in world space. A positive angle turns +X towards
// +Y: at 90 degrees row 0 is (0, 1, 0). The rotation doesn't move the centre.
Matrix34 placeAt(const Vector3& centre, float degreesAboutZ = 0.0f) {
  Matrix34 m(1.0f);
  m.axes = Matrix33::fromAxisAngle(degreesAboutZ * 3.14159265f / 180.0f, 0.0f, 0.0f, 1.0f);
  m.t = centre;
  return m;
}

Volume sphere(const Vector3& centre, float r) {
  auto s = std::make_shared<IntersectionSphere>();
  s->setupAt(centre, r);
  return s;
}

// The half sizes run along the box's own axes, after the turn.
Volume box(const Vector3& centre, const Vector3& halfSizes, float degreesAboutZ = 0.0f) {
  auto b = std::make_shared<IntersectionOBBox>();
  b->setupHalfSizes(placeAt(centre, degreesAboutZ), halfSizes);
  return b;
}

// Opening 90 x 90 degrees, far distance 100, looking down -Z from `world`'s
// translation.
Volume frustum(const Matrix34& world = Matrix34(1.0f)) {
  // The view matrix stays the identity even for a turned camera, so the answers expected below
  // follow from `world` alone.
  auto f = std::make_shared<IntersectionFrustum>();
  f->setupPerspective(90.0f, 90.0f, 1.0f, 100.0f);
  f->setTransform(Matrix34(1.0f), world);
  return f;
}

// A camera at (10, 0, 0) looking down -X: its backward axis is +X.
Matrix34 cameraLookingDownMinusX() {
  Matrix34 m(1.0f);
  // Row 0 is the camera's right and row 2 points backward, so it looks along -row 2. Row 0 cross
  // row 1 gives row 2; keep that when changing the axes, or the placement becomes a mirror image.
  m.axes.row[0] = Vector3(0, 0, -1);
  m.axes.row[1] = Vector3(0, 1, 0);
  m.axes.row[2] = Vector3(1, 0, 0);
  m.t = Vector3(10, 0, 0);
  return m;
}

// `expected` is the answer of asked->intersects(other) in that order only. A pair asked the other
// way round needs its own case, as a box and a frustum can answer differently.
struct VolumePairCase {
  const char* name;
  std::function<Volume()> asked;
  std::function<Volume()> other;
  bool expected;
};

// Divides a distance along the XY diagonal into equal x and y parts: 3.5 / √2 on both axes puts a
// centre 3.5 away.
const float kRoot2 = std::sqrt(2.0f);

// The frustum cases follow from signed distances to planes whose normals point out of the view.
// For the right plane, (20, 0, -10) lies (20 - 10) / √2 = 7.07 outside, more than radius 1, while
// (12, 0, -10) lies 1.41 outside, within radius 2. The far distance is judged by the centre alone,
// so a radius of 10 doesn't help a centre 0.5 beyond it. Two frusta answer no even when they
// coincide.
TEST(IntersectionPairs, AnswersAsTheVolumesLie) {
  // A cube with half size 1 turned by 45 degrees reaches √2 = 1.414 along x. So a sphere at 1.6
  // needs a radius above 0.186, and two cubes meet up to 1 + 1.414 = 2.414. On the diagonal, the
  // flat box's corner is at 1.5·√2 = 2.12 and the turned box reaches 1, so they meet at 3.0 but
  // not at 3.5. The box above the top plane has its centre 3.0 outside with a bounding radius of
  // 5.0, so only its corners rule it out.
  const std::vector<VolumePairCase> cases = {
      {"spheres 2 apart touch", [] { return sphere({0, 0, 0}, 1); }, [] { return sphere({2, 0, 0}, 1); }, true},
      {"spheres 2.0001 apart miss", [] { return sphere({0, 0, 0}, 1); }, [] { return sphere({2.0001f, 0, 0}, 1); },
       false},
      {"sphere centre inside box, tiny radius", [] { return box({0, 0, 0}, {1, 1, 1}); },
       [] { return sphere({0.5f, -0.5f, 0.9f}, 0.0001f); }, true},
      {"sphere centre inside box, asked by the sphere", [] { return sphere({0.5f, -0.5f, 0.9f}, 0.0001f); },
       [] { return box({0, 0, 0}, {1, 1, 1}); }, true},
      {"sphere off a box edge: excess squared 0.5 > 0.25", [] { return box({0, 0, 0}, {1, 1, 1}); },
       [] { return sphere({1.5f, 1.5f, 0}, 0.5f); }, false},
      {"sphere off a box edge, same pair asked by the sphere", [] { return sphere({1.5f, 1.5f, 0}, 0.5f); },
       [] { return box({0, 0, 0}, {1, 1, 1}); }, false},
      {"sphere off a box edge reaching it", [] { return box({0, 0, 0}, {1, 1, 1}); },
       [] { return sphere({1.5f, 1.5f, 0}, 0.75f); }, true},
      {"sphere off a face: excess 0.4 within radius 0.4", [] { return box({0, 0, 0}, {1, 1, 1}); },
       [] { return sphere({1.4f, 0, 0}, 0.4f); }, true},
      {"sphere off a face: radius 0.39 short", [] { return box({0, 0, 0}, {1, 1, 1}); },
       [] { return sphere({1.4f, 0, 0}, 0.39f); }, false},
      {"sphere off a rotated box's corner", [] { return box({0, 0, 0}, {1, 1, 1}, 45.0f); },
       [] { return sphere({1.6f, 0, 0}, 0.1f); }, false},
      {"sphere reaching a rotated box's corner", [] { return box({0, 0, 0}, {1, 1, 1}, 45.0f); },
       [] { return sphere({1.6f, 0, 0}, 0.2f); }, true},
      {"boxes 2.3 apart, one rotated 45 degrees", [] { return box({0, 0, 0}, {1, 1, 1}); },
       [] { return box({2.3f, 0, 0}, {1, 1, 1}, 45.0f); }, true},
      {"boxes 2.3 apart asked by the rotated one", [] { return box({2.3f, 0, 0}, {1, 1, 1}, 45.0f); },
       [] { return box({0, 0, 0}, {1, 1, 1}); }, true},
      {"boxes 2.5 apart, one rotated 45 degrees", [] { return box({0, 0, 0}, {1, 1, 1}); },
       [] { return box({2.5f, 0, 0}, {1, 1, 1}, 45.0f); }, false},
      // The flat box's own axes and the bounding spheres all overlap: only
      // the rotated box's axes (or their crossings) separate the pair.
      {"rotated box off a flat box's corner", [] { return box({0, 0, 0}, {1.5f, 1.5f, 0.01f}); },
       [] { return box({3.5f / kRoot2, 3.5f / kRoot2, 0}, {1, 1, 1}, 45.0f); }, false},
      {"rotated box touching a flat box's corner", [] { return box({0, 0, 0}, {1.5f, 1.5f, 0.01f}); },
       [] { return box({3.0f / kRoot2, 3.0f / kRoot2, 0}, {1, 1, 1}, 45.0f); }, true},
      {"sphere 5 behind the apex, radius 4", [] { return frustum(); }, [] { return sphere({0, 0, 5}, 4); }, false},
      {"sphere 5 behind the apex, radius 6", [] { return frustum(); }, [] { return sphere({0, 0, 5}, 6); }, true},
      {"sphere behind the apex asked by the sphere", [] { return sphere({0, 0, 5}, 4); }, [] { return frustum(); },
       false},
      {"centre 0.5 beyond the far distance, radius 10", [] { return frustum(); },
       [] { return sphere({0, 0, -100.5f}, 10); }, false},
      {"centre 0.5 short of the far distance", [] { return frustum(); }, [] { return sphere({0, 0, -99.5f}, 0.1f); },
       true},
      {"sphere outside the right plane", [] { return frustum(); }, [] { return sphere({20, 0, -10}, 1); }, false},
      {"sphere reaching in past the right plane", [] { return frustum(); }, [] { return sphere({12, 0, -10}, 2); },
       true},
      {"turned camera sees ahead", [] { return frustum(cameraLookingDownMinusX()); },
       [] { return sphere({0, 0, 0}, 1); }, true},
      {"turned camera ignores behind", [] { return frustum(cameraLookingDownMinusX()); },
       [] { return sphere({20, 0, 0}, 1); }, false},
      {"turned camera ignores its old forward", [] { return frustum(cameraLookingDownMinusX()); },
       [] { return sphere({10, 0, -50}, 1); }, false},
      // The bounding sphere reaches into the view; every corner lies above
      // the top plane.
      {"box above the top plane", [] { return frustum(); },
       [] { return box({0, 14.243f, -10}, {5, 0.1f, 0.1f}); }, false},
      {"box above the top plane asked by the box: sphere only", [] { return box({0, 14.243f, -10}, {5, 0.1f, 0.1f}); },
       [] { return frustum(); }, true},
      {"box straddling left and right planes", [] { return frustum(); },
       [] { return box({0, 0, -5}, {20, 1, 1}); }, true},
      {"box with a corner in view", [] { return frustum(); }, [] { return box({6, 0, -5}, {1.5f, 1, 1}); }, true},
      {"frustum against frustum", [] { return frustum(); }, [] { return frustum(); }, false},
  };
  for (const VolumePairCase& c : cases) {
    // Both volumes are built afresh for each case and held here, because intersects takes a bare
    // pointer.
    Volume asked = c.asked();
    Volume other = c.other();
    EXPECT_EQ(asked->intersects(other.get()), c.expected) << c.name;
  }
}

// Each type has to check for null itself before it asks the other volume for anything.
TEST(IntersectionPairs, NullOtherGivesNo) {
  EXPECT_FALSE(sphere({0, 0, 0}, 1)->intersects(nullptr));
  EXPECT_FALSE(box({0, 0, 0}, {1, 1, 1})->intersects(nullptr));
  EXPECT_FALSE(frustum()->intersects(nullptr));
}

// Axis lengths (2, 1, 1), centre (1, 2, 3).
Matrix34 stretchedAlongX() {
  Matrix34 m(1.0f);
  // An axis longer than 1 carries scale. The set-ups are expected to move that length into the
  // sizes and keep a unit axis.
  m.axes.row[0] = Vector3(2, 0, 0);
  m.t = Vector3(1, 2, 3);
  return m;
}

// The tolerance is absolute and applies to each component, which suits the small coordinates used
// here.
void expectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Runs each set-up on a box and on a sphere and expects the same radius from both. It comes from
// the longest axis: 2 times |(1, 1, 1)| = 2√3, about 3.46, for the half sizes, and 2 times 1 for
// the uniform size. It isn't the length of the scaled half sizes, which would be √6, about 2.45.
TEST(IntersectionSetup, ScaledAxesScaleHalfSizesAndRadius) {
  struct SetupCase {
    const char* name;
    // Takes the base class, so one entry can set up either type.
    std::function<void(Intersection&)> setup;
    Vector3 halfSizes;  // boxes only
    float radius;
  };
  const std::vector<SetupCase> cases = {
      {"half sizes (1, 1, 1)", [](Intersection& v) { v.setupHalfSizes(stretchedAlongX(), {1, 1, 1}); }, {2, 1, 1},
       2.0f * std::sqrt(3.0f)},
      {"uniform 1", [](Intersection& v) { v.setupUniform(stretchedAlongX(), 1); }, {2, 1, 1}, 2.0f},
  };
  for (const SetupCase& c : cases) {
    IntersectionOBBox b;
    c.setup(b);
    expectNear(b.halfSizes(), c.halfSizes, c.name);
    EXPECT_NEAR(b.radius(), c.radius, 1e-5f) << c.name;
    // The axis has unit length again; its factor 2 is now in the half size.
    expectNear(b.axis(0), {1, 0, 0}, c.name);
    expectNear(b.centre(), {1, 2, 3}, c.name);
    expectNear(b.boundingSphere().centre(), {1, 2, 3}, c.name);
    expectNear(b.boundingSphere().transform.axes.row[0], {1, 0, 0}, c.name);

    IntersectionSphere s;
    c.setup(s);
    EXPECT_NEAR(s.radius(), c.radius, 1e-5f) << c.name;
    // The tolerance is wider because squaring magnifies the error: the larger radius gives 12.
    EXPECT_NEAR(s.sphere().squaredRadius, c.radius * c.radius, 1e-4f) << c.name;
    expectNear(s.transform().axes.row[0], {1, 0, 0}, c.name);
    // The inverse brings the centre back to the origin.
    Vector3 centre = s.transform().t;
    // transformPoint changes its argument in place, which is why it works on a copy of the
    // translation.
    s.sphere().inverseTransform.transformPoint(centre);
    expectNear(centre, {0, 0, 0}, c.name);
  }
}

TEST(IntersectionSetup, BoxCornersFollowTheirOrder) {
  IntersectionOBBox b;
  b.setupHalfSizes(stretchedAlongX(), {1, 1, 1});
  // The first four corners go round the low z face as (-, -), (-, +), (+, +), (+, -) in x and y,
  // and corner i + 4 is corner i at high z. With centre (1, 2, 3) and half sizes (2, 1, 1), corner
  // 0 is (1 - 2, 2 - 1, 3 - 1) = (-1, 1, 2).
  const Vector3 expected[8] = {{-1, 1, 2}, {-1, 3, 2}, {3, 3, 2}, {3, 1, 2},
                               {-1, 1, 4}, {-1, 3, 4}, {3, 3, 4}, {3, 1, 4}};
  for (int i = 0; i < 8; ++i) expectNear(b.corner(i), expected[i], "corner " + std::to_string(i));
}

TEST(IntersectionSetup, SetTransformMovesWithoutResizing) {
  IntersectionOBBox b;
  b.setupUniform(Matrix34(1.0f), 1.0f);
  b.setTransform(placeAt({5, 0, 0}, 90.0f));
  expectNear(b.halfSizes(), {1, 1, 1}, "box half sizes");
  EXPECT_NEAR(b.radius(), 1.0f, 1e-6f);
  expectNear(b.centre(), {5, 0, 0}, "box centre");
  // Corner 0 is (-1, -1, -1) in the box's own axes. The quarter turn makes it (1, -1, -1), and the
  // centre adds 5 to x. Corners left over from the set-up would still be at (-1, -1, -1).
  expectNear(b.corner(0), {6, -1, -1}, "rotated corner 0");

  IntersectionSphere s;
  s.setupAt({0, 0, 0}, 3.0f);
  s.setTransform(placeAt({0, 7, 0}));
  EXPECT_FLOAT_EQ(s.radius(), 3.0f);
  Vector3 centre(0, 7, 0);
  // Fails if setTransform keeps the old inverse: the one made at the origin would leave this point
  // at (0, 7, 0).
  s.sphere().inverseTransform.transformPoint(centre);
  expectNear(centre, {0, 0, 0}, "sphere inverse after move");
}

TEST(IntersectionSetup, PerspectiveFillsProjectionAndPlanes) {
  IntersectionFrustum f;
  // A far distance of 101 with near 1 gives a difference of 100, which keeps the expected numbers
  // short.
  f.setupPerspective(90.0f, 60.0f, 1.0f, 101.0f);
  const float* p = f.projection();
  // The scales are the cotangents of the half angles: 1 for 45 degrees, √3 for 30. Both -1.01
  // entries come from 101 / (1 - 101), and with them depth runs from 0 at the near distance to 1
  // at the far one.
  const float expected[16] = {1, 0, 0, 0, 0, std::sqrt(3.0f), 0, 0, 0, 0, -1.01f, -1, 0, 0, -1.01f, 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], 1e-5f) << "projection " << i;
  const float h = std::sqrt(0.5f);
  // The normals point out of the view, so a point ahead such as (0, 0, -10) has a negative product
  // with all five. The side normals are (cos, sin) of the half angle: 45 degrees gives (h, h), 30
  // degrees gives (√3/2, 1/2).
  expectNear(f.localNormal(0), {0, 0, 1}, "N0");
  expectNear(f.localNormal(1), {h, 0, h}, "N1");
  expectNear(f.localNormal(2), {-h, 0, h}, "N2");
  expectNear(f.localNormal(3), {0, std::sqrt(3.0f) / 2, 0.5f}, "N3");
  expectNear(f.localNormal(4), {0, -std::sqrt(3.0f) / 2, 0.5f}, "N4");
  EXPECT_FLOAT_EQ(f.farDistance(), 101.0f);
  // The radius stays at 0.1 although the view is 101 deep, so it can't serve as a measure of the
  // frustum's extent.
  EXPECT_FLOAT_EQ(f.radius(), 0.1f);

  f.setTransform(Matrix34(1.0f), cameraLookingDownMinusX());
  expectNear(f.worldNormal(0), {1, 0, 0}, "world N0");
  // The local normal (h, 0, h) becomes h times row 0 plus h times row 2, that is h·(0, 0, -1) +
  // h·(1, 0, 0). The translation plays no part in normals and shows only in the apex.
  expectNear(f.worldNormal(1), {h, 0, -h}, "world N1");
  expectNear(f.apex(), {10, 0, 0}, "apex");
}

}  // namespace

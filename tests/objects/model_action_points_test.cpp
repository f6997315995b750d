// A model's action points against a camera that projects onto an 800x600
// screen, a ray test whose answer the test sets and an input whose camera
// mode and pointer the test chooses.
#include "objects/model_action_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/memory_stream.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "objects/model_settings.h"
#include "objects/world_ray_test.h"
#include "tests/objects/model_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"

namespace {

// Checks that a model's action points are built from its item data, boxed, projected to a screen
// outline and offered to the camera, and that they survive a save and load. The fixture hooks its
// own camera, ray test and input service into shared state, and its destructor unhooks them. Tests
// of the whole path call update() and read camera.offers. Tests of a single step call rebuild()
// first, since it makes the entries they then change by hand, and go straight to screenOutline()
// or updateBox().
constexpr float kWidth = 800.0f;
constexpr float kHeight = 600.0f;

// Looks along its negative z axis from its placement; a point one unit
// ahead and one unit aside lands 400 pixels from the centre.
class ProjectingCamera : public FakeSceneCamera {
 public:
  // Moves the point into camera space with the inverse of the placement and divides by its depth
  // w. A local point (0.1, 0, -2) has w = 2 and lands at x = 400 + 400 * 0.1 / 2 = 420, y = 300.
  bool worldToScreen(const Vector3& point, float& x, float& y) const override {
    Matrix34 view;
    view.setInverse(placement);
    Vector3 local = point;
    view.transformPoint(local);
    const float w = -local.z;
    // Refuses points on or behind the camera plane before the division. Written as a negation, it
    // turns away a NaN depth too; x and y then stay untouched.
    if (!(w > 0.0f)) return false;
    x = kWidth * 0.5f + 400.0f * local.x / w;
    // Screen y grows downwards while camera y grows upwards, hence the minus.
    y = kHeight * 0.5f - 400.0f * local.y / w;
    return true;
  }
  void offerActionPoint(Model& model, int32_t index) override {
    offers.push_back(std::string(model.instanceName()) + ":" + std::to_string(index) + "@" +
                     std::to_string(range));
  }
  void setActionRange(float r, float) override { range = r; }
  void resetActionRange() override { range = ownRange; }

  float ownRange = 10.0f;
  std::vector<std::string> offers;
};

class FixedRay : public WorldRayTest {
 public:
  // Ignores the ray itself and keeps only the mask, which the obstacle test reads back.
  float firstObstacle(const Vector3&, const Vector3&, float, uint32_t mask) override {
    masks.push_back(mask);
    return answer;
  }
  // Farther away than the spots in this file, so nothing is hidden unless a test lowers it.
  float answer = 1000.0f;
  std::vector<uint32_t> masks;
};

class ModeService : public InputApplicationService {
 public:
  int effectiveCameraMode() const override { return mode; }
  int mode = CAMERA_MODE_GAME;
};

// A box of half size 0.1 whose spot is its centre, hung at `at` on the model.
ModelActionItemData itemAt(const char* name, const Vector3& at, const char* bone = "") {
  ModelActionItemData item;
  item.name = name;
  item.action2parent = Matrix34(1.0f);
  item.action2parent.t = at;
  item.size = Vector3(0.1f, 0.1f, 0.1f);
  item.bone = bone;
  return item;
}

class ModelActionPointsTest : public ModelTest {
 protected:
  ModelActionPointsTest() {
    savedSettings = modelActionSettings();
    // The settings are shared state reached by reference. Starting from defaults keeps values left
    // by other tests out, and the copy taken above is put back at the end.
    modelActionSettings() = ModelActionSettings();
    // Must match the screen the camera projects onto, or outline and back buffer would disagree
    // about what is on screen.
    video.device.backBufferWidth = kWidth;
    video.device.backBufferHeight = kHeight;
    camera.range = camera.ownRange;
    scene.camera = &camera;
    setWorldRayTest(&ray);
    savedApplication = inputServices().application;
    inputServices().application = &modes;
  }
  ~ModelActionPointsTest() override {
    // The ray test is a member of this fixture, so the global pointer to it has to go before the
    // member does.
    setWorldRayTest(nullptr);
    inputServices().application = savedApplication;
    modelActionSettings() = savedSettings;
  }

  // A shown, present and visible model whose data holds the items.
  Model* modelWith(const std::vector<ModelActionItemData>& items, const char* name = "door") {
    ModelResource& r = resource(name, {"body"});
    // The items go into the resource's data before the model is created from it.
    dataOf(r).actionItems = items;
    Model* m = model(r, name);
    // Without this flag update() offers nothing, as the hidden case of the range test shows.
    m->flags |= Model::kVisible;
    return m;
  }

  ProjectingCamera camera;
  FixedRay ray;
  ModeService modes;
  InputApplicationService* savedApplication = nullptr;
  ModelActionSettings savedSettings;
};

TEST_F(ModelActionPointsTest, AModelWithoutItemsUpdatesAndOffersNothing) {
  Model* m = modelWith({});
  ASSERT_NE(nullptr, m);
  // Having nothing to do counts as success; compare the missing camera, which makes update()
  // return false.
  EXPECT_TRUE(m->actionPoints.update());
  EXPECT_TRUE(m->actionPoints.entries.empty());
  EXPECT_TRUE(camera.offers.empty());
}

TEST_F(ModelActionPointsTest, ANewModelHasDisabledPointsWithDefaultRanges) {
  modelActionSettings().ranges[0] = 2.5f;
  Model* m = modelWith({itemAt("use_door", Vector3(0, 0, -2)), itemAt("knock", Vector3(0, 0, -2))});
  ASSERT_NE(nullptr, m);
  // No rebuild() is called here: the entries have to be there after an update alone. Both items
  // lie 2 units ahead, within the range of 2.5, so only their disabled state keeps them from being
  // offered.
  EXPECT_TRUE(m->actionPoints.update());
  EXPECT_TRUE(camera.offers.empty());
  ASSERT_EQ(2u, m->actionPoints.entries.size());
  for (const ModelActionPoint& entry : m->actionPoints.entries) {
    EXPECT_FALSE(entry.enabled());
    EXPECT_FLOAT_EQ(2.5f, entry.maxRange3d);
    EXPECT_FLOAT_EQ(32.0f, entry.minSize2d);
  }
  EXPECT_STREQ("use_door", m->actionPoints.entries[0].name);
  EXPECT_STREQ("knock", m->actionPoints.entries[1].name);
}

TEST_F(ModelActionPointsTest, WithoutACameraTheUpdateFails) {
  Model* m = modelWith({itemAt("use_door", Vector3(0, 0, -2))});
  // Cleared only after the model is made, so that the update alone meets the missing camera.
  scene.camera = nullptr;
  EXPECT_FALSE(m->actionPoints.update());
}

// The cases at 3 and 3.05 fit a comparison of squares: 9 - 0.03 = 8.97 is within 3 * 3 = 9, while
// 9.3025 - 0.03 = 9.2725 is not. Subtracting the radius 0.173 from the distance instead would let
// 3.05 through, as 2.877.
TEST_F(ModelActionPointsTest, RangeModeOffersPointsWithinTheirRange) {
  // The box's bounding sphere has radius |(0.1, 0.1, 0.1)|, squared 0.03.
  const struct {
    float distance;
    float maxRange3d;
    bool hidden;
    const char* offer;  // null: none
  } cases[] = {
      {2.0f, 0.0f, false, "door:0@10.000000"},  // the camera's own range
      {12.0f, 0.0f, false, nullptr},
      {2.0f, 3.0f, false, "door:0@3.000000"},  // the point's range while offered
      {3.0f, 3.0f, false, "door:0@3.000000"},  // the sphere still reaches
      {3.05f, 3.0f, false, nullptr},
      {2.0f, 0.0f, true, nullptr},  // not drawable
  };
  Model* m = modelWith({itemAt("use_door", Vector3(0, 0, -2))});
  m->actionPoints.rebuild();
  // Entries come out of rebuild() disabled, so the point has to be enabled by hand before it can
  // be offered.
  m->actionPoints.entries[0].flags = ModelActionPoint::kEnabled;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    // Changes the item, not the entry: update() works the box out again from the item data.
    m->data()->actionItems[0].action2parent.t = Vector3(0.0f, 0.0f, -c.distance);
    m->actionPoints.entries[0].maxRange3d = c.maxRange3d;
    // The flag is not set again, so the hidden case must stay the last one in the table.
    if (c.hidden) m->flags &= ~Model::kVisible;
    camera.offers.clear();
    EXPECT_TRUE(m->actionPoints.update());
    if (c.offer) {
      EXPECT_EQ(std::vector<std::string>{c.offer}, camera.offers);
    } else {
      EXPECT_TRUE(camera.offers.empty());
    }
    // Whether or not a point was offered with its own range, the camera must have its own range
    // back after the update.
    EXPECT_FLOAT_EQ(camera.ownRange, camera.range);
  }
}

// A maximum of 0 means no limit, as depth 3 with minimum 2 and maximum 0 passes. A spot exactly on
// the camera plane passes, and one just behind it fails.
TEST_F(ModelActionPointsTest, TheDepthTestTakesTheCameraPlaneAndTheTwoDimensionalRanges) {
  // The spot stands `depth` ahead of the camera; the box around it is large
  // enough to be seen from the camera plane.
  const struct {
    float depth;
    float minRange2d;
    float maxRange2d;
    bool passes;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, true}, {-0.01f, 0.0f, 0.0f, false}, {4.0f, 0.0f, 5.0f, true},
      {6.0f, 0.0f, 5.0f, false}, {1.0f, 2.0f, 0.0f, false},  {3.0f, 2.0f, 0.0f, true},
  };
  Model* m = modelWith({itemAt("use_door", Vector3(0, 0, 0))});
  m->actionPoints.rebuild();
  ModelActionPoint& entry = m->actionPoints.entries[0];
  for (const auto& c : cases) {
    Matrix34 placement(1.0f);
    placement.t = Vector3(0.0f, 0.0f, -c.depth);
    // Box and spot are written straight into the entry. An update() here would replace them with
    // values from the item.
    entry.box.setupHalfSizes(placement, Vector3(1.0f, 1.0f, 1.0f));
    entry.spot = placement.t;
    entry.minRange2d = c.minRange2d;
    entry.maxRange2d = c.maxRange2d;
    ActionOutline outline;
    EXPECT_EQ(c.passes, m->actionPoints.screenOutline(0, outline)) << "depth " << c.depth;
  }
}

// The limit is inclusive: with an obstacle at 2.0 a spot at 2.5 still passes and one at 2.51 does
// not.
TEST_F(ModelActionPointsTest, AnObstacleHidesSpotsMoreThanHalfAUnitBehindIt) {
  Model* m = modelWith({itemAt("use_door", Vector3(0, 0, 0))});
  m->actionPoints.rebuild();
  ModelActionPoint& entry = m->actionPoints.entries[0];
  const struct {
    float answer;
    float distance;
    bool connected;
    bool passes;
  } cases[] = {
      {2.0f, 2.5f, true, true},    {2.0f, 2.51f, true, false},  {2.0f, 1.0f, true, true},
      // Without a world test nothing is hit, however far the spot.
      {0.0f, 0.5f, false, true},
      {0.0f, 0.75f, false, true},
      {0.0f, 40.0f, false, true},
  };
  for (const auto& c : cases) {
    // The disconnected cases set the answer to 0, which would hide the spots at 0.75 and 40 if the
    // ray were still asked.
    setWorldRayTest(c.connected ? &ray : nullptr);
    ray.answer = c.answer;
    Matrix34 placement(1.0f);
    placement.t = Vector3(0.0f, 0.0f, -c.distance);
    entry.box.setupHalfSizes(placement, Vector3(0.2f, 0.2f, 0.2f));
    entry.spot = placement.t;
    ActionOutline outline;
    EXPECT_EQ(c.passes, m->actionPoints.screenOutline(0, outline)) << c.distance;
  }
  // The last mask stems from the third case, since the ones after it ran without the ray test.
  EXPECT_EQ(ModelActionPoints::kRayMask, ray.masks.back());
  // The last case left the ray test disconnected. The answer is still 0 and the spot 40 units
  // away, so the result of the next call is ignored and only its mask matters.
  setWorldRayTest(&ray);
  modelActionSettings().rayInvisible = true;
  ActionOutline outline;
  m->actionPoints.screenOutline(0, outline);
  EXPECT_EQ(ModelActionPoints::kRayMaskWithInvisible, ray.masks.back());
}

TEST_F(ModelActionPointsTest, ATinyBoxStillGetsTheMinimumSquare) {
  Model* m = modelWith({itemAt("use_door", Vector3(0, 0, 0))});
  m->actionPoints.rebuild();
  ModelActionPoint& entry = m->actionPoints.entries[0];
  Matrix34 placement(1.0f);
  placement.t = Vector3(0.0f, 0.0f, -500.0f);
  // At 500 units a half size of 0.001 projects to 400 * 0.001 / 500 = 0.0008 pixels, so only the
  // minimum size can give an outline worth pointing at. Its square spans 384 to 416 across and 284
  // to 316 down.
  entry.box.setupHalfSizes(placement, Vector3(0.001f, 0.001f, 0.001f));
  entry.spot = placement.t;
  entry.minSize2d = 32.0f;
  ActionOutline outline;
  ASSERT_TRUE(m->actionPoints.screenOutline(0, outline));
  EXPECT_GE(outline.size(), 4u);
  // The square's corners lie 16 pixels around the screen centre.
  EXPECT_TRUE(ModelActionPoints::outlineContains(outline, Vector3(410.0f, 290.0f, 0.0f)));
  EXPECT_FALSE(ModelActionPoints::outlineContains(outline, Vector3(420.0f, 300.0f, 0.0f)));

  // A box wholly beside the screen is not on it.
  placement.t = Vector3(-100.0f, 0.0f, -10.0f);
  // The centre projects to x = 400 - 400 * 100 / 10 = -3600, far enough left that the minimum
  // square does not reach the screen either.
  entry.box.setupHalfSizes(placement, Vector3(0.1f, 0.1f, 0.1f));
  entry.spot = placement.t;
  outline.clear();
  EXPECT_FALSE(m->actionPoints.screenOutline(0, outline));
}

// A point counts as inside when some triangle of outline points holds it strictly. Each triangle
// of the square's corners has one of the two diagonals as an edge, so the centre (5, 5) is held by
// none, while (2, 1) lies within the triangle (0, 0), (10, 0), (10, 10).
TEST(ModelActionPointsTriangles, HoldOnlyPointsStrictlyInside) {
  const ActionOutline square = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0),
                                Vector3(0, 10, 0)};
  const struct {
    Vector3 point;
    bool inside;
  } cases[] = {
      {Vector3(5, 5, 0), false},  // on the diagonal of both triangle pairs' edges
      {Vector3(2, 1, 0), true},
      {Vector3(9, 8, 0), true},
      {Vector3(10, 5, 0), false},  // on an edge
      {Vector3(11, 5, 0), false},
      {Vector3(0, 0, 0), false},  // a corner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.inside, ModelActionPoints::outlineContains(square, c.point))
        << c.point.x << "," << c.point.y;
  }
  // Two points form no triangle, so even a point between them is outside.
  EXPECT_FALSE(ModelActionPoints::outlineContains({Vector3(0, 0, 0), Vector3(10, 0, 0)},
                                                  Vector3(5, 0, 0)));

  ActionOutline withCentre = square;
  withCentre.push_back(Vector3(3, 4, 0));
  // Point 4 at (3, 4) lies within the triangle (0, 0), (10, 10), (0, 10); point 0 is a corner that
  // the other points do not enclose.
  EXPECT_TRUE(ModelActionPoints::isInnerPoint(withCentre, 4));
  EXPECT_FALSE(ModelActionPoints::isInnerPoint(withCentre, 0));
  // A flat triangle holds nothing.
  EXPECT_FALSE(ModelActionPoints::outlineContains(
      {Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(2, 2, 0)}, Vector3(1, 1, 0)));
}

TEST_F(ModelActionPointsTest, CursorModesOfferThePointUnderThePointer) {
  InputSystem input;
  InputSystem* savedInput = g_input;
  // The global now points at a local, so the loop below uses only EXPECT checks: a fatal one would
  // return before the pointer is restored.
  g_input = &input;
  Model* m = modelWith({itemAt("use_door", Vector3(0, 0, -2))});
  m->actionPoints.rebuild();
  m->actionPoints.entries[0].flags = ModelActionPoint::kEnabled;
  const struct {
    int mode;
    float x, y;
    bool offered;
  } cases[] = {
      {CAMERA_MODE_DIALOG_CURSOR, 405.0f, 302.0f, true},
      {CAMERA_MODE_3D, 405.0f, 302.0f, true},
      {CAMERA_MODE_EDITOR, 100.0f, 100.0f, false},
      // Range modes ignore the pointer: the point is within the camera's range.
      {CAMERA_MODE_GAME, 100.0f, 100.0f, true},
  };
  for (const auto& c : cases) {
    modes.mode = c.mode;
    // The box's near face, 1.9 ahead, reaches 400 * 0.1 / 1.9 = 21 pixels from the centre, so
    // (405, 302) is inside and (100, 100) is not. The pointer stays off the exact centre because
    // points on triangle edges do not count.
    input.pointer().x = c.x;
    input.pointer().y = c.y;
    camera.offers.clear();
    EXPECT_TRUE(m->actionPoints.update());
    EXPECT_EQ(c.offered, !camera.offers.empty()) << "mode " << c.mode;
  }
  g_input = savedInput;
}

TEST(ModelActionPointsModes, CursorModesAreTheEditorAndCursorModes) {
  for (int mode = 0; mode <= 11; ++mode) {
    // Written as numbers rather than enumerators, so that a renumbered camera mode can show up
    // here.
    const bool cursor = mode == 3 || mode == 7 || mode == 8 || mode == 9 || mode == 10;
    EXPECT_EQ(cursor, isCursorCameraMode(mode)) << mode;
  }
}

// Bone (0, 1, 0), item offset (1, 0, 0) and spot offset (0, 0, 1) add up to a spot at (1, 1, 1),
// while the box centre leaves out the spot offset.
TEST_F(ModelActionPointsTest, TheBoxHangsOnTheBoneAndFollowsTheScale) {
  skeleton() = {"hand"};  // the fake skeleton puts bone 0 at (0, 1, 0)
  ModelActionItemData item = itemAt("grab", Vector3(1, 0, 0), "hand");
  item.spot2action = Vector3(0, 0, 1);
  Model* m = modelWith({item});
  m->actionPoints.rebuild();
  // Refers into the entries vector; a rebuild() or load() after this could leave it dangling.
  ModelActionPoint& entry = m->actionPoints.entries[0];
  m->actionPoints.updateBox(entry, *m->data(), *m, 0);
  EXPECT_FLOAT_EQ(1.0f, entry.spot.x);
  EXPECT_FLOAT_EQ(1.0f, entry.spot.y);
  EXPECT_FLOAT_EQ(1.0f, entry.spot.z);
  EXPECT_FLOAT_EQ(1.0f, entry.box.centre().x);
  EXPECT_FLOAT_EQ(1.0f, entry.box.centre().y);

  m->setScale(Vector3(2.0f, 2.0f, 2.0f));
  // The box is brought up to date by this second call. Scale 2 doubles the offsets from the model
  // as well as the half size, 0.1 to 0.2.
  m->actionPoints.updateBox(entry, *m->data(), *m, 0);
  EXPECT_FLOAT_EQ(2.0f, entry.spot.x);
  EXPECT_FLOAT_EQ(2.0f, entry.spot.y);
  EXPECT_FLOAT_EQ(2.0f, entry.spot.z);
  EXPECT_FLOAT_EQ(0.2f, entry.box.halfSizes().x);
}

// One count and 24 bytes for each entry: 4 + 2 * 24 = 52, the size that save() and load() return.
// The save test, the load test and the mutation seed share it, so a change of layout must be
// carried over here.
const char* const kTwoEntries =
    "02 00 00 00"
    "01 00 00 00  00 00 40 40  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 42"
    "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 42";

TEST_F(ModelActionPointsTest, SavesCountFlagsAndRangesByteExact) {
  Model* m = modelWith({itemAt("a", Vector3()), itemAt("b", Vector3())});
  m->actionPoints.rebuild();
  m->actionPoints.entries[0].flags = ModelActionPoint::kEnabled;
  m->actionPoints.entries[0].maxRange3d = 3.0f;
  MemoryStream out;
  EXPECT_EQ(52, m->actionPoints.save(out));
  // Both sides pass through hexOf, which evens out the spacing and makes a mismatch readable.
  EXPECT_EQ(hexOf(hex(kTwoEntries)), hexOf(streamBytes(out)));
}

TEST_F(ModelActionPointsTest, ALoadedGameKeepsItsPointsWhileTheItemCountStays) {
  Model* m = modelWith({itemAt("a", Vector3()), itemAt("b", Vector3())});
  MemoryStream in;
  fillStream(in, hex(kTwoEntries));
  ASSERT_EQ(52, m->actionPoints.load(in));
  // Two loaded entries match two items, so the update must keep them. Had it built them anew, the
  // enabled flag and the range of 3 would be lost.
  EXPECT_TRUE(m->actionPoints.update());
  ASSERT_EQ(2u, m->actionPoints.entries.size());
  EXPECT_TRUE(m->actionPoints.entries[0].enabled());
  EXPECT_FLOAT_EQ(3.0f, m->actionPoints.entries[0].maxRange3d);
  EXPECT_FALSE(m->actionPoints.entries[1].enabled());
  // The name is not among the saved flags and ranges; it comes from the item at the same index.
  EXPECT_STREQ("b", m->actionPoints.entries[1].name);
}

TEST_F(ModelActionPointsTest, ACountTheBytesCannotHoldIsRefused) {
  Model* m = modelWith({itemAt("a", Vector3())});
  m->actionPoints.rebuild();
  const char* const records[] = {
      "03 00 00 00  01 00 00 00",   // three entries promised, four bytes left
      "ff ff ff ff",                // a count no stream holds
      "01 00 00 00  01 00 00 00  00 00 40 40 00 00",  // cut inside the entry
      "01 00",                      // cut inside the count
  };
  for (const char* record : records) {
    MemoryStream in;
    fillStream(in, hex(record));
    EXPECT_LT(m->actionPoints.load(in), 0) << record;
    // A refused load must leave the entries as they were: the one from rebuild() is still there
    // after each of the four records.
    EXPECT_EQ(1u, m->actionPoints.entries.size()) << record;
  }
}

TEST_F(ModelActionPointsTest, MutatedPayloadsLoadOrFailCleanly) {
  Model* m = modelWith({itemAt("a", Vector3()), itemAt("b", Vector3())});
  // The fixed seed makes a run repeatable. One model takes all the payloads, so a load also meets
  // whatever entries the previous one left.
  StreamMutator mutator(30121);
  const std::string seed = hex(kTwoEntries);
  for (int i = 0; i < 500; ++i) {
    MemoryStream in;
    fillStream(in, mutator.mutate(seed, 0));
    const int32_t result = m->actionPoints.load(in);
    if (result >= 0) {
      // A load that succeeds must report exactly what its entries take up: 4 bytes for none, 52
      // for two.
      EXPECT_EQ(int32_t(4 + 24 * m->actionPoints.entries.size()), result);
      // The loaded count may differ from the two items and the ranges may be any float, even NaN.
      // The result is not checked; the update only has to get through.
      m->actionPoints.update();
    }
  }
}

}  // namespace

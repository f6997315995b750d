// The camera blender: fades, holds and cuts of stacked shots on a hand-made
// clock, the transitions between two shots, the screenshot dissolve, the
// "!" shots, the messages, and the saved record with its faults.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_blender.h"
#include "core/memory_stream.h"
#include "render/render_settings.h"
#include "render/still_frame_services.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

constexpr float kBlenderTestPi = 3.14159265358979f;

// ---------------------------------------------------------------------------
// Fakes.

// Objects and camera waypoints by name.
class BlenderTestWorld : public CameraShotWorld {
 public:
  // A known object fails with NoBone as soon as a bone is named, so poses come back for
  // whole-object lookups alone. An unknown name gives NoObject, whatever the bone.
  Lookup objectPose(const char* object, const char* bone, Matrix34& out) override {
    auto it = objects.find(object);
    if (it == objects.end()) return Lookup::NoObject;
    if (bone[0]) return Lookup::NoBone;
    out = it->second;
    return Lookup::Found;
  }
  bool cameraWaypoint(const char* name, Matrix34& out) override {
    auto it = cameras.find(name);
    if (it == cameras.end()) return false;
    out = it->second;
    return true;
  }
  // A constant in the middle of the unit range takes chance out of the shots, so expected poses
  // can be written down exactly.
  float randomUnit() override { return 0.5f; }

  // A camera waypoint whose evaluated view has these axes and position (a
  // waypoint is the view turned half round its y axis: its x and z axes
  // point the other way).
  void addCamera(const std::string& name, const Matrix33& axes, const Vector3& position) {
    Matrix34 pose;
    pose.axes = axes;
    // Two of the three axes change sign, so the matrix stays a rotation and does not become a
    // mirror image. Identity axes are stored as x (-1,0,0), y (0,1,0), z (0,0,-1), and the
    // evaluated view is the identity again.
    pose.axes.row[0] = Vector3(-axes.row[0].x, -axes.row[0].y, -axes.row[0].z);
    pose.axes.row[2] = Vector3(-axes.row[2].x, -axes.row[2].y, -axes.row[2].z);
    pose.t = position;
    cameras[name] = pose;
  }
  void addObject(const std::string& name, const Vector3& position) {
    Matrix34 pose(1.0f);
    pose.t = position;
    objects[name] = pose;
  }

  std::map<std::string, Matrix34> cameras;
  std::map<std::string, Matrix34> objects;
};

class BlenderTestItem final : public StillFrameItemView {
 public:
  explicit BlenderTestItem(const char* itemName) : name(itemName) {}
  const char* itemName() const override { return name.c_str(); }
  void itemRect(float& x, float& y, float& width, float& height) const override {
    x = rect[0], y = rect[1], width = rect[2], height = rect[3];
  }
  void setItemRect(float x, float y, float width, float height) override {
    rect = {x, y, width, height};
  }
  float itemAngle() const override { return 0.0f; }
  // Colours are appended rather than overwritten, so a test can compare the whole course of a
  // fade, one entry for each call.
  void setItemColour(float r, float g, float b, float a) override { colours.push_back({r, g, b, a}); }
  void setItemOrder(int32_t) override {}
  bool setItemImage(const char* textureName) override {
    image = textureName;
    return true;
  }
  uint32_t itemSourceFlags() const override { return sourceFlags; }
  void setItemSourceFlags(uint32_t flags) override { sourceFlags = flags; }

  std::string name;
  std::array<float, 4> rect{};
  std::vector<std::array<float, 4>> colours;
  std::string image;
  // All eight low bits start set, so a test sees which of them the blender clears: 0xff becoming
  // 0xf3 means that the bits 0x0c went.
  uint32_t sourceFlags = 0xffu;
};

class BlenderTestQueue final : public StillFrameDrawQueue {
 public:
  bool queueDrawOrFlush(const StillFrameDrawRecord&) override { return false; }
  void flushDrawQueue() override {}
};

// The interface's item registry: records what is created and deleted.
class BlenderTestItems : public StillFrameService {
 public:
  bool allocate() override { return true; }
  bool allocated() const override { return true; }
  bool allocateItems() override { return true; }
  bool hasItems() const override { return !created.empty(); }
  void releaseDeviceResources() override {}
  bool clearSelection() override { return true; }
  void clearAll() override { live.clear(); }
  bool render(int32_t) override { return true; }
  bool update(const TimeFrame&) override { return true; }
  bool drawScreenQuad() override { return false; }
  StillFrameDrawQueue& drawQueue() override { return queue; }
  StillFrameItemView* createItem(const char* name) override {
    // An empty name or one that is still live is refused with null. A name can be used again once
    // its item has been deleted.
    if (!name[0] || findItem(name)) return nullptr;
    created.push_back(name);
    // Each item is a separate heap object, so the pointer handed out stays good when the vector
    // grows. It ends when the item is erased.
    live.push_back(std::make_unique<BlenderTestItem>(name));
    return live.back().get();
  }
  // The return type is narrowed to the fake's own class, which lets the tests read the recorded
  // rectangle, flags and colours without a cast.
  BlenderTestItem* findItem(const char* name) override {
    for (auto& item : live)
      if (item->name == name) return item.get();
    return nullptr;
  }
  bool deleteItem(StillFrameItemView* item) override {
    deleteItemByName(item->itemName());
    return true;
  }
  void deleteItemByName(const char* name) override {
    // The request is noted before the search, so deleting a name that is not live still leaves a
    // trace. The copy also has to be made first, because deleteItem passes a pointer into the
    // item's own string.
    deleted.push_back(name);
    for (size_t i = 0; i < live.size(); ++i) {
      if (live[i]->name == name) {
        live.erase(live.begin() + ptrdiff_t(i));
        // Leaving at once matters: after the erase, `name` may point into the item just destroyed,
        // and the loop would compare against it again.
        return;
      }
    }
  }
  StillFrameItemView* itemFromScript(lua_State*, int) override { return nullptr; }

  BlenderTestQueue queue;
  std::vector<std::unique_ptr<BlenderTestItem>> live;
  std::vector<std::string> created, deleted;
};

class BlenderTestOwner : public CameraBlenderOwner {
 public:
  const char* cameraName() const override { return "main"; }
  const Matrix34& currentPose() const override { return pose; }
  // The view of the camera mode, from which a first shot fades when the stack was empty. The
  // counter lets tests check that a later push does not ask for it again.
  void storedModePose(Matrix34& out) override {
    out = modePose;
    ++modePoseCalls;
  }
  void gameRigView(Matrix34& out, const TimeFrame&) override {
    out = rigPose;
    ++rigCalls;
  }
  void movePlayerSources(const Matrix34& to, const TimeFrame&) override { moved.push_back(to); }
  CameraShotWorld& shotWorld() override { return world; }
  void forcePlayerMode(const TimeFrame&) override { ++forced; }
  void releasePlayerMode(const TimeFrame&) override { ++released; }
  // Null unless a test sets `items`, which stands for a game without an interface to draw the
  // screenshot on.
  StillFrameService* stillFrameItems() override { return items; }
  // Capturing always succeeds here; the count shows that a dissolve takes its picture once and not
  // on each frame.
  bool captureLastFrame() override {
    ++captures;
    return true;
  }

  Matrix34 pose{1.0f};
  Matrix34 modePose{1.0f};
  Matrix34 rigPose{1.0f};
  BlenderTestWorld world;
  BlenderTestItems* items = nullptr;
  std::vector<Matrix34> moved;
  int modePoseCalls = 0, rigCalls = 0, forced = 0, released = 0, captures = 0;
};

// The game clock by hand: each step advances it by the delta given.
class BlenderClock {
 public:
  // The total is kept here, so a run of calls gives rising times. step(0) yields a frame at the
  // present time with no delta, which the tests use for pushes: the shots are then pushed at the
  // time where the next update starts counting. A fresh BlenderClock().step(0.1) is a frame at 0.1
  // s.
  TimeFrame step(double delta) {
    m_total += delta;
    TimeFrame frame = frameAt(m_total);
    frame.setDeltas(delta);
    return frame;
  }

 private:
  double m_total = 0.0;
};

// The rotation by `degrees` about the y axis, and about the z axis.
Matrix33 blenderYaw(float degrees) {
  const float a = degrees * kBlenderTestPi / 180.0f;
  Matrix33 m(1.0f);
  // The rows are the axes. At 90 degrees the x axis becomes (0,0,-1) and the z axis (1,0,0), while
  // y stays. The views in these tests look along their negative z axis, so this one looks towards
  // negative x.
  m.row[0] = Vector3(std::cos(a), 0.0f, -std::sin(a));
  m.row[2] = Vector3(std::sin(a), 0.0f, std::cos(a));
  return m;
}

Matrix33 blenderRoll(float degrees) {
  const float a = degrees * kBlenderTestPi / 180.0f;
  Matrix33 m(1.0f);
  // The z axis, and with it the direction of view, stays put while x and y turn. At 90 degrees x
  // becomes (0,1,0) and y becomes (-1,0,0).
  m.row[0] = Vector3(std::cos(a), std::sin(a), 0.0f);
  m.row[1] = Vector3(-std::sin(a), std::cos(a), 0.0f);
  return m;
}

Matrix34 blenderPose(const Matrix33& axes, const Vector3& position) {
  Matrix34 pose;
  pose.axes = axes;
  pose.t = position;
  return pose;
}

void blenderExpectNear(const Vector3& expected, const Vector3& actual, const std::string& what) {
  // The tolerance of 1e-4 absorbs the float error of sines, slerps and quaternion conversions. The
  // checks are of the EXPECT kind, so a mismatch is reported with `what` and the test runs on.
  EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
  EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
  EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

void blenderExpectPose(const Matrix34& expected, const Matrix34& actual, const std::string& what) {
  for (int i = 0; i < 3; ++i) blenderExpectNear(expected.axes.row[i], actual.axes.row[i], what);
  blenderExpectNear(expected.t, actual.t, what + " position");
}

CameraShotList blenderShots(const char* text) {
  CameraShotList list;
  // A text that does not parse fails the test with the text in the message, but the list is still
  // returned, since EXPECT does not leave the function.
  EXPECT_TRUE(list.parse(text)) << text;
  return list;
}

// Keeps the order of logging and drops messages of other levels, so a test can demand "no errors"
// without being upset by notes or warnings.
std::vector<std::string> blenderErrors(const LogCapture& log) {
  std::vector<std::string> out;
  for (const LogMessage& m : log.messages())
    if (m.level == LOG_ERROR) out.push_back(m.text);
  return out;
}

// ---------------------------------------------------------------------------
// Fades, holds and cuts.

TEST(CameraBlenderTest, AShotWithABlendFadesInHoldsAndCutsBack) {
  BlenderTestOwner owner;
  owner.modePose = blenderPose(Matrix33(1.0f), Vector3(0, 0, 0));
  owner.pose = blenderPose(Matrix33(1.0f), Vector3(50, 50, 50));  // not asked: the stack is empty
  owner.world.addCamera("cam1", blenderYaw(90), Vector3(8, 0, 4));
  CameraBlender blender(owner);
  BlenderClock clock;
  // The text reads as 2 s of blend, then 1 s of hold on cam1, so the shot is over 3 s after it
  // begins.
  ASSERT_TRUE(blender.pushShots(blenderShots("2[1 cam1]"), clock.step(0)));
  EXPECT_EQ(1, owner.forced);
  EXPECT_EQ(1, owner.modePoseCalls);
  ASSERT_EQ(1u, blender.itemCount());

  // Linear over 2 s: the orientation turns by level x 90 degrees (slerp),
  // the position moves level x the way; then 1 s of hold.
  const struct {
    double time;
    float level;
  } steps[] = {{0.5, 0.25f}, {1.0, 0.5f}, {1.5, 0.75f}, {2.0, 1.0f}, {2.5, 1.0f}};
  for (const auto& s : steps) {
    Matrix34 pose;
    // A value that no result here has, so the zero checked below proves that update wrote the
    // zoom.
    float zoom = -1.0f;
    ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.5))) << s.time;
    // At 0.5 s the level is 0.25, which gives a yaw of 22.5 degrees and the position (2,0,1),
    // starting from the mode pose at the origin.
    blenderExpectPose(blenderPose(blenderYaw(90 * s.level), Vector3(8 * s.level, 0, 4 * s.level)),
                      pose, "at " + std::to_string(s.time));
    EXPECT_EQ(0.0f, zoom) << s.time;
    EXPECT_EQ(1u, blender.itemCount()) << s.time;
    EXPECT_EQ(0, owner.released) << s.time;
  }
  // The player's rig is asked once per update, even though this shot stands on a fixed waypoint.
  EXPECT_EQ(5, owner.rigCalls);

  // At 3 s the shot ends with a cut: the stack clears itself and the camera
  // mode takes over again; this frame still gives the shot's view.
  Matrix34 pose;
  float zoom = -1.0f;
  EXPECT_TRUE(blender.update(pose, zoom, clock.step(0.5)));
  EXPECT_EQ(0u, blender.itemCount());
  EXPECT_EQ(1, owner.released);
  blenderExpectPose(blenderPose(blenderYaw(90), Vector3(8, 0, 4)), pose, "last frame");
}

// A shot that has not begun is inactive, just like one that has finished. A frame with a delta of
// zero must not take the first for the second and drop it, or the stack would run empty and
// release the player mode before anything was shown.
TEST(CameraBlenderTest, AFrameWithoutTimeKeepsAShotWaitingForItsStart) {
  BlenderTestOwner owner;
  owner.modePose = blenderPose(Matrix33(1.0f), Vector3(0, 0, 5));
  owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(8, 0, 4));
  CameraBlender blender(owner);
  BlenderClock clock;
  ASSERT_TRUE(blender.pushShots(blenderShots("2[1 cam1]"), clock.step(0)));
  Matrix34 pose;
  float zoom = 0.0f;
  ASSERT_TRUE(blender.update(pose, zoom, clock.step(0)));
  EXPECT_EQ(1u, blender.itemCount());
  EXPECT_FALSE(blender.item(0).active);
  EXPECT_EQ(0, owner.released);
  blenderExpectNear(Vector3(0, 0, 5), pose.t, "not begun");
  // One second of the two-second blend gives level 0.5, halfway between the mode position (0,0,5)
  // and cam1 at (8,0,4).
  ASSERT_TRUE(blender.update(pose, zoom, clock.step(1.0)));
  blenderExpectNear(Vector3(4, 0, 4.5f), pose.t, "halfway");
}

TEST(CameraBlenderTest, TheLastOfSeveralShotsEndsWithACut) {
  BlenderTestOwner owner;
  owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(2, 0, 0));
  owner.world.addCamera("cam2", Matrix33(1.0f), Vector3(6, 0, 0));
  CameraBlender blender(owner);
  BlenderClock clock;
  // With two shots on the stack cam1 is expected in full from the first frame, and its blend of 1
  // s and hold of 1 s are simply its time on screen. At 2.5 s cam2 is at level 0.5, so x is 2 +
  // 0.5 * 4 = 4. At 3 s cam2 reaches full level and cam1 leaves the stack, and at 4 s cam2 ends
  // and the stack is empty.
  ASSERT_TRUE(blender.pushShots(blenderShots("1[1 cam1] 1[1 cam2]"), clock.step(0)));
  // cam1 until 2 s, the blend to cam2 from 2 s to 3 s, cam2 until 4 s.
  const struct {
    double time;
    float x;
    size_t items;
  } steps[] = {{0.5, 2, 2}, {1.0, 2, 2}, {1.5, 2, 2}, {2.0, 2, 2},
               {2.5, 4, 2}, {3.0, 6, 1}, {3.5, 6, 1}, {4.0, 6, 0}};
  for (const auto& s : steps) {
    Matrix34 pose;
    float zoom = 0.0f;
    EXPECT_TRUE(blender.update(pose, zoom, clock.step(0.5))) << s.time;
    blenderExpectPose(blenderPose(Matrix33(1.0f), Vector3(s.x, 0, 0)), pose,
                      "at " + std::to_string(s.time));
    EXPECT_EQ(s.items, blender.itemCount()) << s.time;
    // The mode takes over when the last item goes, not when cam1 is dropped at 3 s.
    EXPECT_EQ(s.items == 0 ? 1 : 0, owner.released) << s.time;
  }
}

TEST(CameraBlenderTest, TransitionsMixTheCommandsOfTwoShots) {
  // The sine and cosine of 45 degrees. Views look along negative z, so for "[cam1] 2[cam1 @100
  // r90]" the point 1 ahead of (1,2,3) is (1,2,2) and the centre is (1,2,2.5). The camera stays
  // 0.5 behind it along the turned z axis (h,0,h), which gives (1 + 0.5h, 2, 2.5 + 0.5h).
  const float h = std::sqrt(0.5f);
  // All cases are looked at with the second shot at level 0.5, so a command found in one shot
  // counts half. A shift z200 means 2 units ahead, of which 1 is seen: z goes from 3 to 2.
  // Magnifications f100 and f300 are factors 2 and 4, mixed to 3; a shot without one counts as
  // factor 1, hence 1.5. The zoom is 0 when neither shot has a magnification.
  const struct {
    const char* text;
    Vector3 position;
    Matrix33 axes;
    float zoom;
  } cases[] = {
      {"[cam1] 2[cam1 z200]", Vector3(1, 2, 2), Matrix33(1.0f), 0},
      {"[cam1 p100,-100] 2[cam1]", Vector3(1.5f, 1.5f, 3), Matrix33(1.0f), 0},
      {"[cam1 f100] 2[cam1 f300]", Vector3(1, 2, 3), Matrix33(1.0f), 3},
      {"[cam1 f100] 2[cam1]", Vector3(1, 2, 3), Matrix33(1.0f), 1.5f},
      {"[cam1 r90] 2[cam1]", Vector3(1, 2, 3), blenderYaw(45), 0},
      {"[cam1] 2[cam1 t90]", Vector3(1, 2, 3), blenderRoll(45), 0},
      // The orbit centre lies halfway between the camera (the first shot has
      // no centre) and the point 1 ahead of it; a yaw of 45 degrees turns the
      // camera around it.
      {"[cam1] 2[cam1 @100 r90]", Vector3(1 + 0.5f * h, 2, 2.5f + 0.5f * h), blenderYaw(45), 0},
      // The point ahead is taken along the blended view (turned by 45
      // degrees), not along either shot's own.
      {"[cam0] 2[cam1 @100 r90]", Vector3(1.5f - 0.5f * h, 2, 3 - 0.5f * h), blenderYaw(90), 0},
      // Facing halfway between cam1's look point (its own position) and hero.
      {"[cam1] 2[cam1 *hero:0]", Vector3(1, 2, 3), blenderYaw(-90), 0},
  };
  for (const auto& c : cases) {
    BlenderTestOwner owner;
    // cam0 stands where cam1 stands but is turned by 90 degrees. The blended view is therefore at
    // 45 degrees, with the ahead point at (1-h, 2, 3-h) and the centre at (1-0.5h, 2, 3-0.5h).
    // Half of r90 turns the view on to 90 degrees, and the camera sits 0.5 from the centre along
    // x.
    owner.world.addCamera("cam0", blenderYaw(90), Vector3(1, 2, 3));
    owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 2, 3));
    // Hero stands 10 units from cam1 along x. The mixed look point is (6,2,3), still straight
    // along x, and a yaw of -90 degrees makes the negative z axis point there.
    owner.world.addObject("hero", Vector3(11, 2, 3));
    CameraBlender blender(owner);
    BlenderClock clock;
    ASSERT_TRUE(blender.pushShots(blenderShots(c.text), clock.step(0))) << c.text;
    Matrix34 pose;
    float zoom = -1.0f;
    LogCapture log;
    // The first shot has no duration of its own, so the transition starts at once and 1 s of its 2
    // s gives the level 0.5 checked below.
    EXPECT_TRUE(blender.update(pose, zoom, clock.step(1.0))) << c.text;
    EXPECT_TRUE(blenderErrors(log).empty()) << c.text;
    ASSERT_EQ(2u, blender.itemCount()) << c.text;
    EXPECT_FLOAT_EQ(0.5f, blender.item(1).envelope.value) << c.text;
    blenderExpectPose(blenderPose(c.axes, c.position), pose, c.text);
    EXPECT_NEAR(c.zoom, zoom, 1e-5f) << c.text;
  }
}

TEST(CameraBlenderTest, ATransitionWhoseCentreIsMissingFails) {
  BlenderTestOwner owner;
  owner.modePose = blenderPose(Matrix33(1.0f), Vector3(7, 7, 7));
  owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 2, 3));
  CameraBlender blender(owner);
  BlenderClock clock;
  // No object called ghost is added to the world, so the centre of the second shot cannot be found
  // while the transition is evaluated. Pushing still succeeds, because the lookup happens in
  // update.
  ASSERT_TRUE(blender.pushShots(blenderShots("[cam1] 2[cam1 @ghost]"), clock.step(0)));
  LogCapture log;
  Matrix34 pose;
  float zoom = 0.0f;
  EXPECT_FALSE(blender.update(pose, zoom, clock.step(1.0)));
  EXPECT_TRUE(log.has("Camera target: Can't find bone [bip01 head] in model [ghost]"));
  // The output stays where it was (the view at push time).
  blenderExpectNear(Vector3(7, 7, 7), pose.t, "kept");
  // The failure does not remove the shots; taking them off is left to the caller.
  EXPECT_EQ(2u, blender.itemCount());
}

// Unlike a failed transition, which still gives out the last view, this error returns before
// touching the pose or the zoom and before asking the rig. A caller has to check the result before
// using either.
TEST(CameraBlenderTest, AnEmptyStackIsAnError) {
  BlenderTestOwner owner;
  CameraBlender blender(owner);
  LogCapture log;
  Matrix34 pose = blenderPose(Matrix33(2.0f), Vector3(9, 9, 9));
  float zoom = 5.0f;
  EXPECT_FALSE(blender.update(pose, zoom, BlenderClock().step(0.1)));
  EXPECT_EQ(std::vector<std::string>{"INVALID CAMERA BLENDER STATE: STACK IS EMPTY AT UPDATE START"},
            blenderErrors(log));
  EXPECT_EQ(Vector3(9, 9, 9), pose.t);
  EXPECT_EQ(5.0f, zoom);
  EXPECT_EQ(0, owner.rigCalls);
}

TEST(CameraBlenderTest, PushingForcesThePlayerModeAndClearingReleasesIt) {
  BlenderTestOwner owner;
  owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 0, 0));
  CameraBlender blender(owner);
  BlenderClock clock;
  // An empty list is refused before anything changes: the player mode is not forced, so there is
  // nothing to release later.
  EXPECT_FALSE(blender.pushShots(CameraShotList(), clock.step(0)));
  EXPECT_EQ(0, owner.forced);
  EXPECT_EQ(0u, blender.itemCount());

  ASSERT_TRUE(blender.pushShots(blenderShots("[cam1][cam1]"), clock.step(0)));
  EXPECT_EQ(1, owner.forced);
  EXPECT_EQ(2u, blender.itemCount());
  // The two shots were covered by one forced mode, and clearing them both gives one release.
  EXPECT_TRUE(blender.clear(clock.step(0)));
  EXPECT_EQ(0u, blender.itemCount());
  EXPECT_EQ(1, owner.released);
}

// The blend of the first pushed shot decides what happens to the old stack. Without a blend, or
// with a dissolve, the old shots go. With a blend, the running shot is kept as a hold beneath the
// new ones. The blends of later shots in the list play no part, as "[cam2] 2[cam3]" shows.
TEST(CameraBlenderTest, TheFirstShotReplacesTheStackOrFadesFromAHold) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"[cam2]", {"cam2"}},
      {"b2[cam2]", {"cam2"}},  // a dissolve cuts
      {"[cam2] 2[cam3]", {"cam2", "cam3"}},
      {"2[cam2]", {"cam1", "cam2"}},  // the hold, then the new shot
      {"2[cam2] [cam3]", {"cam1", "cam2", "cam3"}},
  };
  for (const auto& c : cases) {
    BlenderTestOwner owner;
    owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 0, 0));
    owner.world.addCamera("cam2", Matrix33(1.0f), Vector3(4, 0, 10));
    owner.world.addCamera("cam3", Matrix33(1.0f), Vector3(9, 0, 0));
    CameraBlender blender(owner);
    BlenderClock clock;
    ASSERT_TRUE(blender.pushShots(blenderShots("[5 cam1]"), clock.step(0)));
    Matrix34 pose;
    float zoom = 0.0f;
    ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.5)));
    // The shot must have begun before the second push, since this is about replacing a shot that
    // is on screen.
    ASSERT_TRUE(blender.item(0).active);

    // The camera stands somewhere else now (an effect, a mirror pass).
    owner.pose = blenderPose(blenderYaw(30), Vector3(0, 0, 10));
    ASSERT_TRUE(blender.pushShots(blenderShots(c.text), clock.step(0))) << c.text;
    EXPECT_EQ(2, owner.forced) << c.text;
    // On the second push the stack is not empty, so the view comes from the camera's current pose
    // and the mode is not asked.
    EXPECT_EQ(1, owner.modePoseCalls) << c.text;  // only for the first push
    std::vector<std::string> names;
    for (size_t i = 0; i < blender.itemCount(); ++i) names.push_back(blender.item(i).shot.cameraName);
    EXPECT_EQ(c.names, names) << c.text;
    // Whichever way the old stack is treated, blending goes on from where the camera really
    // stands, not from cam1.
    blenderExpectPose(owner.pose, blender.currentPose(), c.text);
    if (names[0] != "cam1") continue;

    // The hold shows the camera's pose at the push, without an end.
    const CameraItem& hold = blender.item(0);
    EXPECT_FALSE(hold.shot.has(CameraShot::kTrack)) << c.text;
    EXPECT_EQ(1.0f, hold.envelope.value) << c.text;
    // A negative end time marks an envelope that does not finish by itself.
    EXPECT_LT(hold.envelope.end, 0.0) << c.text;
    blenderExpectPose(owner.pose,
                      blenderPose(quaternionToMatrix3(hold.view.orientation), hold.view.position),
                      c.text);
  }
}

TEST(CameraBlenderTest, AFirstShotWithABlendFadesFromTheHoldWhichStaysUntilCleared) {
  BlenderTestOwner owner;
  owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 0, 0));
  owner.world.addCamera("cam2", Matrix33(1.0f), Vector3(4, 0, 10));
  CameraBlender blender(owner);
  BlenderClock clock;
  Matrix34 pose;
  float zoom = 0.0f;
  ASSERT_TRUE(blender.pushShots(blenderShots("[5 cam1 f100 p50]"), clock.step(0)));
  ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.5)));
  // f100 is a factor of 1 + 100/100 = 2, and p50 moves the camera by 0.5 along its x axis, from 1
  // to 1.5. With no blend and an empty stack both show in full on the first frame.
  EXPECT_FLOAT_EQ(2.0f, zoom);
  blenderExpectNear(Vector3(1.5f, 0, 0), pose.t, "cam1 panned");
  // The camera stands somewhere else now (an effect, a mirror pass).
  owner.pose = blenderPose(blenderYaw(30), Vector3(0, 0, 10));
  ASSERT_TRUE(blender.pushShots(blenderShots("2[1 cam2]"), clock.step(0)));
  // The hold loses only its track flag: its other commands stay.
  const CameraItem& hold = blender.item(0);
  EXPECT_FALSE(hold.shot.has(CameraShot::kTrack));
  EXPECT_TRUE(hold.shot.has(CameraShot::kPan));
  EXPECT_TRUE(hold.shot.has(CameraShot::kFov));
  // The transition to cam2 over 2 s starts from the held shot's last
  // evaluation: cam1's pose with its pan of 0.5 along x and its
  // magnification, each mixed out by cam2's level x.
  const struct {
    double time;
    float x;
  } steps[] = {{0.5, 0.25f}, {1.5, 0.75f}, {2.0, 1.0f}, {2.5, 1.0f}};
  double last = 0.0;
  for (const auto& s : steps) {
    // The times in the table are unevenly spaced, so the delta is the difference from the last
    // row: 0.5, 1.0, 0.5 and 0.5 s.
    ASSERT_TRUE(blender.update(pose, zoom, clock.step(s.time - last))) << s.time;
    last = s.time;
    // At 0.5 s the level is 0.25 and x is 1.5 + 0.625 = 2.125, z is 2.5 and the zoom 1.75. At full
    // level cam2 stands alone at (4,0,10) with factor 1.
    blenderExpectPose(blenderPose(Matrix33(1.0f), Vector3(1.5f + 2.5f * s.x, 0, 10 * s.x)), pose,
                      "at " + std::to_string(s.time));
    EXPECT_NEAR(2.0f - s.x, zoom, 1e-5f) << s.time;
    // cam2 reaching full level does not push the hold off the stack, whereas an ordinary shot
    // beneath a finished transition is dropped.
    EXPECT_EQ(2u, blender.itemCount()) << s.time;
  }
  // cam2 ends with a cut after its second of hold. The hold has no end: it
  // stays at full level and shows the view at the push, with the held
  // shot's magnification, and the stack does not run empty.
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.5))) << frame;
    ASSERT_EQ(2u, blender.itemCount()) << frame;
    // The finished cam2 stays on the stack as an inactive item. Counting items therefore does not
    // tell how many shots are showing.
    EXPECT_FALSE(blender.item(1).active) << frame;
    EXPECT_FLOAT_EQ(1.0f, blender.item(0).envelope.value) << frame;
    blenderExpectPose(owner.pose, pose, "held after cam2, frame " + std::to_string(frame));
    EXPECT_FLOAT_EQ(2.0f, zoom) << frame;
  }
  // The release is tied to the stack running empty, which the endless hold prevents.
  EXPECT_EQ(0, owner.released);
  // Only clearing the stack gives the camera back to its mode.
  EXPECT_TRUE(blender.clear(clock.step(0)));
  EXPECT_EQ(0u, blender.itemCount());
  EXPECT_EQ(1, owner.released);
}

// The "!" makes a shot hand its view to the player's camera sources when it begins. It must happen
// once: repeated on each frame, it would overrule the player's own movement for as long as the
// shot lasts.
TEST(CameraBlenderTest, ASyncShotMovesThePlayersCameraOnce) {
  const struct {
    const char* text;
    size_t moves;
  } cases[] = {{"1[!cam1]", 1}, {"1[cam1]", 0}, {"[2 !.cam1]", 1}};
  for (const auto& c : cases) {
    BlenderTestOwner owner;
    const Matrix34 shotView = blenderPose(blenderYaw(60), Vector3(3, 1, 2));
    owner.world.addCamera("cam1", shotView.axes, shotView.t);
    CameraBlender blender(owner);
    BlenderClock clock;
    ASSERT_TRUE(blender.pushShots(blenderShots(c.text), clock.step(0)));
    Matrix34 pose;
    float zoom = 0.0f;
    // Three steps make 0.75 s, less than the blend of 1 s. The view expected below is thus the
    // full shot while its fade is still running, which holds because the blend's starting point
    // was moved as well.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.25))) << c.text;
    ASSERT_EQ(c.moves, owner.moved.size()) << c.text;
    // The shot without "!" is still mixed with the mode pose at this time, so the pose checks
    // below do not apply to it.
    if (!c.moves) continue;
    blenderExpectPose(shotView, owner.moved[0], c.text);
    // The stack blends from there: the shot shows at once.
    blenderExpectPose(shotView, blender.currentPose(), c.text);
    blenderExpectPose(shotView, pose, c.text);
  }
}

TEST(CameraBlenderTest, AHeadShotFollowsThePlayersRig) {
  BlenderTestOwner owner;
  CameraBlender blender(owner);
  BlenderClock clock;
  ASSERT_TRUE(blender.pushShots(blenderShots("[5 head z100]"), clock.step(0)));
  Matrix34 pose;
  float zoom = 0.0f;
  // The rig moves between the updates, so a shot that took its pose just once, at the start, would
  // fail on the second round.
  for (float x : {1.0f, 2.0f, 3.0f}) {
    owner.rigPose = blenderPose(Matrix33(1.0f), Vector3(x, 0, 0));
    ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.5)));
    // z100 shifts the view by 1 along its negative z axis. headPose, checked next, stays the rig's
    // own pose without the shift.
    blenderExpectNear(Vector3(x, 0, -1), pose.t, "head");
    blenderExpectPose(owner.rigPose, blender.headPose(), "rig");
  }
}

// ---------------------------------------------------------------------------
// The screenshot dissolve.

TEST(CameraBlenderTest, ADissolveCutsAndFadesAScreenshotOut) {
  BlenderTestOwner owner;
  BlenderTestItems items;
  owner.items = &items;
  owner.world.addCamera("cam1", blenderYaw(90), Vector3(8, 0, 4));
  CameraBlender blender(owner);
  BlenderClock clock;
  ASSERT_TRUE(blender.pushShots(blenderShots("b1[5 cam1]"), clock.step(0)));
  Matrix34 pose;
  float zoom = 0.0f;
  // The push takes no picture; that waits for the update in which the shot begins, when the last
  // frame is still the one before the cut.
  EXPECT_EQ(0, owner.captures);
  ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.25)));
  blenderExpectPose(blenderPose(blenderYaw(90), Vector3(8, 0, 4)), pose, "cut");
  // The screenshot is the frame before the cut, taken once as it starts.
  EXPECT_EQ(1, owner.captures);
  ASSERT_EQ(std::vector<std::string>{"camera_blend"}, items.created);
  // The pointer is valid until the blender deletes the item, so the colours are compared before
  // the update that removes it.
  BlenderTestItem* shown = items.findItem("camera_blend");
  ASSERT_NE(nullptr, shown);
  const RenderSettings& settings = renderSettings();
  const std::array<float, 4> rect{0, 0, float(settings.sfVirtualWidth),
                                  float(settings.sfVirtualHeight)};
  EXPECT_EQ(rect, shown->rect);
  EXPECT_EQ(0xf3u, shown->sourceFlags);
  EXPECT_EQ("procScreenShot", shown->image);
  EXPECT_STREQ("camera_blend", blender.item(0).dissolveItemName);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.25)));
  // One entry for each of the four updates. The dissolve starts counting in the update that begins
  // it, so the first entry is at full alpha although 0.25 s had passed on the clock. Alpha then
  // falls by 0.25 per step, and red, green and blue are half of it.
  const std::vector<std::array<float, 4>> colours = {
      {0.5f, 0.5f, 0.5f, 1.0f},
      {0.375f, 0.375f, 0.375f, 0.75f},
      {0.25f, 0.25f, 0.25f, 0.5f},
      {0.125f, 0.125f, 0.125f, 0.25f},
  };
  // A fatal check, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(colours.size(), shown->colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(colours[i][size_t(k)], shown->colours[i][size_t(k)], 1e-6f) << i;
  }
  EXPECT_EQ(1, owner.captures);
  // A second after it began the screenshot is gone; the shot holds on.
  ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.25)));
  EXPECT_EQ(nullptr, items.findItem("camera_blend"));
  EXPECT_EQ(std::vector<std::string>{"camera_blend"}, items.deleted);
  EXPECT_STREQ("", blender.item(0).dissolveItemName);
  EXPECT_EQ(1u, blender.itemCount());
  blenderExpectPose(blenderPose(blenderYaw(90), Vector3(8, 0, 4)), pose, "after");
}

TEST(CameraBlenderTest, ClearingOrCuttingAwayRemovesTheScreenshot) {
  // An empty text stands for clearing the stack, the other for replacing the shot by a cut. Both
  // happen 0.25 s after the push, long before the dissolve of 4 s would remove the item itself.
  const char* const texts[] = {"", "[cam1]"};
  for (const char* next : texts) {
    BlenderTestOwner owner;
    BlenderTestItems items;
    owner.items = &items;
    owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(8, 0, 4));
    CameraBlender blender(owner);
    BlenderClock clock;
    ASSERT_TRUE(blender.pushShots(blenderShots("b4[5 cam1]"), clock.step(0)));
    Matrix34 pose;
    float zoom = 0.0f;
    ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.25)));
    ASSERT_NE(nullptr, items.findItem("camera_blend"));
    if (next[0]) {
      ASSERT_TRUE(blender.pushShots(blenderShots(next), clock.step(0)));
    } else {
      blender.clear(clock.step(0));
    }
    EXPECT_EQ(nullptr, items.findItem("camera_blend")) << next;
  }
}

// Without an item registry there is nothing to draw the screenshot on, but the shot must still cut
// and the dissolve must still run down. It begins in the first update, and 0.5 s later, in the
// third, its envelope has stopped. The shot's own second is not over, so item 0 is still there to
// ask.
TEST(CameraBlenderTest, ADissolveWithoutAnInterfaceStillPlays) {
  BlenderTestOwner owner;
  owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(8, 0, 4));
  CameraBlender blender(owner);
  BlenderClock clock;
  ASSERT_TRUE(blender.pushShots(blenderShots("b0.5[1 cam1]"), clock.step(0)));
  Matrix34 pose;
  float zoom = 0.0f;
  LogCapture log;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.25)));
  EXPECT_TRUE(blenderErrors(log).empty());
  EXPECT_FALSE(blender.item(0).dissolveEnvelope.running);
}

// ---------------------------------------------------------------------------
// The saved record.

class BlenderBytes {
 public:
  BlenderBytes& u8(uint8_t v) { return raw(&v, 1); }
  // Numbers are appended in the machine's own byte order. The methods return the builder itself,
  // so a record can be written as one chain in the order of its fields.
  BlenderBytes& i32(int32_t v) { return raw(&v, 4); }
  BlenderBytes& f32(float v) { return raw(&v, 4); }
  BlenderBytes& f64(double v) { return raw(&v, 8); }
  BlenderBytes& name(const char* text) {
    // The field is always 128 bytes, filled up with zeros. The text must not be longer than that,
    // or the field would grow and shift all that follows.
    std::string field(128, '\0');
    field.replace(0, std::strlen(text), text);
    bytes += field;
    return *this;
  }
  // Axis rows X, Y, Z, then the position.
  BlenderBytes& pose(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t) {
    for (const Vector3& v : {x, y, z, t}) f32(v.x).f32(v.y).f32(v.z);
    return *this;
  }
  BlenderBytes& raw(const void* p, size_t n) {
    bytes.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string bytes;
};

// The envelope's 96-byte memory image, each field placed at its offset.
std::string blenderImage(float level, bool running, double inRate, float inShape, float inFrom,
                         float inTo, double outRate, double start, double end, double time,
                         float low, float high, float power) {
  // The doubles lie on multiples of 8, which leaves gaps at bytes 5 to 7, 28 to 31, 52 to 55 and
  // 92 to 95. They stay zero here, and the writer has to produce the same zeros to match.
  std::string image(96, '\0');
  // The number of bytes copied follows from the argument's type, so a caller must pass exactly the
  // stored type: an int literal where a float belongs would write the wrong bits, and a wider type
  // would run into the next field.
  auto put = [&image](size_t at, const auto& v) { std::memcpy(&image[at], &v, sizeof v); };
  put(0, level);
  put(4, uint8_t(running ? 1 : 0));
  put(8, inRate);
  put(16, inShape);
  put(20, inFrom);
  put(24, inTo);
  put(32, outRate);
  put(40, 1.0f);  // fade-out shape
  put(44, 0.0f);  // fade-out levels, stored inverted
  put(48, 1.0f);
  put(56, start);
  put(64, end);
  put(72, time);
  put(80, low);
  put(84, high);
  put(88, power);
  return image;
}

TEST(CameraBlenderTest, TheDissolveEnvelopeIsSavedAsItsMemoryImage) {
  const std::string golden =
      blenderImage(0.75f, true, 2.0, 0.5f, 0.0f, 1.0f, 0.25, 0.0, 0.0, 1.25, 0.0f, 1.0f, 2.0f);
  ASSERT_EQ(96u, golden.size());
  BlenderHeader envelope;
  MemoryStream in(golden.data(), int32_t(golden.size()));
  ASSERT_EQ(96, readBlenderImage(in, envelope));
  EXPECT_EQ(0.75f, envelope.value);
  EXPECT_TRUE(envelope.running);
  EXPECT_EQ(2.0, envelope.fadeIn.rate);
  EXPECT_EQ(0.5f, envelope.fadeIn.shape);
  EXPECT_EQ(0.25, envelope.fadeOut.rate);
  EXPECT_EQ(1.25, envelope.time);
  EXPECT_EQ(2.0f, envelope.coefficient);
  MemoryStream out;
  ASSERT_EQ(96, writeBlenderImage(out, envelope));
  EXPECT_EQ(hexOf(golden), hexOf(streamBytes(out)));

  // Spare bytes are not read; a record cut short leaves the envelope as it was.
  std::string spare = golden;
  // These three bytes lie in the gaps between fields, so garbage there must change nothing that is
  // read.
  spare[5] = spare[6] = spare[93] = char(0x5a);
  MemoryStream spareIn(spare.data(), int32_t(spare.size()));
  BlenderHeader fromSpare;
  ASSERT_EQ(96, readBlenderImage(spareIn, fromSpare));
  EXPECT_EQ(1.25, fromSpare.time);
  // One byte short of the full image. Filling the envelope field by field while reading would show
  // up here as a changed time or running flag.
  MemoryStream cut(golden.data(), 95);
  BlenderHeader untouched;
  EXPECT_LT(readBlenderImage(cut, untouched), 0);
  EXPECT_EQ(0.0, untouched.time);
  EXPECT_FALSE(untouched.running);
}

// What varies between the records of the read tests.
struct BlenderRecordFields {
  int32_t count = 1;
  uint8_t active = 1;
  bool envelopeRunning = true;
  double envelopeEnd = 5.0;
  // Must be at most 128 characters. Exactly 128 leaves no room for the closing zero, which is what
  // the faulty-name case uses.
  std::string dissolveName = "camera_blend";
};

// A blender record of one item, from the field tables: current and output
// pose, count, then the item: active, dissolve image and name, reserved,
// the 724-byte shot, the envelope's 81-byte stream form, orientation,
// position, target flag and the four poses.
std::string blenderRecord(const BlenderRecordFields& f = BlenderRecordFields()) {
  // Two poses of 48 bytes and the count make a head of 100 bytes. The item takes 1 + 96 + 128 + 4
  // + 724 + 81 + 16 + 12 + 1 + 4 * 48 = 1255 bytes, so the whole record is 1355 bytes long.
  BlenderBytes b;
  b.pose(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3));  // current
  b.pose(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(4, 5, 6));  // output
  b.i32(f.count);
  b.u8(f.active);
  b.raw(blenderImage(0.5f, true, -1.0, 1.0f, 0.0f, 1.0f, 1.0, 0.0, 0.0, 0.5, 0.0f, 1.0f, 1.0f)
            .data(),
        96);
  std::string name(128, '\0');
  name.replace(0, f.dissolveName.size(), f.dissolveName);
  b.raw(name.data(), 128);
  // Any value but zero will do: it shows that the field is carried through reading and writing
  // instead of being cleared.
  b.i32(77);  // reserved
  // The shot "b1[3 cam1 f50]".
  b.i32(2 | 256 | 512).name("cam1").f32(3).i32(0);
  for (int i = 0; i < 6; ++i) b.f32(0);
  b.f32(1).f32(1).i32(1);
  b.name("").name("").f32(0).name("").name("").f32(0);
  b.f32(0).f32(0).f32(0).f32(0).f32(0.5f).f32(0).f32(0);
  // The envelope: fade-in and fade-out (rate, shape, from, to), level,
  // running, start, end, time, low, high, power.
  b.f64(-1).f32(1).f32(0).f32(1);
  b.f64(-1).f32(1).f32(0).f32(1);
  b.f32(1).u8(f.envelopeRunning ? 1 : 0).f64(0).f64(f.envelopeEnd).f64(1.5).f32(0).f32(1).f32(1);
  // A unit quaternion in the order x, y, z, w: a turn of 60 degrees about y, with 0.25 + 0.75 = 1
  // as the sum of squares.
  b.f32(0).f32(0.5f).f32(0).f32(0.8660254f);  // orientation
  b.f32(7).f32(8).f32(9);                     // position
  b.u8(0);                                    // target flag
  for (int i = 0; i < 4; ++i) {
    const float k = float(i);
    // Each pose gets its own position, so a mix-up in their order is noticed. The fourth, with k =
    // 3, has (3,4,5), which the layout test expects in lookPose.
    b.pose(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(k, k + 1, k + 2));
  }
  return b.bytes;
}

TEST(CameraBlenderTest, TheRecordHasTheFixedLayout) {
  const std::string golden = blenderRecord();
  ASSERT_EQ(48u + 48u + 4u + 1255u, golden.size());
  BlenderTestOwner owner;
  CameraBlender blender(owner);
  MemoryStream in(golden.data(), int32_t(golden.size()));
  ASSERT_EQ(int32_t(golden.size()), blender.read(in));
  ASSERT_EQ(1u, blender.itemCount());
  EXPECT_EQ(Vector3(1, 2, 3), blender.currentPose().t);
  // The record holds no separate head pose; after loading it equals the stored current pose until
  // an update asks the rig again.
  EXPECT_EQ(Vector3(1, 2, 3), blender.headPose().t);
  EXPECT_EQ(Vector3(4, 5, 6), blender.outputPose().t);
  const CameraItem& item = blender.item(0);
  EXPECT_TRUE(item.active);
  EXPECT_STREQ("camera_blend", item.dissolveItemName);
  EXPECT_EQ(0.5, item.dissolveEnvelope.time);
  EXPECT_EQ(77, item.reserved);
  EXPECT_STREQ("cam1", item.shot.cameraName);
  EXPECT_EQ(3.0f, item.shot.delay);
  EXPECT_EQ(5.0, item.envelope.end);
  EXPECT_EQ(1.5, item.envelope.time);
  EXPECT_EQ(0.5f, item.view.orientation.y);
  EXPECT_EQ(Vector3(7, 8, 9), item.view.position);
  EXPECT_EQ(Vector3(3, 4, 5), item.view.lookPose.t);
  // Not stored: the magnification comes from the shot.
  EXPECT_FLOAT_EQ(1.5f, item.view.fovFactor);

  MemoryStream out;
  ASSERT_EQ(int32_t(golden.size()), blender.write(out));
  // Comparing the written bytes with the hand-made ones also covers fields that are not checked
  // one by one above.
  EXPECT_EQ(hexOf(golden), hexOf(streamBytes(out)));
}

TEST(CameraBlenderTest, AStackRoundTripsThroughItsRecord) {
  BlenderTestOwner owner;
  BlenderTestItems items;
  owner.items = &items;
  owner.world.addCamera("cam1", blenderYaw(40), Vector3(1, 0, 0));
  owner.world.addCamera("cam2", blenderYaw(-40), Vector3(3, 0, 0));
  CameraBlender blender(owner);
  BlenderClock clock;
  ASSERT_TRUE(blender.pushShots(blenderShots("b1[2 cam1 f20] 1:2[cam2 r10,5 p3]"), clock.step(0)));
  Matrix34 pose;
  float zoom = 0.0f;
  // Ten steps of 0.25 s bring the clock to 2.5 s, while both shots are still on the stack, so the
  // record is taken from shots in play and not from freshly pushed ones.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(blender.update(pose, zoom, clock.step(0.25)));
  ASSERT_EQ(2u, blender.itemCount());
  MemoryStream saved;
  const int32_t n = blender.write(saved);
  ASSERT_EQ(48 + 48 + 4 + 2 * CameraItem::kRecordSize, n);

  // This owner knows no waypoints and has no interface. Reading must get by without either, since
  // the views are in the record.
  BlenderTestOwner otherOwner;
  CameraBlender other(otherOwner);
  saved.seekTo(0);
  ASSERT_EQ(n, other.read(saved));
  MemoryStream again;
  ASSERT_EQ(n, other.write(again));
  EXPECT_EQ(streamBytes(saved), streamBytes(again));
  // Loading restores the stack without forcing the player mode, in contrast to pushing shots.
  EXPECT_EQ(0, otherOwner.forced);
}

TEST(CameraBlenderTest, FaultyRecordsAreRefusedWhole) {
  const std::string golden = blenderRecord();
  auto withCount = [&golden](int32_t count) {
    std::string bytes = golden;
    // The count follows the two poses of 48 bytes, so it lies at offset 96.
    std::memcpy(&bytes[96], &count, 4);
    return bytes;
  };
  BlenderRecordFields longName;
  longName.dissolveName = std::string(128, 'x');
  // The head takes 100 bytes, which leaves 1255 for items: enough for one, not for two. The huge
  // count times the item size does not fit in 32 bits, so the check must not be fooled by an
  // overflow. The last case is a single byte short.
  const struct {
    std::string bytes;
    const char* message;  // a part of the error logged
  } cases[] = {
      {withCount(-1), "negative item count -1"},
      {withCount(2), "2 items do not fit in the 1255 bytes left"},
      {withCount(0x7fffffff), "do not fit"},
      {blenderRecord(longName), "dissolve item name does not end within 128 bytes"},
      {golden.substr(0, 100), "1 items do not fit in the 0 bytes left"},
      {golden.substr(0, 1354), "do not fit"},
  };
  for (const auto& c : cases) {
    BlenderTestOwner owner;
    owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 0, 0));
    CameraBlender blender(owner);
    // A shot is on the stack before the read, so the empty stack afterwards shows that a refused
    // record also removes what was there.
    ASSERT_TRUE(blender.pushShots(blenderShots("[cam1]"), BlenderClock().step(0)));
    const Matrix34 before = blender.currentPose();
    LogCapture log;
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_LT(blender.read(in), 0) << c.message;
    EXPECT_TRUE(log.contains(c.message)) << c.message;
    // Nothing half read: the stack is empty and the poses are as before.
    EXPECT_EQ(0u, blender.itemCount()) << c.message;
    EXPECT_EQ(before.t, blender.currentPose().t) << c.message;
    Matrix34 pose;
    float zoom = 0.0f;
    EXPECT_FALSE(blender.update(pose, zoom, BlenderClock().step(0.1))) << c.message;
  }
  // Cut at every length: refused, and nothing left behind.
  for (size_t cut = 0; cut < golden.size(); ++cut) {
    BlenderTestOwner owner;
    CameraBlender blender(owner);
    LogCapture log;
    MemoryStream in(golden.data(), int32_t(cut));
    EXPECT_LT(blender.read(in), 0) << cut;
    EXPECT_EQ(0u, blender.itemCount()) << cut;
  }
}

// Both records have a sound layout, so read accepts them. The contradiction between the active
// flag and the envelope comes to light in the first update, which must fail with a message naming
// the shot.
TEST(CameraBlenderTest, LoadedStatesThatCannotGoOnAreReported) {
  BlenderRecordFields stopped;  // active, yet its envelope does not run
  stopped.envelopeRunning = false;
  BlenderRecordFields ended;  // running past its end, yet never active
  ended.active = 0;
  // The stored envelope time is 1.5, so an end at 0.5 is already past when the record is loaded.
  ended.envelopeEnd = 0.5;
  const struct {
    BlenderRecordFields fields;
    const char* error;
  } cases[] = {
      {stopped, "Camera [cam1] must be stopped when stack blender disabled"},
      {ended, "Camera item [cam1] already stopped. Can't stop twice"},
  };
  for (const auto& c : cases) {
    BlenderTestOwner owner;
    owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 0, 0));
    CameraBlender blender(owner);
    const std::string bytes = blenderRecord(c.fields);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    ASSERT_GT(blender.read(in), 0) << c.error;
    LogCapture log;
    Matrix34 pose;
    float zoom = 0.0f;
    EXPECT_FALSE(blender.update(pose, zoom, BlenderClock().step(0.25))) << c.error;
    EXPECT_TRUE(log.has(c.error)) << c.error;
  }
}

TEST(CameraBlenderTest, MutatedRecordsReadAndPlaySafely) {
  const std::string seed = blenderRecord();
  // The seed is fixed, so a failing round can be run again with the same bytes.
  StreamMutator mutator(11032);
  int accepted = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string data = mutator.mutate(seed, 96);
    if (i % 4 == 0) {  // single flips of the valid record as well
      // Heavily changed records are mostly caught by the reader. Overwriting one byte of the valid
      // record keeps its length and usually its count, which gets more rounds through to the
      // playing part.
      data = seed;
      data[mutator.next(uint32_t(data.size()))] = char(mutator.next(256));
    }
    BlenderTestOwner owner;
    BlenderTestItems items;
    owner.items = &items;
    owner.world.addCamera("cam1", Matrix33(1.0f), Vector3(1, 0, 0));
    CameraBlender blender(owner);
    LogCapture log;
    MemoryStream in(data.data(), int32_t(data.size()));
    const int32_t n = blender.read(in);
    if (n < 0) {
      EXPECT_EQ(0u, blender.itemCount());
      // A refused record has nothing to write or play; the empty stack is all that is asked of it.
      continue;
    }
    ++accepted;
    // The number of bytes read must agree with the count: 100 for the head and one fixed size per
    // item. Bytes after the last item are not counted.
    EXPECT_EQ(100 + int32_t(blender.itemCount()) * CameraItem::kRecordSize, n);
    for (size_t k = 0; k < blender.itemCount(); ++k) {
      // Each accepted name must end inside its 128-byte field, or handing it to the item registry
      // would read past it.
      EXPECT_LT(std::strlen(blender.item(k).dissolveItemName), 128u);
    }
    MemoryStream out;
    EXPECT_EQ(n, blender.write(out));
    Matrix34 pose;
    float zoom = 0.0f;
    BlenderClock clock;
    for (int step = 0; step < 4 && blender.itemCount() > 0; ++step) {
      // The result is ignored on purpose, since a changed record may well describe a state that
      // update refuses. The loop stops when the stack empties, because a further update would
      // merely report that.
      blender.update(pose, zoom, clock.step(0.5));
    }
    MemoryStream after;
    // Whatever the updates did, finished or failed, the stack must still be one that can be saved
    // in full.
    EXPECT_EQ(100 + int32_t(blender.itemCount()) * CameraItem::kRecordSize, blender.write(after));
  }
  // Without this the test would pass even if each record were refused and nothing were ever
  // played.
  EXPECT_GT(accepted, 0);
}

}  // namespace

// Poses: the factory, names, the point array, camera kinds, groups, the
// volume and segment distances, and how the object kinds hand their work to
// the world.
#include "geometry/zelk_pose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/pose_world.h"
#include "tests/files/database_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Notes every call the poses make of the world as "operation kind name".
class RecordingWorld : public PoseWorld {
 public:
  // Every override that returns bool hands back the value of note, so a single switch, answer,
  // decides whether all of this world's operations succeed. The void overrides drop that value.
  bool push(ZelkPose_Trigger& p) override { return note("push trigger", p); }
  bool create(ZelkPose_Trigger& p, uint32_t f) override { return note("create trigger", p, f); }
  void release(ZelkPose_Trigger& p) override { note("release trigger", p); }

  bool push(ZelkPose_Model& p) override { return note("push model", p); }
  bool create(ZelkPose_Model& p, uint32_t f) override { return note("create model", p, f); }
  void release(ZelkPose_Model& p) override { note("release model", p); }
  bool refresh(ZelkPose_Model& p) override { return note("refresh model", p); }
  // The flag shows up in the record as a plus sign: apply(true) reads "apply+ model m" and
  // apply(false) "apply model m", so the expected lists below can tell the two apart.
  void apply(ZelkPose_Model& p, bool a) override { note(a ? "apply+ model" : "apply model", p); }
  void clearObjectMark(ZelkPose_Model& p) override { note("clear model", p); }

  bool push(ZelkPose_Particle& p) override { return note("push particle", p); }
  bool create(ZelkPose_Particle& p, uint32_t f) override { return note("create particle", p, f); }
  void release(ZelkPose_Particle& p) override { note("release particle", p); }
  bool refresh(ZelkPose_Particle& p) override { return note("refresh particle", p); }
  void apply(ZelkPose_Particle& p, bool a) override {
    note(a ? "apply+ particle" : "apply particle", p);
  }
  void clearObjectMark(ZelkPose_Particle& p) override { note("clear particle", p); }

  bool push(ZelkPose_Light& p) override { return note("push light", p); }
  bool create(ZelkPose_Light& p, uint32_t f) override { return note("create light", p, f); }
  void release(ZelkPose_Light& p) override { note("release light", p); }
  bool refresh(ZelkPose_Light& p) override { return note("refresh light", p); }
  void apply(ZelkPose_Light& p, bool a) override { note(a ? "apply+ light" : "apply light", p); }

  // Kept in call order and never emptied by the world itself, so a test clears it between phases
  // when it wants to compare only the later calls.
  std::vector<std::string> calls;
  bool answer = true;

 private:
  // Builds the text from the operation, the pose's name and, if they are nonzero, the flags in
  // decimal. create(2) on "t" gives "create trigger t 2", while create(0) leaves no number at the
  // end. The call is recorded even when answer is false, so a refused operation still counts as
  // one that reached the world.
  bool note(const char* what, const ZelkPose& pose, uint32_t flags = 0) {
    std::string call = std::string(what) + " " + pose.name();
    if (flags) call += " " + std::to_string(flags);
    calls.push_back(call);
    return answer;
  }
};

// Installs the recording world for the length of one test. Poses made in a test body are destroyed
// before the fixture, so a release sent by their destructors still finds the world. The pointer
// goes back to null before the world member itself is destroyed, which leaves no dangling pointer
// for the next test.
class PoseWithWorld : public ::testing::Test {
 protected:
  PoseWithWorld() { setPoseWorld(&world); }
  ~PoseWithWorld() override { setPoseWorld(nullptr); }

  // The name is set because the recorded calls identify a pose by it; the caller owns the result.
  template <typename T>
  std::unique_ptr<T> make(const char* name) {
    auto pose = std::make_unique<T>();
    pose->setName(name);
    return pose;
  }

  RecordingWorld world;
  LogCapture log;
};

using PoseCharacters = DatabaseTest;

// Compares the three axis rows and the translation exactly, with no tolerance. That suits these
// tests, which check values that were copied or set and not computed.
bool sameMatrix(const Matrix34& a, const Matrix34& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.axes.row[i] != b.axes.row[i]) return false;
  }
  return a.t == b.t;
}

}  // namespace

TEST(PoseTypes, NamesAndFactory) {
  const char* names[] = {"Point", "Trigger", "Model", "Camera", "Particle", "Light", "Volume"};
  for (int32_t type = 0; type < 7; ++type) {
    SCOPED_TRACE(type);
    EXPECT_STREQ(names[type], poseTypeName(type));
    // The factory returns a raw pointer that the caller must delete, hence the unique_ptr. The
    // codes 0 to 6 are the ones it can build, in the order of the names above.
    std::unique_ptr<ZelkPose> pose(createPose(type));
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(type, pose->poseType());
    EXPECT_STREQ("", pose->name());
  }
  EXPECT_STREQ("((ANY))", poseTypeName(PoseType_ANY));
  EXPECT_EQ(nullptr, poseTypeName(8));
  EXPECT_EQ(nullptr, poseTypeName(-1));
}

TEST(PoseTypes, InvalidCodesAreLoggedAndGiveNoPose) {
  LogCapture log;
  // The refused code is logged as eight hex digits of its unsigned 32-bit value, which is why -1
  // appears as 0xFFFFFFFF.
  for (int32_t code : {7, 8, -1}) {
    EXPECT_EQ(nullptr, createPose(code));
  }
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "Can't create ZelkPose: invalid type requested: 0x00000007",
                             "Can't create ZelkPose: invalid type requested: 0x00000008",
                             "Can't create ZelkPose: invalid type requested: 0xFFFFFFFF"}));
}

TEST(PoseTypes, NewPosesHaveTheirKindsValues) {
  ZelkPose_Trigger trigger;
  EXPECT_EQ(Vector3(0.5f, 0.35f, 0.5f), trigger.size);
  EXPECT_FALSE(trigger.hasObject());

  ZelkPose_Model model;
  EXPECT_EQ(Vector3(1.0f, 1.0f, 1.0f), model.size);
  // The current transform starts as an all-zero matrix, not as identity. settleCurrentTransform
  // depends on this to tell a transform that was never set from one the model already has.
  EXPECT_TRUE(sameMatrix(Matrix34(0.0f), model.currentTransform));
  EXPECT_EQ(0, model.textureSet);
  EXPECT_EQ(0, model.trajectory.count());
  EXPECT_FALSE(model.hasTrajectory());

  ZelkPose_Camera camera;
  EXPECT_FALSE(camera.hasSecondPose());
  EXPECT_EQ(1.0f, camera.minRange);
  EXPECT_EQ(100.0f, camera.maxRange);
  for (const auto& record : camera.limits) {
    for (float v : record) EXPECT_EQ(0.0f, v);
  }
  // One nonzero axis element is enough to make the second pose count as present; nothing else in
  // it has to be set.
  camera.secondPose.axes.row[0].z = 0.5f;
  EXPECT_TRUE(camera.hasSecondPose());

  EXPECT_EQ(Vector3(1.0f, 1.0f, 1.0f), ZelkPose_Particle().size);
  EXPECT_EQ(Vector3(1.0f, 1.0f, 1.0f), ZelkPose_Light().size);
  ZelkPose_Volume volume;
  Vector3 size;
  // A volume is described by its outline, so both size calls report false instead of giving or
  // taking a value.
  EXPECT_FALSE(volume.getSize(size));
  EXPECT_FALSE(volume.setSize(size));
  EXPECT_FALSE(volume.hasObject());
}

TEST(PoseNames, KeepAtMost127Characters) {
  ZelkPose_Point point;
  // The limit leaves the first 127 characters of the 200. A longer name is cut without an error,
  // and null below is taken as the empty name.
  point.setName(std::string(200, 'w').c_str());
  EXPECT_EQ(std::string(127, 'w'), point.name());
  point.setName("short");
  EXPECT_STREQ("short", point.name());
  point.setName(nullptr);
  EXPECT_STREQ("", point.name());

  ZelkPose_Model model;
  EXPECT_TRUE(model.setAnimation(std::string(300, 'a').c_str(), false));
  EXPECT_EQ(std::string(127, 'a'), model.getAnimation());
  // A copy of the field onto itself keeps it.
  copyPoseText(model.animation, model.animation + 1);
  // The source starts one character into the destination buffer, so the two ranges overlap. The
  // 127 letters move down by one place and 126 remain, which holds only if the copy tolerates
  // overlap.
  EXPECT_EQ(std::string(126, 'a'), model.animation);

  // A matrix built from one number carries it on the diagonal of its axes, so row 1 has 2 in y.
  ZelkPose_Point named("aim", Matrix34(2.0f));
  EXPECT_STREQ("aim", named.name());
  EXPECT_EQ(2.0f, named.transform.axes.row[1].y);
}

TEST(PoseCamera, KindFromTheEndOfTheName) {
  struct Case {
    const char* name;
    int32_t kind;
  } cases[] = {{"gate.fixed", 1}, {"gate.FIXED", 0}, {"gate", 0},     {"x.flyer", 4},
               {"a.line", 2},     {"b.pair", 3},     {".fixed.x", 0}, {"fixed", 0}};
  // The suffix must include its dot, match in case and stand at the very end: "gate.FIXED",
  // ".fixed.x" and "fixed" all fall back to kind 0.
  for (const Case& c : cases) {
    ZelkPose_Camera camera;
    camera.setName(c.name);
    EXPECT_EQ(c.kind, camera.cameraKind()) << c.name;
  }
}

TEST(PoseModel, GroupsShareTheNameUpToTheFirstHash) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"guard#1", "guard#2", true},  {"guard#2", "guard#1", true},
               {"guard1", "guard#1", false},  {"guard#1", "guard1", false},
               {"guard#1", "guards#1", false}, {"g#1#2", "g#9", true}};
  // The part before the first hash must match as a whole. "g#1#2" and "g#9" both reduce to "g",
  // while "guards" and "guard" differ although one begins with the other. A name without a hash,
  // such as "guard1", is not shortened to fit. Pairs are tried in both orders because the
  // comparison must be symmetric.
  for (const Case& c : cases) {
    ZelkPose_Model a, b;
    a.setName(c.a);
    b.setName(c.b);
    EXPECT_EQ(c.same, a.sameGroup(b)) << c.a << " " << c.b;
  }
  // The names alone would match here, so the kind is what prevents the group, whichever of the two
  // poses is asked.
  ZelkPose_Model guard;
  guard.setName("guard#1");
  ZelkPose_Point point;
  point.setName("guard#2");
  EXPECT_FALSE(guard.sameGroup(point));
  EXPECT_FALSE(point.sameGroup(guard));
}

TEST(PoseVolume, DistanceToTheFan) {
  // The apex at the origin and a square around it: four fan triangles.
  ZelkPose_Volume volume;
  volume.transform = Matrix34(1.0f);
  ASSERT_TRUE(volume.outline.resize(4));
  // The order of the points matters: each triangle joins the apex to two neighbouring points, and
  // the last one runs from point 3 back to point 0. The points are listed around the square so
  // that the triangles cover it without overlapping.
  volume.outline[0] = Vector3(1, 0, -1);
  volume.outline[1] = Vector3(1, 0, 1);
  volume.outline[2] = Vector3(-1, 0, 1);
  volume.outline[3] = Vector3(-1, 0, -1);

  ZelkPose_Volume raised;
  raised.transform = Matrix34(1.0f);
  raised.outline.assign(volume.outline);
  // Only the outline is lifted; the apex stays at height 0. The vertices of one triangle then give
  // different offsets, which shows which of them were counted.
  for (int32_t i = 0; i < 4; ++i) raised.outline[i].y = 1.4f;

  struct Case {
    const char* what;
    const ZelkPose_Volume* volume;
    Vector3 point;
    float expected;
  } cases[] = {
      {"inside, all vertices level", &volume, {0.5f, 0.25f, 0.1f}, 0.25f},
      {"inside the last triangle (wraps)", &volume, {0.1f, 0.25f, -0.5f}, 0.25f},
      {"smallest counted offset", &raised, {0.5f, 1.5f, 0.1f}, 0.1f},
      {"uncounted vertices ignored", &raised, {0.5f, 0.25f, 0.1f}, 0.25f},
      {"on the edge between two triangles", &volume, {0.5f, 0.25f, 0.5f}, -1.0f},
      {"on the outline", &volume, {1.0f, 0.25f, 0.0f}, -1.0f},
      {"outside the outline", &volume, {3.0f, 0.25f, 0.0f}, -1.0f},
      {"too high above every vertex", &volume, {0.5f, 1.5f, 0.1f}, -1.0f},
      {"too low below every vertex", &volume, {0.5f, -0.5f, 0.1f}, -1.0f},
  };
  // The point's height above each vertex of the triangle it falls in counts only strictly between
  // the two limits, and the smallest counted one wins. For the raised volume at height 1.5, the
  // apex gives 1.5, which is excluded, and the outline gives 1.5 - 1.4 = 0.1. At height 0.25 the
  // outline gives -1.15, below the lower limit, so the apex's 0.25 remains.
  for (const Case& c : cases) {
    EXPECT_NEAR(c.expected, c.volume->distanceTo(c.point, -0.5f, 1.5f), 1e-5f) << c.what;
  }
  ZelkPose_Volume empty;
  EXPECT_EQ(-1.0f, empty.distanceTo(Vector3(), -0.5f, 1.5f));
  // The value for a miss depends on the lower limit and is twice that limit in both calls: -0.5
  // gives -1 and -2 gives -4. With a negative limit it lies below every offset that could be
  // counted, so callers must not compare with a fixed -1.
  EXPECT_EQ(-4.0f, empty.distanceTo(Vector3(), -2.0f, 1.5f));
}

TEST(PoseVolume, DistanceToSegment) {
  const Vector3 a(0, 0, 0), b(10, 0, 0);
  struct Case {
    const char* what;
    Vector3 a, b, p;
    float expected;
  } cases[] = {
      {"a equals b", a, a, {1, 1, 1}, 1e4f},
      {"foot 0.005 before a", a, b, {-0.005f, 3, 0}, 3.0f},
      {"foot 0.02 before a", a, b, {-0.02f, 3, 0}, 1e4f},
      {"foot inside", a, b, {5, 0, 2}, 2.0f},
      {"foot at b", a, b, {10, 1, 0}, 1.0f},
      {"foot past b", a, b, {10.5f, 1, 0}, 1e4f},
      {"on the segment", a, b, {4, 0, 0}, 0.0f},
  };
  // 1e4 stands for "no distance": the foot of the perpendicular lies off the segment, or the
  // segment has no length. A foot slightly before the start is tolerated, and the result is then
  // still the distance to the line. At -0.005 it is 3, where the distance to a itself would be
  // about 3.000004, too far off for this comparison.
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.expected, distanceToSegment(c.a, c.b, c.p)) << c.what;
  }
}

TEST(PoseArrays, ResizeKeepsZeroFillsAndSizesExactly) {
  Vector3Array points;
  ASSERT_TRUE(points.resize(3));
  EXPECT_EQ(3, points.count());
  EXPECT_EQ(3, points.capacity());
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Vector3(), points[i]);
  // Marks the first and last points. The last is cut off by the later shrink to 2, so after
  // growing to 5 its slot must read zero and not the old 7, 8, 9.
  points[0] = Vector3(1, 2, 3);
  points[2] = Vector3(7, 8, 9);

  const Vector3* buffer = &points[0];
  ASSERT_TRUE(points.resize(3));  // same count: all kept in place
  EXPECT_EQ(buffer, &points[0]);
  EXPECT_EQ(Vector3(7, 8, 9), points[2]);

  ASSERT_TRUE(points.resize(2));  // smaller: exactly the new count
  EXPECT_EQ(2, points.count());
  EXPECT_EQ(2, points.capacity());
  EXPECT_EQ(Vector3(1, 2, 3), points[0]);

  ASSERT_TRUE(points.resize(5));  // larger than the capacity: new buffer
  EXPECT_EQ(5, points.capacity());
  EXPECT_EQ(Vector3(1, 2, 3), points[0]);
  for (int32_t i = 2; i < 5; ++i) EXPECT_EQ(Vector3(), points[i]) << i;

  EXPECT_FALSE(points.resize(-1));  // refused, unchanged
  EXPECT_EQ(5, points.count());
  EXPECT_EQ(Vector3(1, 2, 3), points[0]);

  Vector3Array copy;
  copy.assign(points);
  EXPECT_EQ(5, copy.count());
  EXPECT_EQ(Vector3(1, 2, 3), copy[0]);
  // Resizing to zero leaves no capacity either, in line with the exact sizing above.
  ASSERT_TRUE(points.resize(0));
  EXPECT_EQ(0, points.count());
  EXPECT_EQ(0, points.capacity());
}

TEST(PoseParticle, LinkTargetSplitsAtTheFirstDashes) {
  struct Case {
    const char* name;
    const char* instance;
    bool linked;
    const char* object;
    const char* bone;
  } cases[] = {
      {"sparks--hero.hand", "sparks", true, "hero", "hand"},
      {"sparks--hero.bip01 r hand", "sparks", true, "hero", "bip01 r hand"},
      {"sparks--crate_1.hinge.top", "sparks", true, "crate_1", "hinge.top"},
      {"sparks--hero", "sparks", true, "hero", ""},
      {"sparks", "sparks", false, "", ""},
      {"a-b--c--d", "a-b", true, "c--d", ""},
      {"--hero.hand", "", true, "hero", "hand"},
  };
  // The first double dash ends the instance, and the first dot after it ends the object;
  // everything further belongs to the bone. So "crate_1.hinge.top" gives "crate_1" and
  // "hinge.top". A single dash does not split, and in "a-b--c--d" the second pair stays in the
  // object. Any part may be empty, so linked is what tells whether the dashes were there.
  for (const Case& c : cases) {
    ZelkPose_Particle pose;
    pose.setName(c.name);
    ZelkPose_Particle::LinkTarget t = pose.linkTarget();
    EXPECT_EQ(c.instance, t.instance) << c.name;
    EXPECT_EQ(c.linked, t.linked) << c.name;
    EXPECT_EQ(c.object, t.object) << c.name;
    EXPECT_EQ(c.bone, t.bone) << c.name;
  }
}

TEST_F(PoseWithWorld, LifeCycleCallsReachTheWorld) {
  auto trigger = make<ZelkPose_Trigger>("t");
  auto model = make<ZelkPose_Model>("m");
  auto particle = make<ZelkPose_Particle>("p");
  auto light = make<ZelkPose_Light>("l");
  std::vector<ZelkPose*> poses = {trigger.get(), model.get(), particle.get(), light.get()};
  // The same calls go to every kind, but a kind passes on only what the world has an operation
  // for. A trigger's refresh succeeds without a call and its apply and clear leave no trace; a
  // light's clear leaves none either.
  for (ZelkPose* pose : poses) {
    EXPECT_TRUE(pose->create(2));
    EXPECT_TRUE(pose->push());
    EXPECT_TRUE(pose->refresh());
    pose->apply(true);
    pose->clearObjectMark();
    pose->release();
  }
  EXPECT_EQ(world.calls,
            (std::vector<std::string>{
                "create trigger t 2", "push trigger t", "release trigger t",  //
                "create model m 2", "push model m", "refresh model m", "apply+ model m",
                "clear model m", "release model m",  //
                "create particle p 2", "push particle p", "refresh particle p",
                "apply+ particle p", "clear particle p", "release particle p",  //
                "create light l 2", "push light l", "refresh light l", "apply+ light l",
                "release light l"}));

  // The world's answers are the poses' answers.
  world.answer = false;
  EXPECT_FALSE(model->create(0));
  EXPECT_FALSE(light->push());
  EXPECT_FALSE(particle->refresh());

  // The kinds without an object succeed without the world.
  world.calls.clear();
  for (int32_t type : {PoseType_POINT, PoseType_CAMERA, PoseType_VOLUME}) {
    std::unique_ptr<ZelkPose> pose(createPose(type));
    EXPECT_TRUE(pose->create(0));
    EXPECT_TRUE(pose->push());
    EXPECT_TRUE(pose->pop(0));
    EXPECT_TRUE(pose->refresh());
    pose->release();
  }
  EXPECT_TRUE(world.calls.empty());
}

TEST_F(PoseWithWorld, SettersApplyAndRefreshAsTheyShould) {
  auto model = make<ZelkPose_Model>("m");
  // The last argument of the setters decides whether a change takes effect at once. With true, a
  // texture set or object name causes one refresh, and an animation or face animation a refresh
  // followed by apply(true). With false the value is only stored, except that "$crowd" releases
  // the object. A new size always leads to apply(false).
  EXPECT_TRUE(model->setSize(Vector3(2, 3, 4)));
  Vector3 size;
  EXPECT_TRUE(model->getSize(size));
  EXPECT_EQ(Vector3(2, 3, 4), size);
  EXPECT_TRUE(model->setTextureSet(3, false));
  EXPECT_TRUE(model->setTextureSet(4, true));
  EXPECT_EQ(4, model->getTextureSet());
  EXPECT_TRUE(model->setAnimation("walk", true));
  EXPECT_TRUE(model->setFaceAnimation("smile", true));
  EXPECT_TRUE(model->setAnimation("run", false));
  EXPECT_STREQ("run", model->getAnimation());
  EXPECT_STREQ("smile", model->getFaceAnimation());
  EXPECT_TRUE(model->setObjectName("crate", true));
  EXPECT_STREQ("crate", model->getObjectName());
  // A group name lets the next creation choose a new NPC.
  EXPECT_TRUE(model->setObjectName("$crowd", false));
  EXPECT_EQ(world.calls, (std::vector<std::string>{
                             "apply model m", "refresh model m", "refresh model m",
                             "apply+ model m", "refresh model m", "apply+ model m",
                             "refresh model m", "release model m"}));

  world.calls.clear();
  auto particle = make<ZelkPose_Particle>("p");
  auto light = make<ZelkPose_Light>("l");
  auto trigger = make<ZelkPose_Trigger>("t");
  // The two names given to the particle lead to a single refresh between them. The trigger's new
  // size below produces no world call at all.
  EXPECT_TRUE(particle->setObjectName("-sparks", true));
  EXPECT_TRUE(particle->setObjectName("smoke", false));
  EXPECT_TRUE(light->setObjectName("lamp", true));
  EXPECT_TRUE(particle->setSize(Vector3(2, 2, 2)));
  EXPECT_TRUE(light->setSize(Vector3(3, 3, 3)));
  EXPECT_TRUE(trigger->setSize(Vector3(1, 1, 1)));
  EXPECT_STREQ("smoke", particle->getObjectName());
  EXPECT_STREQ("lamp", light->getObjectName());
  EXPECT_EQ(world.calls, (std::vector<std::string>{"refresh particle p", "refresh light l",
                                                   "apply particle p", "apply light l"}));

  // The other kinds take no object settings.
  ZelkPose_Camera camera;
  EXPECT_FALSE(camera.setObjectName("x", true));
  EXPECT_FALSE(camera.setAnimation("x", true));
  EXPECT_FALSE(camera.setTextureSet(1, true));
  EXPECT_STREQ("", camera.getObjectName());
  EXPECT_FALSE(trigger->setObjectName("x", true));
  EXPECT_STREQ("", trigger->getObjectName());
}

TEST_F(PoseCharacters, CharacterModelsTakeTheDefaultAnimation) {
  std::vector<FixtureFile> files;
  // "guard.walk" comes first in the package, so finding "guard.stay" below shows that the default
  // is chosen by name and not by position. The lookup uses the model name without its "chr_"
  // prefix.
  files.emplace_back("guard.walk", "a");
  files.emplace_back("guard.stay", "a");
  writePackage("game.dat", {{".ani4@anim", files}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // The global pointer refers to a local object here, so it has to be cleared before the test
  // returns. The checks in between use EXPECT, which does not leave the function early.
  g_fileDatabase = &db;

  ZelkPose_Model fresh;
  EXPECT_TRUE(fresh.setObjectName("chr_guard", false));
  EXPECT_STREQ("chr_guard", fresh.getObjectName());
  EXPECT_STREQ("guard.stay", fresh.getAnimation());

  ZelkPose_Model given;  // an animation of its own is kept
  given.setAnimation("[x* sit]", false);
  given.setObjectName("chr_guard", false);
  EXPECT_STREQ("[x* sit]", given.getAnimation());

  ZelkPose_Model prop;  // not a character
  prop.setObjectName("guard", false);
  EXPECT_STREQ("", prop.getAnimation());
  g_fileDatabase = nullptr;
}

TEST_F(PoseWithWorld, HandlesArePoppedForgottenAndTaken) {
  auto a = make<ZelkPose_Model>("a");
  auto b = make<ZelkPose_Model>("b");
  // The handle is written directly, since the recording world creates no real object. takeObject
  // moves it, leaving 0 in the source, so two poses never hold it at once; pop and forgetObject
  // clear it. None of these may call the world, as the empty list at the end confirms.
  a->object = 11;
  EXPECT_TRUE(a->hasObject());
  b->takeObject(*a);
  EXPECT_EQ(11u, b->object);
  EXPECT_EQ(0u, a->object);
  EXPECT_TRUE(b->pop(0));
  EXPECT_FALSE(b->hasObject());
  b->object = 12;
  b->forgetObject();
  EXPECT_EQ(0u, b->object);
  // Another kind's pose has no handle to give.
  ZelkPose_Point point;
  b->object = 13;
  b->takeObject(point);
  EXPECT_EQ(13u, b->object);
  // Without this the destructor would find handle 13 and ask the world for a release.
  b->forgetObject();
  EXPECT_TRUE(world.calls.empty());
}

TEST_F(PoseWithWorld, DeletingAPoseThatHoldsItsObjectReleasesIt) {
  {
    auto model = make<ZelkPose_Model>("m");
    model->setObjectName("crate", false);
    model->object = 5;
    auto particle = make<ZelkPose_Particle>("p");
    particle->setObjectName("sparks", false);
    particle->object = 6;
    auto light = make<ZelkPose_Light>("l");
    light->setObjectName("lamp", false);
    light->object = 7;
    auto trigger = make<ZelkPose_Trigger>("t");
    // A trigger is the exception: it is deleted with its handle still set, yet neither a log line
    // nor a release is expected for it.
    trigger->object = 8;
    auto quiet = make<ZelkPose_Model>("q");  // no object: nothing to say
  }
  // Locals are destroyed in reverse order of declaration, so the light comes first and the model
  // last. Each message names the waypoint and then its object.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "Expected waypoint [l] light [lamp] release call before delete",
                             "Expected waypoint [p] particle [sparks] release call before delete",
                             "Expected waypoint [m] model [crate] release call before delete"}));
  EXPECT_EQ(world.calls,
            (std::vector<std::string>{"release light l", "release particle p", "release model m"}));
}

TEST_F(PoseWithWorld, PayloadCopiesPerKind) {
  ZelkPose_Model model, modelCopy;
  model.object = 3;
  model.size = Vector3(2, 2, 2);
  model.textureSet = 5;
  model.setObjectName("crate", false);
  model.setAnimation("idle", false);
  model.setFaceAnimation("smile", false);
  model.currentTransform = Matrix34(3.0f);
  ASSERT_TRUE(model.trajectory.resize(2));
  model.trajectory[1] = Vector3(1, 2, 3);
  // The handle is copied along with the settings, so both models now hold 3. Each must forget it
  // before it is destroyed, or its destructor would report and release the object.
  model.copyPayloadTo(modelCopy);
  EXPECT_EQ(3u, modelCopy.object);
  EXPECT_EQ(Vector3(2, 2, 2), modelCopy.size);
  EXPECT_EQ(5, modelCopy.textureSet);
  EXPECT_STREQ("crate", modelCopy.modelName);
  EXPECT_STREQ("idle", modelCopy.animation);
  EXPECT_STREQ("", modelCopy.faceAnimation);  // not copied
  EXPECT_TRUE(sameMatrix(Matrix34(0.0f), modelCopy.currentTransform));
  ASSERT_EQ(2, modelCopy.trajectory.count());
  EXPECT_EQ(Vector3(1, 2, 3), modelCopy.trajectory[1]);
  modelCopy.forgetObject();

  ZelkPose_Trigger trigger, triggerCopy;
  trigger.object = 4;
  trigger.size = Vector3(9, 9, 9);
  // A handle is placed in the target to show that copying a trigger resets it to 0: neither the
  // old 8 nor the source's 4 survives.
  triggerCopy.object = 8;
  trigger.copyPayloadTo(triggerCopy);
  EXPECT_EQ(Vector3(9, 9, 9), triggerCopy.size);
  EXPECT_EQ(0u, triggerCopy.object);

  ZelkPose_Particle particle, particleCopy;
  particle.setObjectName("-sparks", false);
  particle.size = Vector3(4, 4, 4);
  particle.copyPayloadTo(particleCopy);
  EXPECT_STREQ("-sparks", particleCopy.particleName);
  EXPECT_EQ(Vector3(4, 4, 4), particleCopy.size);

  ZelkPose_Light light, lightCopy;
  light.setObjectName("lamp", false);
  light.copyPayloadTo(lightCopy);
  EXPECT_STREQ("lamp", lightCopy.lightName);

  ZelkPose_Camera camera, cameraCopy;
  camera.limits[ZelkPose_Camera::kRight][8] = 6.0f;
  camera.minRange = 2.0f;
  camera.maxRange = 20.0f;
  // Identity axes are nonzero, so they count as a second pose and the copy must report one too.
  camera.secondPose = Matrix34(1.0f);
  camera.copyPayloadTo(cameraCopy);
  EXPECT_EQ(6.0f, cameraCopy.limits[ZelkPose_Camera::kRight][8]);
  EXPECT_EQ(2.0f, cameraCopy.minRange);
  EXPECT_EQ(20.0f, cameraCopy.maxRange);
  EXPECT_TRUE(cameraCopy.hasSecondPose());

  ZelkPose_Volume volume, volumeCopy;
  ASSERT_TRUE(volume.outline.resize(3));
  volume.outline[2] = Vector3(5, 5, 5);
  volume.copyPayloadTo(volumeCopy);
  ASSERT_EQ(3, volumeCopy.outline.count());
  EXPECT_EQ(Vector3(5, 5, 5), volumeCopy.outline[2]);

  // A pose of another kind is left alone.
  ZelkPose_Light stranger;
  model.copyPayloadTo(stranger);
  EXPECT_STREQ("", stranger.lightName);
  model.forgetObject();
}

TEST(PoseModel, CurrentTransformSettlesOnTheTransform) {
  ZelkPose_Model model;
  // The fields are assigned directly because setTransform does nothing on a model. Settling copies
  // the whole matrix, translation included, but only while the current transform is still all
  // zero; the second call below finds 2 on the diagonal and leaves it.
  model.transform = Matrix34(1.0f);
  model.transform.t = Vector3(1, 2, 3);
  model.settleCurrentTransform();
  EXPECT_TRUE(sameMatrix(model.transform, model.currentTransform));
  // A current transform of its own is kept.
  model.currentTransform = Matrix34(2.0f);
  model.settleCurrentTransform();
  EXPECT_EQ(2.0f, model.currentTransform.axes.row[0].x);
  // Setting the transform of a model pose has no effect.
  model.setTransform(Matrix34(5.0f));
  EXPECT_EQ(1.0f, model.transform.axes.row[0].x);
  ZelkPose_Point point;
  point.setTransform(Matrix34(5.0f));
  EXPECT_EQ(5.0f, point.transform.axes.row[0].x);
}

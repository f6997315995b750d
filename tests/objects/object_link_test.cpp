// Links: following a target or its bone, the cases that keep or drop the
// link, and the link fields of an object record.
#include "objects/object_link.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

void expectNear(const Vector3& expected, const Vector3& actual, const char* what) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
  EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
  EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

bool isIdentity(const Matrix34& m) {
  const Matrix34 id(1.0f);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (m.axes.at(r, c) != id.axes.at(r, c)) return false;
    }
  }
  return m.t.x == 0.0f && m.t.y == 0.0f && m.t.z == 0.0f;
}

struct Pair {
  Pair() {
    target = new TestObject(GameObjectType_MODEL, "target_res", "target");
    follower = new TestObject(GameObjectType_PARTICLE, "follower_res", "follower");
    target->displayed = true;
    target->hasPositions = true;
    // The target turned a quarter about z (x -> y) and standing at (10, 0, 0).
    target->world = Matrix34(1.0f);
    target->world.axes.row[0] = Vector3(0, 1, 0);
    target->world.axes.row[1] = Vector3(-1, 0, 0);
    target->world.t = Vector3(10, 0, 0);
    target->boneNames = {"root", "hand"};
    target->boneWorlds = {Matrix34(1.0f), Matrix34(1.0f)};
    target->boneWorlds[1].t = Vector3(0, 0, 5);
    local = Matrix34(1.0f);
    local.t = Vector3(1, 0, 0);
  }
  RepositoryScope scope;
  TestObject* target;
  TestObject* follower;
  Matrix34 local;
};

TEST(ObjectLink, FollowsTheTargetOrItsBone) {
  const struct {
    const char* bone;
    Vector3 position;
  } cases[] = {
      {nullptr, {10, 1, 0}},  // local (1,0,0) turned to (0,1,0), then moved by (10,0,0)
      {"hand", {1, 0, 5}},    // the bone's transform
      {"tail", {10, 1, 0}},   // a bone the target lacks: the target itself
  };
  for (const auto& c : cases) {
    Pair p;
    ASSERT_TRUE(p.follower->link().set(p.target, p.local, c.bone));
    LogCapture log;
    Matrix34 out;
    ASSERT_TRUE(p.follower->link().evaluate(out)) << (c.bone ? c.bone : "none");
    expectNear(c.position, out.t, c.bone ? c.bone : "none");
    EXPECT_TRUE(log.messages().empty());
  }
  Pair p;
  p.follower->link().set(p.target, p.local, nullptr);
  Matrix34 out;
  p.follower->link().evaluate(out);
  expectNear(Vector3(0, 1, 0), out.axes.row[0], "turned x axis");
}

TEST(ObjectLink, AHiddenTargetGivesFalseAndKeepsTheLink) {
  Pair p;
  p.follower->link().set(p.target, p.local, nullptr);
  p.target->displayed = false;
  Matrix34 out;
  for (int step = 0; step < 3; ++step) {
    EXPECT_FALSE(p.follower->link().evaluate(out));
    EXPECT_TRUE(isIdentity(out));
    EXPECT_EQ(p.target->handle(), p.follower->link().target());
  }
  p.target->displayed = true;
  EXPECT_TRUE(p.follower->link().evaluate(out));
}

TEST(ObjectLink, ADeletedTargetIsReportedOnceAndTheLinkReleased) {
  Pair p;
  p.follower->link().set(p.target, p.local, "hand");
  delete p.target;
  LogCapture log;
  Matrix34 out;
  EXPECT_FALSE(p.follower->link().evaluate(out));
  EXPECT_FALSE(p.follower->link().evaluate(out));
  EXPECT_EQ(1, log.count("Can't evaluate linked object [follower] position: Parent object deleted. "
                         "Release link"));
  EXPECT_TRUE(p.follower->link().target().isNull());
  EXPECT_STREQ("", p.follower->link().boneName());
}

TEST(ObjectLink, ATargetWithoutPositionsDropsTheLink) {
  const struct {
    const char* bone;
    std::vector<std::string> messages;
    const char* boneAfter;
  } cases[] = {
      {nullptr,
       {"Game object error [target]: object [target] not support world position property",
        "Can't link [follower] to [target] bone. Remove this link"},
       ""},
      {"hand",
       {"Game object error [target]: object [target] not support BONE link property. Can't link "
        "to bone [hand]",
        "Game object error [target]: object [target] not support world position property",
        "Can't link [follower] to <hand>->[target]. Remove this link"},
       "hand"},
  };
  for (const auto& c : cases) {
    Pair p;
    p.target->hasPositions = false;
    p.follower->link().set(p.target, p.local, c.bone);
    LogCapture log;
    Matrix34 out;
    EXPECT_FALSE(p.follower->link().evaluate(out));
    EXPECT_EQ(c.messages, log.texts());
    EXPECT_TRUE(p.follower->link().target().isNull());
    EXPECT_STREQ(c.boneAfter, p.follower->link().boneName());
  }
}

TEST(ObjectLink, SetAndClear) {
  Pair p;
  ObjectLink& link = p.follower->link();
  Matrix34 out;
  EXPECT_FALSE(link.evaluate(out));  // never set
  const std::string longBone(200, 'b');
  link.set(p.target, p.local, longBone.c_str());
  EXPECT_EQ(longBone.substr(0, 127), link.boneName());
  link.set(p.target, p.local, nullptr);
  EXPECT_STREQ("", link.boneName());
  {
    LogCapture log;
    EXPECT_TRUE(link.set(nullptr, p.local, "hand"));
    EXPECT_TRUE(log.has("Game object error [NULL]: Memory broken in GameObject index access"));
    EXPECT_TRUE(link.target().isNull());
  }
  link.set(p.target, p.local, "hand");
  EXPECT_TRUE(link.clear());
  EXPECT_TRUE(link.target().isNull());
  EXPECT_STREQ("", link.boneName());
  EXPECT_FALSE(link.evaluate(out));
}

TEST(ObjectLink, FieldsOfTheRecord) {
  Pair p;
  Matrix34 local(1.0f);
  local.axes.row[0].y = 0.5f;
  local.t = Vector3(-2.0f, 0.0f, 1.0f);
  p.follower->link().set(p.target, local, "arm");
  MemoryStream s;
  EXPECT_EQ(4 + 48 + 2 + 3, p.follower->link().save(s));
  const std::string expected = hex("01 00 00 00"
                                   "00 00 80 3f  00 00 00 3f  00 00 00 00"
                                   "00 00 00 00  00 00 80 3f  00 00 00 00"
                                   "00 00 00 00  00 00 00 00  00 00 80 3f"
                                   "00 00 00 c0  00 00 00 00  00 00 80 3f"
                                   "03 00") +
                               "arm";
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(s)));

  ObjectLink loaded(p.follower);
  loaded.set(p.target, Matrix34(1.0f), "old");
  s.seekTo(0);
  EXPECT_EQ(int32_t(expected.size()), loaded.load(s));
  EXPECT_EQ(1u, loaded.target().index());
  EXPECT_STREQ("arm", loaded.boneName());
  EXPECT_EQ(0.5f, loaded.local().axes.row[0].y);
  EXPECT_EQ(-2.0f, loaded.local().t.x);
}

TEST(ObjectLink, ABoneNameLongerThanItsFieldIsCutAndTheRestSkipped) {
  Pair p;
  const std::string bone(300, 'k');
  MemoryStream s;
  fillStream(s, hex("02 00 00 00") + std::string(48, '\0') + hex("2c 01") + bone + "NEXT");
  ObjectLink link(p.follower);
  EXPECT_EQ(4 + 48 + 2 + 300, link.load(s));
  EXPECT_EQ(bone.substr(0, 127), link.boneName());
  EXPECT_EQ(2u, link.target().index());
  char next[4];
  ASSERT_EQ(4, s.read(next, 4));
  EXPECT_EQ("NEXT", std::string(next, 4));
}

TEST(ObjectLink, ACutRecordFailsWithTheStreamResult) {
  Pair p;
  const std::string whole = hex("02 00 00 00") + std::string(48, '\0') + hex("05 00") + "elbow";
  for (size_t cut : {size_t(0), size_t(3), size_t(30), size_t(53), size_t(56)}) {
    MemoryStream s;
    fillStream(s, whole.substr(0, cut));
    ObjectLink link(p.follower);
    EXPECT_LT(link.load(s), 0) << cut;
    EXPECT_TRUE(link.target().isNull()) << cut;
    EXPECT_STREQ("", link.boneName()) << cut;
  }
}

}  // namespace

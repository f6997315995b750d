// Random variant lookup: a file among those whose names begin with a prefix,
// never the same twice in a row.
#include <gtest/gtest.h>

#include <set>

#include "tests/files/database_fixture.h"

namespace {

using RandomVariantTest = DatabaseTest;

std::string nameOf(FileDatabase& db, uint32_t id) {
  const char* name = db.fileName(id);
  return name ? name : "<none>";
}

}  // namespace

TEST_F(RandomVariantTest, VariantsNeverRepeatInARow) {
  writePackage("sound.dat", {{".ogg@effect",
                              {{"step01", "1"}, {"step02", "2"}, {"step03", "3"}, {"stone", "s"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // Both prefixes match the same three files and leave out "stone". The second one must start at
  // step01 again, whatever the first one's loop returned last.
  for (const char* prefix : {"step", "step0"}) {
    EXPECT_EQ("step01", nameOf(db, db.findByMask(".ogg", prefix, "effect"))) << prefix;
    std::string last = "step01";
    std::set<std::string> seen = {last};
    for (int i = 0; i < 50; ++i) {
      std::string next = nameOf(db, db.findByMask(".ogg", prefix, "effect"));
      EXPECT_NE(last, next) << prefix;
      // Searching backwards from position 0 can match only at the start, so this is a starts-with
      // check.
      EXPECT_EQ(0u, next.rfind("step", 0)) << next;
      seen.insert(next);
      last = next;
    }
    // Alternating between two names would satisfy the no-repeat check, so the set must also show
    // that the third one turns up.
    EXPECT_EQ(3u, seen.size()) << prefix;
  }
}

TEST_F(RandomVariantTest, SingleAndExactCandidates) {
  writePackage("sound.dat", {{".ogg@effect", {{"door_a", "1"}, {"bell", "b"}, {"bell2", "b2"}}},
                             {".ogg@other", {{"bell_x", "x"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // With one candidate there is nothing to switch to, so the same file has to come back each time
  // instead of a failure.
  for (int i = 0; i < 5; ++i) EXPECT_EQ("door_a", nameOf(db, db.findByMask(".ogg", "door", "effect")));
  // A file named exactly like the prefix hides its group's variants.
  EXPECT_EQ(0u, db.findByMask(".ogg", "bell", "effect"));
  // The exact name "bell" hides variants only within its own group: "bell2" stays hidden, but
  // "bell_x" from the other group is found.
  EXPECT_EQ("bell_x", nameOf(db, db.findByMask(".ogg", "bell", nullptr)));
  EXPECT_EQ(0u, db.findByMask(".ogg", "zzz", nullptr));
  EXPECT_EQ(0u, db.findByMask(".ogg", "door", "nogroup"));
  EXPECT_EQ(0u, db.findByMask(".ogg", "", nullptr));
}

TEST_F(RandomVariantTest, WithoutAGroupEveryGroupContributes) {
  writePackage("sound.dat", {{".ogg@effect", {{"hit1", "1"}, {"hit2", "2"}}},
                             {".ogg@ambient", {{"hit3", "3"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) seen.insert(nameOf(db, db.findByMask(".ogg", "hit", "")));
  // Comparing whole sets shows both that each group contributed and that no other name came back.
  EXPECT_EQ((std::set<std::string>{"hit1", "hit2", "hit3"}), seen);
}

TEST_F(RandomVariantTest, ALooseVariantHidesThePackedOnes) {
  writePackage("sound.dat", {{".ogg@effect", {{"steps1", "p1"}, {"steps2", "p2"}}}});
  root.writeFile("assets/steps9.ogg", "loose");
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  for (int i = 0; i < 10; ++i) {
    uint32_t id = db.findByMask(".ogg", "steps", "effect");
    EXPECT_EQ("steps9", nameOf(db, id));
    EXPECT_TRUE(db.loose().owns(id));
  }
}

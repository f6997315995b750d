// The name index of the stores' groups: built once a store is filled, it
// finds exactly what bisection of the sorted entries finds, names that
// differ only in case included, and an insert makes the store bisect again
// until the next build.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/text_format.h"
#include "files/package_store.h"
#include "tests/files/database_fixture.h"

namespace {

using EntryNameIndexTest = DatabaseTest;

// The store's two ways to a name: through the index (when it is built) and
// by bisection of the sorted entries.
struct Lookups : FilePackageDBData {
  static int64_t indexed(const ResourceGroup& group, std::string_view name) {
    return lookUp(group, name);
  }
  static int64_t bisected(const ResourceGroup& group, std::string_view name) {
    bool found = false;
    size_t at = findEntry(group, name, &found);
    return found ? int64_t(at) : -1;
  }
};

// Every spelling of `word` with its letters in either case; the Windows-1251
// letters 0xC0..0xDF have their lower case 0x20 above.
std::vector<std::string> caseVariants(const std::string& word) {
  std::vector<std::string> out = {""};
  for (char c : word) {
    auto u = static_cast<unsigned char>(c);
    std::vector<char> forms = {c};
    if (u >= 'a' && u <= 'z') forms.push_back(char(u - 32));
    if (u >= 0xE0) forms.push_back(char(u - 32));
    std::vector<std::string> next;
    for (const std::string& head : out) {
      for (char f : forms) next.push_back(head + f);
    }
    out = next;
  }
  return out;
}

const ResourceGroup* groupOf(FilePackageData& store, const std::string& key) {
  for (const ResourceGroup& g : store.groups()) {
    if (g.key == key) return &g;
  }
  return nullptr;
}

}  // namespace

TEST_F(EntryNameIndexTest, TheIndexFindsWhatBisectionFindsInEveryCase) {
  // Half of the spellings of each word are in the package; every spelling,
  // and some names around them, are asked for.
  std::vector<std::string> held, asked;
  for (const char* word : {"a", "ab", "wall", "x1y", "\xe0\xe1", "door_\xff"}) {
    std::vector<std::string> variants = caseVariants(word);
    for (size_t i = 0; i < variants.size(); ++i) {
      if (i % 2 == 0) held.push_back(variants[i]);
      asked.push_back(variants[i]);
      asked.push_back(variants[i] + "_");
      asked.push_back(variants[i].substr(1));
    }
  }
  // Many short names from a small alphabet: lots of near misses and of
  // names that collide in the table.
  std::mt19937 random(99);
  std::set<std::string> more;
  while (more.size() < 3000) {
    std::string name;
    for (size_t n = 1 + random() % 6; n > 0; --n) name += "aAbB_9"[random() % 6];
    more.insert(name);
  }
  for (const std::string& name : more) {
    if (random() % 2) held.push_back(name);
    asked.push_back(name);
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  FixtureSection section{".lua@bin", {}};
  std::vector<std::string> shuffled = held;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (const std::string& name : shuffled) section.files.push_back({name, "content of " + name});
  writePackage("game.dat", {{".lua@aaa", {{"a", "other group"}}}, section});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  const ResourceGroup* group = groupOf(db.packed(), ".lua@bin");
  ASSERT_NE(nullptr, group);
  ASSERT_EQ(held.size(), group->entries.size());
  ASSERT_TRUE(group->nameIndex.isBuiltFor(group->entries));
  for (const std::string& name : asked) {
    auto at = std::lower_bound(held.begin(), held.end(), name);
    int64_t expected = at != held.end() && *at == name ? at - held.begin() : -1;
    EXPECT_EQ(expected, Lookups::bisected(*group, name)) << name;
    EXPECT_EQ(expected, Lookups::indexed(*group, name)) << name;
    uint32_t id = db.findFile(".lua", name.c_str(), "bin");
    if (expected < 0) {
      EXPECT_EQ(0u, id) << name;
      continue;
    }
    EXPECT_EQ(15000000u + 100000u + uint32_t(expected) + 1, id) << name;
    EXPECT_STREQ(name.c_str(), db.fileName(id));
  }
  // Without a group the first group of the extension that holds the name.
  EXPECT_EQ("other group", read(db, db.findFile(".lua", "a", nullptr)));
  EXPECT_EQ("content of wall", read(db, db.findFile(".lua", "wall", nullptr)));
}

TEST_F(EntryNameIndexTest, ALaterSetStillOverridesTheBaseThroughTheIndex) {
  // The base package holds the even names, the set-1 package the odd ones
  // and every fourth of the even ones, in an order of its own.
  std::vector<FixtureFile> base, set1;
  for (int n = 0; n < 400; ++n) {
    std::string name = formatText(16, "n%03d", n);
    if (n % 2 == 0) base.push_back({name, "base " + name});
    if (n % 2 == 1 || n % 8 == 0) set1.push_back({name, "set1 " + name, n % 3 == 0});
  }
  std::reverse(set1.begin(), set1.end());
  writePackage("game.dat", {{".lua@bin", base}});
  writePackage("game.dat1", {{".lua@bin", set1}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  ASSERT_EQ(1, db.packed().currentSet());
  ASSERT_EQ(400, db.countFiles(".lua", "bin"));
  for (int n = 0; n < 400; ++n) {
    std::string name = formatText(16, "n%03d", n);
    uint32_t id = db.findFile(".lua", name.c_str(), "bin");
    std::string expected = (n % 2 == 1 || n % 8 == 0 ? "set1 " : "base ") + name;
    EXPECT_EQ(expected, read(db, id));
  }
  // The entries stay sorted: enumeration gives the names in byte order.
  std::string last;
  for (int n = 0; n < 400; ++n) {
    std::string name = db.fileName(db.fileIdAt(".lua", n, "bin"));
    EXPECT_LT(last, name);
    last = name;
  }
}

TEST_F(EntryNameIndexTest, AGroupCreatedWhileMergingComesFirstForTheRestOfItsSection) {
  // ".sbin" sorts before ".sbin0" and ".sbin@"; ".sbin" and ".sbin@" both
  // stand for the extension ".sbin" without a group. An entry of the last
  // section overrides one of its name in the first group of that extension
  // and group: ".sbin@" for "a" (the only such group then), ".sbin"
  // (created by "b") for "c". Neither "c" of the other groups changes.
  writePackage("game.dat", {{".sbin0", {{"c", "c0"}}},
                            {".sbin@", {{"a", "a1"}, {"c", "c1"}}},
                            {".sbin", {{"a", "a2"}, {"b", "b2"}, {"c", "c2"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  const ResourceGroup* plain = groupOf(db.packed(), ".sbin");
  const ResourceGroup* keyed = groupOf(db.packed(), ".sbin@");
  ASSERT_NE(nullptr, plain);
  ASSERT_NE(nullptr, keyed);
  std::vector<std::string> plainNames, keyedNames;
  for (const ResourceEntry& e : plain->entries) plainNames.push_back(e.name);
  for (const ResourceEntry& e : keyed->entries) keyedNames.push_back(e.name);
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), plainNames);
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), keyedNames);
  EXPECT_EQ("a2", read(db, db.findFile(".sbin", "a", nullptr)));
  EXPECT_EQ("b2", read(db, db.findFile(".sbin", "b", nullptr)));
  EXPECT_EQ("c2", read(db, db.findFile(".sbin", "c", nullptr)));
  EXPECT_EQ("c0", read(db, db.findFile(".sbin0", "c", nullptr)));
  std::vector<std::string> all;
  for (int n = 0; n < db.countFiles(".sbin", nullptr); ++n) {
    all.push_back(read(db, db.fileIdAt(".sbin", n, nullptr)));
  }
  EXPECT_EQ((std::vector<std::string>{"b2", "c2", "a2", "c1"}), all);
}

TEST_F(EntryNameIndexTest, FilesLinkedAfterTheBuildAreFoundByBisection) {
  root.writeFile("assets/first.png", "1");
  root.writeFile("assets/second.png", "2");
  root.writeFile("later/third.png", "3");
  root.writeFile("later/aaa.png", "0");
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  const ResourceGroup* group = groupOf(db.loose(), ".png@splash");
  ASSERT_NE(nullptr, group);
  EXPECT_TRUE(group->nameIndex.isBuiltFor(group->entries));
  EXPECT_EQ("2", read(db, db.findFile(".png", "second", "splash")));
  ASSERT_TRUE(db.loose().collectFolderFiles(root.enginePath("later"), root.enginePath("later"), "",
                                            ".png", ".png@splash", 0, 0));
  EXPECT_FALSE(group->nameIndex.isBuiltFor(group->entries));
  const std::pair<const char*, const char*> cases[] = {
      {"aaa", "0"}, {"first", "1"}, {"second", "2"}, {"third", "3"}};
  for (const auto& c : cases) {
    uint32_t id = db.findFile(".png", c.first, "splash");
    EXPECT_STREQ(c.first, db.fileName(id));
    EXPECT_EQ(c.second, read(db, id)) << c.first;
  }
  EXPECT_EQ(0u, db.findFile(".png", "Third", "splash"));
}

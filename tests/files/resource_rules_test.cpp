// The resource rules: the built-in sets, their binary form, the filter and
// the selection of a rule into the path table.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/resource_rules.h"
#include "tests/files/package_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"

namespace {

// Puts a private path table behind the global g_paths for the length of one test. The rules read
// their roots, language and set suffix from it and publish the selected rule into it, so each test
// sees only its own values. The main, external and alternative roots differ, which lets a
// published path show the root it came from.
class ResourceRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_paths;
    g_paths = &paths;
    paths.set(PATH_RULES_MAIN_ROOT, "\\game\\bin");
    paths.set(PATH_EXTERNAL_ROOT, "\\game\\ext");
    paths.set(PATH_RULES_ROOT, "\\game\\bin");
    paths.set(PATH_RULES_ALT_ROOT, "\\game\\alt");
    paths.set(PATH_LANGUAGE, "en");
    paths.set(PATH_RULES_LANGUAGE, "en");
  }
  // The global must go back before the fixture dies, as `paths` is a member and would leave
  // g_paths pointing at a destroyed table.
  void TearDown() override { g_paths = saved; }

  PathTable paths;
  PathTable* saved = nullptr;
};

// Fills in only what the tests vary. The prefix, parent levels and start depth keep the defaults
// of ResourceRule.
ResourceRule rule(const char* ext, const char* key, const char* folder, uint32_t kind = 0) {
  ResourceRule r;
  r.kind = kind;
  r.sourceExtension = ext;
  r.key = key;
  r.folder = folder;
  return r;
}

}  // namespace

TEST_F(ResourceRulesTest, BuiltInMainRulesNameTheSevenPackagesInOrder) {
  ResourceRules rules(RULES_MAIN);
  ASSERT_TRUE(rules.load(false));
  const auto& p = rules.packages();
  ASSERT_EQ(7u, p.size());
  // The names still end in "#" after loading. Placeholders stay in the loaded rules and are
  // replaced only when a rule is selected, so one loaded set serves every suffix and language.
  const char* names[] = {"/unique_data.protect#", "/game.dat#", "/art.dat#", "/anim.dat#",
                         "/sound.dat#", "/ambient.dat#", "/music.dat#"};
  // The counts add up to 64, so rules counted through all packages have the numbers 0 to 63.
  // Adding or removing a built-in rule changes these counts and the numbers used in the selection
  // tests below.
  const size_t counts[] = {2, 33, 21, 3, 2, 2, 1};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(names[i], p[i].name);
    EXPECT_EQ(counts[i], p[i].rules.size()) << names[i];
    EXPECT_EQ(0, p[i].reserved[0]);
    EXPECT_EQ(1, p[i].reserved[1]);
    for (const ResourceRule& r : p[i].rules) {
      // The source extension is the key's extension part.
      EXPECT_EQ(r.key.substr(0, r.key.find('@')), r.sourceExtension);
      EXPECT_EQ(0u, r.parentLevels);
      EXPECT_EQ(0u, r.startDepth);
    }
  }
  const ResourceRule& scripts = p[1].rules[0];
  EXPECT_EQ(".lua@bin", scripts.key);
  EXPECT_EQ(".script.compiled", scripts.folder);
  EXPECT_EQ(RULE_ALT_ROOT, scripts.kind);
  const ResourceRule& dialogs = p[1].rules[3];
  EXPECT_EQ(".dlg", dialogs.key);
  EXPECT_EQ("@", dialogs.prefix);
  EXPECT_EQ(4u, p[0].rules[0].kind);
  EXPECT_EQ(".text\\locales\\$", p[0].rules[0].folder);
  // The "$" and the closing backslash are both kept as written in the table.
  EXPECT_EQ(".texture\\$\\game\\.system\\level1\\", p[2].rules[12].folder);
  EXPECT_EQ(".sound\\music", p[6].rules[0].folder);
}

TEST_F(ResourceRulesTest, BuiltInExternalRulesLinkTheAssetsFolder) {
  ResourceRules rules(RULES_EXTERNAL);
  ASSERT_TRUE(rules.load(false));
  ASSERT_EQ(1u, rules.packages().size());
  const RulePackage& p = rules.packages()[0];
  EXPECT_EQ("/ext.dat#", p.name);
  ASSERT_EQ(4u, p.rules.size());
  const char* keys[][2] = {
      {".jpg", ".jpg@splash"}, {".png", ".png@splash"}, {".ogg", ".ogg@effect"}, {".ini", ".ini@ext"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(keys[i][0], p.rules[i].sourceExtension);
    EXPECT_EQ(keys[i][1], p.rules[i].key);
    // All four are debug rules, so a set loaded with `true` skips each of them when it is
    // selected.
    EXPECT_EQ(RULE_DEBUG, p.rules[i].kind);
    EXPECT_EQ("assets", p.rules[i].folder);
    EXPECT_EQ("", p.rules[i].prefix);
  }
}

TEST_F(ResourceRulesTest, TheBuiltInBlockIsCompressed) {
  MemoryStream block;
  ASSERT_TRUE(ResourceRules::builtinBlock(RULES_MAIN, block));
  // Nine bytes are the block header alone, so anything longer carries data too. The first header
  // byte is 1 for compressed content.
  ASSERT_GT(block.size(), 9);
  EXPECT_EQ(1, block.buffer()[0]);
  // There is no built-in set for the number 3, and asking for it is answered with false.
  EXPECT_FALSE(ResourceRules::builtinBlock(3, block));
}

TEST_F(ResourceRulesTest, BinaryFormRoundTrips) {
  ResourceRules rules(RULES_MAIN);
  // Taken straight from the tables instead of through load(), so this test depends on the plain
  // binary form and not on the compressed block.
  rules.packages() = ResourceRules::builtinPackages(RULES_MAIN);
  MemoryStream stream;
  int32_t written = rules.write(stream);
  ASSERT_GT(written, 0);
  EXPECT_EQ(written, stream.size());
  // Writing leaves the position behind the last byte; without the rewind the read would start at
  // the end and find nothing.
  stream.seekTo(0);
  ResourceRules back(RULES_MAIN);
  // The read has to consume exactly as many bytes as were written, so a field that one side
  // handles and the other does not would show here.
  EXPECT_EQ(written, back.read(stream));
  ASSERT_EQ(rules.packages().size(), back.packages().size());
  for (size_t i = 0; i < rules.packages().size(); ++i) {
    const auto& a = rules.packages()[i];
    const auto& b = back.packages()[i];
    EXPECT_EQ(a.name, b.name);
    ASSERT_EQ(a.rules.size(), b.rules.size());
    for (size_t j = 0; j < a.rules.size(); ++j) {
      EXPECT_EQ(a.rules[j].key, b.rules[j].key);
      EXPECT_EQ(a.rules[j].folder, b.rules[j].folder);
      EXPECT_EQ(a.rules[j].prefix, b.rules[j].prefix);
      EXPECT_EQ(a.rules[j].kind, b.rules[j].kind);
    }
  }
}

TEST_F(ResourceRulesTest, ReadRefusesTruncatedFormsAndOverlongTexts) {
  ResourceRules rules(RULES_EXTERNAL);
  rules.packages() = ResourceRules::builtinPackages(RULES_EXTERNAL);
  MemoryStream good;
  ASSERT_GT(rules.write(good), 0);
  // Every cut of the form is refused, not read past its end.
  for (int32_t cut = 0; cut < good.size(); ++cut) {
    MemoryStream part(good.buffer(), cut);
    ResourceRules back(RULES_EXTERNAL);
    // Besides returning -1, a failed read leaves no packages behind, not even those that were
    // complete before the cut.
    EXPECT_EQ(-1, back.read(part)) << cut;
    EXPECT_TRUE(back.packages().empty());
  }
  // Both texts are complete and correctly counted, so only their length can be the reason for the
  // refusal. The limits belong to the reader: write() accepts the same rules and returns a
  // positive size.
  struct Case {
    const char* what;
    std::string key;
    std::string folder;
  } cases[] = {
      {"key of 128 characters", std::string(128, 'k'), "assets"},
      {"folder of 1024 characters", ".a@b", std::string(1024, 'f')},
  };
  for (const Case& c : cases) {
    ResourceRules bad(RULES_MAIN);
    RulePackage p;
    p.name = "/x.dat#";
    p.rules.push_back(rule(".a", c.key.c_str(), c.folder.c_str()));
    bad.packages().push_back(p);
    MemoryStream s;
    ASSERT_GT(bad.write(s), 0);
    s.seekTo(0);
    ResourceRules back(RULES_MAIN);
    EXPECT_EQ(-1, back.read(s)) << c.what;
  }
  // A count far beyond the bytes is refused before anything is allocated.
  MemoryStream huge;
  // The stream holds nothing but this count of 4294967280 packages, so it must be judged against
  // the bytes that are left.
  huge.writeValue(uint32_t(0xFFFFFFF0u));
  huge.seekTo(0);
  ResourceRules back(RULES_MAIN);
  EXPECT_EQ(-1, back.read(huge));
}

TEST_F(ResourceRulesTest, FilterDropsUnpackagedSourcesAndMovesTheLastRuleIn) {
  ResourceRules rules(RULES_MAIN);
  RulePackage p;
  p.name = "/p#";
  // Traced: ".psd" goes and the last rule, ".jpg@ui", takes its place. ".tga" goes and ".sf_part"
  // moves in, which goes as well and brings in ".swf", which goes too and brings in ".lua@bin". A
  // rule moved in must therefore be examined before the loop goes on, or ".sf_part" would survive.
  p.rules = {rule(".psd", ".psd", "a"), rule(".png", ".png@ui", "b"), rule(".tga", ".tga", "c"),
             rule(".lua", ".lua@bin", "d"), rule(".swf", ".swf", "e"),
             rule(".sf_part", ".sf_part", "f"), rule(".jpg", ".jpg@ui", "g")};
  rules.packages().push_back(p);
  rules.filter();
  std::vector<std::string> keys;
  for (const ResourceRule& r : rules.packages()[0].rules) keys.push_back(r.key);
  // The order is part of the expectation. Filtering does not keep the original order, so rule
  // numbers taken before it no longer fit afterwards.
  EXPECT_EQ((std::vector<std::string>{".jpg@ui", ".png@ui", ".lua@bin"}), keys);
}

TEST_F(ResourceRulesTest, SelectingAPackagePublishesItsPathForTheSet) {
  ResourceRules rules(RULES_MAIN);
  ASSERT_TRUE(rules.load(false));
  paths.set(PATH_RULES_SET_SUFFIX, "2");
  // Starting at 99 shows that both outputs are really written, since the depth expected for this
  // rule is 0.
  uint32_t depth = 99, kind = 99;
  // With -1 as the rule number the package index decides, and the first rule of that package is
  // selected: here package 1 and its ".lua@bin".
  EXPECT_EQ(0, rules.processFile(-1, 1, &depth, &kind));
  EXPECT_EQ(0u, depth);
  EXPECT_EQ(RULE_ALT_ROOT, kind);
  // The suffix "2" replaces the "#" of "/game.dat#", and the result is joined to the rules root.
  // The package stays under that root even though the rule's source folder uses another one.
  EXPECT_EQ("\\game\\bin\\game.dat2", paths.get(PATH_RULE_PACKAGE_PATH));
  EXPECT_EQ("game.dat2", paths.get(PATH_RULE_PACKAGE_FILE));
  EXPECT_EQ(".lua", paths.get(PATH_RULE_SOURCE_EXTENSION));
  EXPECT_EQ(".lua@bin", paths.get(PATH_RULE_KEY));
  // A rule of kind 8 takes its folder from the alternative root.
  EXPECT_EQ("\\game\\alt", paths.get(PATH_RULE_SOURCE_BASE));
  EXPECT_EQ("\\game\\alt\\.script.compiled", paths.get(PATH_RULE_SOURCE_FOLDER));

  // The seven packages have the indices 0 to 6, so 7 is the first one outside. Both output
  // pointers may be null.
  EXPECT_EQ(RULE_BAD_PACKAGE, rules.processFile(-1, 7, nullptr, nullptr));
}

TEST_F(ResourceRulesTest, SelectingTheNthRuleCountsThroughAllPackages) {
  ResourceRules rules(RULES_MAIN);
  ASSERT_TRUE(rules.load(false));
  // Rule 2 is the first rule of the second package; "$" is the language.
  EXPECT_EQ(0, rules.processFile(0, -1, nullptr, nullptr));
  EXPECT_EQ(".ptxt4@loc", paths.get(PATH_RULE_KEY));
  EXPECT_EQ("\\game\\bin\\.text\\locales\\en", paths.get(PATH_RULE_SOURCE_FOLDER));
  // The first package has two rules, so number 3 is the second rule of the second package.
  EXPECT_EQ(0, rules.processFile(3, -1, nullptr, nullptr));
  EXPECT_EQ(".sf@ui", paths.get(PATH_RULE_KEY));
  EXPECT_EQ("\\game\\bin\\.texture\\en\\game\\.menu", paths.get(PATH_RULE_SOURCE_FOLDER));
  // With 64 rules in total, 63 is the last valid number. Number 64 gives RULE_NONE_LEFT, which
  // tells a caller counting upwards where to stop.
  EXPECT_EQ(0, rules.processFile(63, -1, nullptr, nullptr));
  EXPECT_EQ(".ogg@music", paths.get(PATH_RULE_KEY));
  EXPECT_EQ(RULE_NONE_LEFT, rules.processFile(64, -1, nullptr, nullptr));
}

TEST_F(ResourceRulesTest, DebugRulesAreSkippedOnlyWhenAsked) {
  ResourceRules rules(RULES_EXTERNAL);
  {
    LogCapture log;
    ASSERT_TRUE(rules.load(true));
    // The debug rule is not removed by loading. It keeps its number, and selecting it returns a
    // code of its own, so a caller can go on with the next number.
    EXPECT_EQ(RULE_SKIPPED_DEBUG, rules.processFile(0, -1, nullptr, nullptr));
    EXPECT_TRUE(log.has("Ignore debug resource [.jpg] from [assets]"));
  }
  // Loading again on the same object must also take back the wish to skip debug rules.
  ASSERT_TRUE(rules.load(false));
  // A rule's folder is joined to PATH_RULES_ROOT, so the external root has to be copied there
  // before a rule of this set is selected.
  paths.set(PATH_RULES_ROOT, paths.get(PATH_EXTERNAL_ROOT));
  EXPECT_EQ(0, rules.processFile(0, -1, nullptr, nullptr));
  EXPECT_EQ("\\game\\ext\\assets", paths.get(PATH_RULE_SOURCE_FOLDER));
}

TEST(ExpandPlaceholders, ReplacesSetSuffixAndLanguage) {
  EXPECT_EQ("/game.dat1", expandPlaceholders("/game.dat#", "1", "en"));
  // An empty suffix removes the "#" entirely, which gives the plain package name.
  EXPECT_EQ("/game.dat", expandPlaceholders("/game.dat#", "", "en"));
  EXPECT_EQ(".texture\\de\\x\\de", expandPlaceholders(".texture\\$\\x\\$", "", "de"));
  EXPECT_EQ("plain", expandPlaceholders("plain", "3", "ru"));
}

namespace {

// One package of one rule in the binary form, field by field.
const std::string kOneRule =
    hex("01 00 00 00") +                // package count
    hex("05") +                         // not read
    hex("06") +                         // not read
    hex("0a 00") + "/game.dat#" +       // package name
    hex("01 00 00 00") +                // rule count
    hex("0a 00 00 00") +                // kind: debug, alternative root
    hex("01 00") + "@" +                // prefix
    hex("04 00") + ".lua" +             // source extension
    hex("08 00") + ".lua@bin" +         // key
    hex("02 00 00 00") +                // parent levels
    hex("10 00") + ".script.compiled" + // folder
    hex("03 00 00 00");                 // start depth

}  // namespace

TEST_F(ResourceRulesTest, GoldenRuleReadsAndWritesItsBytes) {
  // Checks the hand-written form: 6 bytes up to the package name, 12 for the name, 4 for the rule
  // count and 49 for the rule make 71.
  ASSERT_EQ(71u, kOneRule.size());
  MemoryStream in(kOneRule.data(), int32_t(kOneRule.size()));
  ResourceRules rules(RULES_MAIN);
  ASSERT_EQ(71, rules.read(in));
  ASSERT_EQ(1u, rules.packages().size());
  const RulePackage& p = rules.packages()[0];
  // The two bytes marked as not read are still kept, and the write below must return them
  // unchanged.
  EXPECT_EQ(5, p.reserved[0]);
  EXPECT_EQ(6, p.reserved[1]);
  EXPECT_EQ("/game.dat#", p.name);
  ASSERT_EQ(1u, p.rules.size());
  const ResourceRule& r = p.rules[0];
  // The stored kind 0x0a is 10, the sum of the debug bit 2 and the alternative root bit 8.
  EXPECT_EQ(RULE_DEBUG | RULE_ALT_ROOT, r.kind);
  EXPECT_EQ("@", r.prefix);
  EXPECT_EQ(".lua", r.sourceExtension);
  EXPECT_EQ(".lua@bin", r.key);
  // Parent levels and start depth are 0 in the built-in main rules. The different values 2 and 3
  // used here would reveal the two fields being swapped.
  EXPECT_EQ(2u, r.parentLevels);
  EXPECT_EQ(".script.compiled", r.folder);
  EXPECT_EQ(3u, r.startDepth);

  MemoryStream out;
  EXPECT_EQ(71, rules.write(out));
  EXPECT_EQ(hexOf(kOneRule),
            hexOf(std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()))));
}

TEST_F(ResourceRulesTest, GoldenRuleCutAnywhereIsRefused) {
  for (size_t cut = 0; cut < kOneRule.size(); ++cut) {
    MemoryStream in(kOneRule.data(), int32_t(cut));
    ResourceRules rules(RULES_MAIN);
    // The rules start out filled, so the empty list checked below proves that a failed read also
    // drops what was there before.
    rules.packages() = ResourceRules::builtinPackages(RULES_EXTERNAL);
    EXPECT_EQ(-1, rules.read(in)) << cut;
    EXPECT_TRUE(rules.packages().empty()) << cut;
  }
}

namespace {

// What selecting a rule did when every slot set rebuilt the derived slots:
// the same seven sets, one at a time, on a table without a batch.
void selectOneSetAtATime(PathTable& t, const RulePackage& p, const ResourceRule& r) {
  const std::string suffix = t.get(PATH_RULES_SET_SUFFIX);
  const std::string language = t.get(PATH_RULES_LANGUAGE);
  const std::string name = expandPlaceholders(p.name, suffix, language);
  t.set(PATH_RULE_SOURCE_BASE,
        t.get((r.kind & RULE_ALT_ROOT) ? PATH_RULES_ALT_ROOT : PATH_RULES_ROOT));
  t.set(PATH_RULE_SOURCE_EXTENSION, r.sourceExtension);
  t.set(PATH_RULE_KEY, r.key);
  t.set(PATH_RULE_PACKAGE_NAME, name);
  t.set(PATH_RULE_FOLDER, expandPlaceholders(r.folder, suffix, language));
  // Takes the part after the last separator, so "/game.dat2" gives "game.dat2". A name without one
  // stays whole, because npos + 1 is 0.
  t.set(PATH_RULE_PACKAGE_FILE, name.substr(name.find_last_of("\\/") + 1));
  t.set(PATH_RULE_PREFIX, r.prefix);
}

}  // namespace

// The program keeps the blocks that the build packed; they must be exactly
// what compressing the tables' binary form gives.
TEST_F(ResourceRulesTest, TheStoredBlocksAreTheTablesCompressed) {
  for (int kind : {RULES_MAIN, RULES_EXTERNAL}) {
    SCOPED_TRACE(kind);
    ResourceRules rules(kind);
    rules.packages() = ResourceRules::builtinPackages(kind);
    MemoryStream plain;
    ASSERT_GT(rules.write(plain), 0);
    MemoryStream packed;
    // Uses compression level 9, and the stored block must match it byte for byte. After a change
    // to a table, the blocks have to be packed again or this comparison fails.
    ASSERT_GT(plain.writeBlock(packed, true, 9), 0);
    MemoryStream stored;
    ASSERT_TRUE(ResourceRules::builtinBlock(kind, stored));
    // The block is handed out positioned at its start, so a caller can read it without a rewind.
    EXPECT_EQ(0, stored.tell());
    EXPECT_EQ(hexOf(bytesOf(packed)), hexOf(bytesOf(stored)));
  }
}

// Selecting a rule rebuilds the derived slots once; every slot must come out
// as it did when each of the rule's slot sets rebuilt them.
TEST_F(ResourceRulesTest, SelectingARuleLeavesEverySlotAsSetsOneAtATimeDo) {
  // These slots take no part in a rule, but filling them gives the table more to keep intact while
  // a rule is selected.
  paths.set(PATH_EXE_NAME, "Game");
  paths.set(PATH_APP_DATA, "\\home\\User\\.local\\share");
  paths.set(PATH_USER_FOLDER_NAME, "Fenwold\\Harbour Lights");
  struct Case {
    int kind;
    bool filtered;
    const char* setSuffix;
    const char* language;
  };
  // The cases cover an empty and a set suffix, a language in capitals, and the main rules both
  // filtered and whole, since filtering changes which rule follows which.
  const Case cases[] = {
      {RULES_MAIN, true, "", "en"},
      {RULES_MAIN, true, "2", "DE"},
      {RULES_MAIN, false, "1", "ru"},
      {RULES_EXTERNAL, false, "", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " set [" + c.setSuffix +
                 "] language " + c.language);
    paths.set(PATH_RULES_SET_SUFFIX, c.setSuffix);
    paths.set(PATH_RULES_LANGUAGE, c.language);
    // Copied after the suffix and language are set, so both tables start equal. They are then
    // carried from rule to rule without a reset, so a value left over from the previous rule shows
    // up as a difference.
    PathTable oneByOne = paths;
    ResourceRules rules(c.kind);
    ASSERT_TRUE(rules.load(false));
    if (c.filtered) rules.filter();
    // Counts through all packages in the order of the two loops, which is the numbering
    // processFile() uses.
    int n = 0;
    for (const RulePackage& p : rules.packages()) {
      for (const ResourceRule& r : p.rules) {
        ASSERT_GE(rules.processFile(n, -1, nullptr, nullptr), 0) << n;
        selectOneSetAtATime(oneByOne, p, r);
        // Compares the whole table and not just the rule's slots, so a change to a slot that
        // should have been left alone is caught as well.
        for (int slot = 0; slot < PathTable::kSlotCount; ++slot) {
          ASSERT_EQ(oneByOne.get(slot), paths.get(slot)) << "rule " << n << " slot " << slot;
        }
        ++n;
      }
    }
    // By now n is the number of rules in the set, for example 64 for the unfiltered main rules,
    // and so the first number without a rule.
    EXPECT_EQ(RULE_NONE_LEFT, rules.processFile(n, -1, nullptr, nullptr));
  }
}

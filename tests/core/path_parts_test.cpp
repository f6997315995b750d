/*
 * Checks how PathParts cuts path texts into components, joins them again with backslashes and
 * edits the last one. Each test builds its own object, feeds it through the constructor, split or
 * append, then reads back the component list or the joined text. The order of split calls matters,
 * because a text adds to what earlier ones left unless it names a drive, which starts afresh. The
 * limits of texts, components and extensions are probed right at their edges.
 */
#include "core/path_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

std::vector<std::string> componentsOf(const PathParts& p) {
  std::vector<std::string> out;
  for (int i = 0; i < p.count(); ++i) out.push_back(p.component(i));
  return out;
}

}  // namespace

TEST(PathParts, SplitsDrivePathsWithSlashesQuotesAndDoubledSeparators) {
  PathParts p("c:/Games//My \"Best\" Game/data/file.txt");
  EXPECT_EQ(componentsOf(p),
            (std::vector<std::string>{"c:", "Games", "My Best Game", "data", "file.txt"}));
  EXPECT_EQ(p.join(), "c:\\Games\\My Best Game\\data\\file.txt");
  EXPECT_FALSE(p.rooted());
}

// "one/two" adds its two components to "d:" and "base", giving four; "e:\other\x.dat" discards all
// four, so three remain.
TEST(PathParts, RelativeTextsAppendAndDrivesReplace) {
  PathParts p("d:\\base");
  p.split("one/two");
  EXPECT_EQ(p.count(), 4);
  EXPECT_EQ(p.join(), "d:\\base\\one\\two");
  p.split("e:\\other\\x.dat");
  EXPECT_EQ(componentsOf(p), (std::vector<std::string>{"e:", "other", "x.dat"}));
}

TEST(PathParts, AHostRootIsKeptOnlyForTheFirstText) {
  PathParts p("\\home\\u\\.local\\share");
  EXPECT_TRUE(p.rooted());
  p.split("Company\\App");
  // A leading separator of a later text is only a separator.
  p.split("\\log");
  EXPECT_EQ(p.join(), "\\home\\u\\.local\\share\\Company\\App\\log");
  // The root separator is not a component of its own: join(1) gives it together with "home".
  EXPECT_EQ(p.join(1), "\\home");
  EXPECT_EQ(PathParts("\\").join(), "\\");
  PathParts relative("log/");
  EXPECT_EQ(relative.join(), "log");
}

TEST(PathParts, JoinCountsComponents) {
  PathParts p("a\\b\\c");
  struct Case {
    int n;
    const char* joined;
  };
  // A count of -1 or one beyond the end joins everything, and 0 still gives the first component,
  // as 1 does.
  const Case cases[] = {{-1, "a\\b\\c"}, {0, "a"}, {1, "a"}, {2, "a\\b"}, {3, "a\\b\\c"}, {9, "a\\b\\c"}};
  for (const Case& c : cases) EXPECT_EQ(p.join(c.n), c.joined) << c.n;
  EXPECT_EQ(PathParts().join(), "");
}

TEST(PathParts, EmptyNullAndOverlongTextsAddNothing) {
  PathParts p("x");
  p.split(static_cast<const char*>(nullptr));
  p.split("");
  // The limit on a whole text comes before the one on a component: 2048 characters are refused
  // outright, while 2047 are accepted and then cut to a single component of 1023.
  p.split(std::string(2048, 'a'));
  EXPECT_EQ(p.count(), 1);
  p.split(std::string(2047, 'a'));
  ASSERT_EQ(p.count(), 2);
  // A component keeps at most 1023 characters.
  EXPECT_EQ(p.component(1).size(), 1023u);
}

TEST(PathParts, AppendTakesTheOtherComponents) {
  PathParts a("\\root\\x");
  PathParts b("y\\z");
  a.append(b);
  EXPECT_EQ(a.join(), "\\root\\x\\y\\z");
  // An empty object also takes over the root of the path appended to it, so the result starts with
  // a separator.
  PathParts empty;
  empty.append(PathParts("\\r\\s"));
  EXPECT_EQ(empty.join(), "\\r\\s");
}

TEST(PathParts, ExtensionsOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* stripped;
    const char* extension;
  };
  // Only the last dot of the last component counts, so "dir.d" is left alone and ".tar" stays. A
  // name that begins with its only dot, such as ".profile", is reported as an extension but not
  // stripped.
  const Case cases[] = {
      {"dir.d\\name.tar.gz", "dir.d\\name.tar", ".gz"},
      {"a\\.profile", "a\\.profile", ".profile"},
      {"a\\plain", "a\\plain", ""},
      {"a\\trailing.", "a\\trailing", "."},
  };
  for (const Case& c : cases) {
    PathParts p(c.path);
    EXPECT_EQ(p.extension(), c.extension) << c.path;
    p.stripExtension();
    EXPECT_EQ(p.join(), c.stripped) << c.path;
  }
  PathParts p("f\\scene.old.ms4");
  p.setExtension(".rmap");
  EXPECT_EQ(p.join(), "f\\scene.old.rmap");
  PathParts none;
  none.setExtension(".log");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.stripExtension(), -1);
}

TEST(PathParts, AnOverlongExtensionIsLoggedAndCut) {
  LogCapture log;
  PathParts p("file." + std::string(200, 'e'));
  std::string ext = p.extension();
  EXPECT_EQ(ext.size(), PathParts::kMaxExtension);
  EXPECT_TRUE(log.has("Can't add string to start : Out of pre-allocated buffer size"));
}

TEST(PathParts, SetExtensionStaysWithinAComponent) {
  // 1022 characters plus the 4 of ".log" would make 1026, so the result is cut to the component
  // limit of 1023.
  PathParts p(std::string(1022, 'n'));
  p.setExtension(".log");
  EXPECT_EQ(p.last().size(), 1023u);
}

TEST(PathParts, EndsWith) {
  PathParts p("a\\data.txt");
  EXPECT_TRUE(p.endsWith(".txt"));
  EXPECT_TRUE(p.endsWith("data.txt"));
  // The comparison looks at the last component alone, so a text that spans a separator does not
  // match even when it equals the whole path.
  EXPECT_FALSE(p.endsWith("a\\data.txt"));
  EXPECT_FALSE(p.endsWith(nullptr));
  EXPECT_FALSE(PathParts().endsWith(""));
}

// The World's shell requests: web pages only over http and https, folders
// handed to the explorer as one argument, external resources kept inside the
// executable's folder, and each member reporting whether it asked.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/path_table.h"
#include "platform/shell.h"
#include "script/script_world.h"
#include "tests/script/script_host.h"

namespace {

class WorldShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::test::clearShellRequests();
    ASSERT_TRUE(host.open());
    g_paths->set(PATH_EXTERNAL_ROOT, "C:\\game\\bin");
  }
  void TearDown() override {
    platform::test::setShellUnavailable(false);
    platform::test::clearShellRequests();
  }

  // Runs `call` (a World member) and answers its result as text.
  std::string call(const std::string& call) {
    EXPECT_EQ("", host.run("answer = tostring(" + call + ")"));
    return host.global("answer");
  }

  ScriptHost host;
  LogCapture log;
};

}  // namespace

TEST_F(WorldShellTest, OpenWebAcceptsOnlyHttpAndHttps) {
  const struct {
    const char* target;
    bool accepted;
  } cases[] = {
      {"https://example.org", true}, {"HTTP://example.org/a?b=c", true},
      {"file:///x", false},          {"C:\\Windows\\system32\\calc.exe", false},
      {"", false},                   {"javascript:alert(1)", false},
      {"https:", false},             {" https://example.org", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    platform::test::clearShellRequests();
    log.clear();
    const std::string answer = call(std::string("world:openWeb('") + c.target + "')");
    EXPECT_EQ(c.accepted ? "true" : "false", answer);
    const auto requests = platform::test::shellRequests();
    if (c.accepted) {
      ASSERT_EQ(1u, requests.size());
      EXPECT_EQ("open", requests[0].verb);
      EXPECT_EQ(c.target, requests[0].program);
    } else {
      EXPECT_TRUE(requests.empty());
      EXPECT_TRUE(log.contains("only http and https addresses are opened"));
    }
  }
  EXPECT_EQ(0, platform::test::processesStarted());
}

TEST_F(WorldShellTest, OpenExtResourcePassesTheJoinedFolderAsOneArgument) {
  EXPECT_EQ("true", call("world:openExtResource('docs\\\\manual x & y.pdf')"));
  const auto requests = platform::test::shellRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("explorer", requests[0].program);
  ASSERT_EQ(1u, requests[0].arguments.size());
  EXPECT_EQ("C:\\game\\bin\\docs\\manual x & y.pdf", requests[0].arguments[0]);
  EXPECT_EQ(0, platform::test::processesStarted());
}

TEST_F(WorldShellTest, OpenExtResourceRefusesNamesLeavingTheFolder) {
  // Lua text: "\\" is one backslash, "\"" a quote.
  const char* names[] = {"..\\\\x",       "a\\\\..\\\\..\\\\x", "../x",
                         "\\\\x",         "/etc/passwd",      "C:\\\\x",
                         "C:x",           "a\\\\. .\\\\x",   "...",
                         "\\\"..\\\"\\\\x"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    log.clear();
    EXPECT_EQ("false", call(std::string("world:openExtResource('") + name + "')"));
    EXPECT_TRUE(log.contains("it leaves the game folder"));
  }
  EXPECT_TRUE(platform::test::shellRequests().empty());
}

TEST_F(WorldShellTest, OpenWebExplorerHandsTheTextOverAsOneArgument) {
  EXPECT_EQ("true", call("world:openWebExplorer('C:\\\\a b\" /select,calc')"));
  const auto requests = platform::test::shellRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("explorer", requests[0].program);
  ASSERT_EQ(1u, requests[0].arguments.size());
  EXPECT_EQ("C:\\a b\" /select,calc", requests[0].arguments[0]);
}

TEST_F(WorldShellTest, EachMemberReportsARequestThatCouldNotBeMade) {
  platform::test::setShellUnavailable(true);
  EXPECT_EQ("false", call("world:openWeb('https://example.org')"));
  EXPECT_EQ("false", call("world:openWebExplorer('C:\\\\x')"));
  EXPECT_EQ("false", call("world:openExtResource('x')"));
}

// Names mutated at random with the characters that shape paths: whatever a
// script passes, a request that is made names a folder inside the root.
TEST_F(WorldShellTest, MutatedNamesNeverReachOutsideTheFolder) {
  const char pieces[] = {'.', '.', '\\', '/', ':', '"', ' ', 'a'};
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  ScriptWorld& world = host.engine().bindings().world();
  const std::string root = "C:\\game\\bin";
  int made = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string name = "docs\\manual.pdf";
    const int edits = 1 + int(next() % 6);
    for (int i = 0; i < edits; ++i) {
      const size_t at = next() % (name.size() + 1);
      name.insert(name.begin() + long(at), pieces[next() % sizeof pieces]);
    }
    platform::test::clearShellRequests();
    if (!world.openExtResource(name.c_str())) continue;
    ++made;
    const auto requests = platform::test::shellRequests();
    ASSERT_EQ(1u, requests.size()) << name;
    ASSERT_EQ(1u, requests[0].arguments.size()) << name;
    const std::string& folder = requests[0].arguments[0];
    ASSERT_EQ(0u, folder.rfind(root, 0)) << name << " -> " << folder;
    // Every component after the root is an ordinary name.
    size_t start = root.size();
    while (start < folder.size()) {
      ASSERT_EQ('\\', folder[start]) << name << " -> " << folder;
      size_t end = folder.find('\\', start + 1);
      if (end == std::string::npos) end = folder.size();
      const std::string part = folder.substr(start + 1, end - start - 1);
      ASSERT_EQ(std::string::npos, part.find(':')) << name << " -> " << folder;
      const bool dotsAndSpaces = part.find_first_not_of(". ") == std::string::npos;
      ASSERT_FALSE(dotsAndSpaces && std::count(part.begin(), part.end(), '.') >= 2)
          << name << " -> " << folder;
      start = end;
    }
  }
  // Both sides were exercised: some names passed, some were refused.
  EXPECT_GT(made, 100);
  EXPECT_LT(made, 1900);
}

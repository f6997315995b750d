// The sample's start script applies the options once: the first run writes
// "setup.ini" into the per-user folder and the next run reads it back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/sample_root_copy.h"
#include "tests/support/test_support.h"

namespace {

std::string findFile(const std::string& folder, const char* name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (entry.path().filename() == name) return readHostFile(entry.path().string());
  }
  return std::string();
}

// Runs the built game on `root`, its copy of the run-time root; a run that
// never ends is killed after two minutes (the whole story, its menu and its
// closing card included, takes well under one even under the sanitizers).
int runSample(const SampleRootCopy& root, const TempDir& home) {
  const std::string command = "timeout -s KILL 120 env XDG_DATA_HOME='" + home.hostPath("data") +
                              "' XDG_RUNTIME_DIR='" + home.host() + "' '" + root.game() +
                              "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SampleOptions, TheFirstRunWritesSetupIniAndTheNextReadsIt) {
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  TempDir home;
  ASSERT_EQ(0, runSample(root, home));
  const std::string first = findFile(home.hostPath("data"), "game.log");
  EXPECT_NE(std::string::npos, first.find("Can't read configuration file")) << first;
  const std::string ini = findFile(home.hostPath("data"), "setup.ini");
  for (const char* text : {"[video]", ";In window mode game performance slightly degrade",
                           ";Possible values is:", "[sound]", "[keys]", "\r\nforward_0 ",
                           " = KEY_W\r\n"}) {
    EXPECT_NE(std::string::npos, ini.find(text)) << text << "\n" << ini;
  }

  ASSERT_EQ(0, runSample(root, home));
  const std::string second = findFile(home.hostPath("data"), "game.log");
  EXPECT_NE(std::string::npos, second.find("Called exit from script")) << second;
  EXPECT_EQ(std::string::npos, second.find("Can't read configuration file")) << second;
  EXPECT_EQ(std::string::npos, second.find("SCRIPT crashed")) << second;
}

// The sample's content build (sample/make-runtime.sh) as the build runs it:
// a source with a mistake fails the build with the failing tool's message as
// the last line of output and leaves the last good run-time root in place; a
// good build replaces the root whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Standard output and error together.
using ScriptRun = ShellRun;

// Copies the sample's sources into `dir`/sample, with the dialog source
// given, and runs the content build into `dir`/build (with `packages`, the
// packages the build expects, as the build passes them).
ScriptRun buildSampleRoot(const TempDir& dir, const std::string& dialog,
                          const std::string& packages = "") {
  const fs::path source = fs::path(testSourceDir()) / "sample";
  const fs::path sample = fs::path(dir.host()) / "sample";
  std::error_code ec;
  fs::copy(source, sample, fs::copy_options::recursive, ec);
  if (ec) return {};
  dir.writeFile("sample/source/.dialog/intro.txt", dialog);
  const std::string bin = std::string(testBinaryDir()) + "/bin/";
  const std::string command = "PACKAGES='" + packages + "' LUAC=luac5.1 SHADERPACK='" + bin +
                              "shaderpack' CONTENTGEN='" + bin +
                              "contentgen' RESPACK='" + bin + "respack' GAME='" + bin +
                              "game' bash '" + (source / "make-runtime.sh").string() + "' '" +
                              sample.string() + "' '" + dir.hostPath("build") + "' 2>&1";
  return runShell(command);
}

std::string lastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t at = t.rfind('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

std::string sampleDialog() {
  return readHostFile(std::string(testSourceDir()) + "/sample/source/.dialog/intro.txt");
}

TEST(SampleRuntimeBuild, AMistakeKeepsTheLastGoodRootAndEndsOnTheToolsMessage) {
  TempDir dir;
  // The last good root.
  dir.writeFile("build/runtime/data.txt", "");
  dir.writeFile("build/runtime/bin/game.dat", "the last good package");
  std::string dialog = sampleDialog();
  const size_t at = dialog.find("cmd 0.2 script - hello");
  ASSERT_NE(std::string::npos, at);
  dialog.replace(at, 3, "cmnd");
  const ScriptRun run = buildSampleRoot(dir, dialog);
  EXPECT_NE(0, run.code) << run.output;
  EXPECT_EQ("contentgen: intro.txt line 11: unknown statement [cmnd]", lastLine(run.output))
      << run.output;
  EXPECT_EQ(lastLine(run.output) + "\n", dir.readFile("build/sample-runtime.error"));
  EXPECT_EQ("the last good package", dir.readFile("build/runtime/bin/game.dat"));
  std::error_code ec;
  EXPECT_FALSE(fs::exists(dir.hostPath("build/runtime.new"), ec));
}

TEST(SampleRuntimeBuild, AGoodBuildReplacesTheRootWhole) {
  TempDir dir;
  dir.writeFile("build/runtime/bin/stale.dat", "from an older build");
  dir.writeFile("build/sample-runtime.error", "an older failure\n");
  const ScriptRun run = buildSampleRoot(dir, sampleDialog());
  ASSERT_EQ(0, run.code) << run.output;
  std::error_code ec;
  EXPECT_TRUE(fs::is_regular_file(dir.hostPath("build/runtime/data.txt"), ec));
  EXPECT_TRUE(fs::is_regular_file(dir.hostPath("build/runtime/bin/game"), ec));
  EXPECT_GT(fs::file_size(dir.hostPath("build/runtime/bin/game.dat"), ec), 0u);
  EXPECT_FALSE(fs::exists(dir.hostPath("build/runtime/bin/stale.dat"), ec));
  EXPECT_FALSE(fs::exists(dir.hostPath("build/runtime.new"), ec));
  EXPECT_FALSE(fs::exists(dir.hostPath("build/sample-runtime.error"), ec));
  // Nothing the sample's own sources hold makes a tool complain.
  EXPECT_EQ(std::string::npos, run.output.find("SysError")) << run.output;
  // The checksums of what it wrote, for run-game.sh to find a damaged file.
  const std::string sums = dir.readFile("build/sample-runtime.sha256");
  for (const char* file : {"  data.txt\n", "  bin/game\n", "  bin/game.dat\n", "  bin/art.dat\n",
                           "  bin/assets/splash_screen.jpg\n"}) {
    EXPECT_NE(std::string::npos, sums.find(file)) << file << " in " << sums;
  }
  const std::string check = "cd '" + dir.hostPath("build/runtime") +
                            "' && sha256sum --quiet --status -c ../sample-runtime.sha256";
  EXPECT_EQ(0, std::system(check.c_str()));
  dir.writeFile("build/runtime/bin/art.dat", "damaged");
  EXPECT_NE(0, std::system((check + " 2>/dev/null").c_str()));
}

// The packages respack writes are the ones the build lists as its outputs,
// so that a deleted one is made again: a list that differs fails the step
// with both lists and keeps the last good root.
TEST(SampleRuntimeBuild, PackagesTheBuildDoesNotListFailTheStep) {
  TempDir dir;
  dir.writeFile("build/runtime/bin/game.dat", "the last good package");
  const ScriptRun run = buildSampleRoot(dir, sampleDialog(), "game.dat music.dat");
  EXPECT_NE(0, run.code) << run.output;
  EXPECT_EQ("sample: respack wrote the packages [ambient.dat anim.dat art.dat game.dat music.dat "
            "sound.dat], the build lists [game.dat music.dat] (sample/CMakeLists.txt)",
            lastLine(run.output))
      << run.output;
  EXPECT_EQ(lastLine(run.output) + "\n", dir.readFile("build/sample-runtime.error"));
  EXPECT_EQ("the last good package", dir.readFile("build/runtime/bin/game.dat"));
}

// Every file the content build writes into the root is an output of the
// build, so that ninja makes the root again when one is gone.
TEST(SampleRuntimeBuild, EveryFileOfTheRootIsAnOutputOfTheBuild) {
  const fs::path build = testBinaryDir();
  std::error_code ec;
  if (!fs::is_regular_file(build / "build.ninja", ec)) GTEST_SKIP() << "not a Ninja build";
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(build / "runtime", ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), build / "runtime").string();
    // What runs write into the root (a traced rain map) is not the build's.
    if (relative.rfind("bin/.text/", 0) == 0) continue;
    files.push_back(relative);
  }
  ASSERT_GT(files.size(), 8u);
  for (const std::string& file : files) {
    const std::string query = "ninja -C '" + build.string() + "' -t query 'runtime/" + file +
                              "' 2>&1";
    const std::string out = runShell(query).output;
    EXPECT_NE(std::string::npos, out.find("sample/make-runtime.sh")) << file << ": " << out;
  }
}

}  // namespace

// The built game on the sample root when something around it is broken, as
// a person meets it at a terminal: a package deleted, the per-user folder
// or the save folder on a read-only mount (which even root cannot write),
// the save folder on a full disk. Each run ends by itself, says on standard
// error what a person must know, and loses nothing that was there. The
// mounts are made in a mount namespace of the run's own (unshare), and the
// cases skip where the machine allows none.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sample_root_copy.h"
#include "tests/support/test_support.h"

namespace {

struct GameRun {
  int code = -1;  // -1: it did not end by itself (a signal or the time limit)
  std::vector<std::string> errors;  // the lines of standard error
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the game with its per-user folders in `home`, between `prepare` and
// `after` (shell commands, run in a mount namespace of the run's own when
// `ownMounts` is set), standard error kept.
GameRun runGame(const SampleRootCopy& root, const TempDir& home, const std::string& prepare = "",
                bool ownMounts = false, const std::string& after = "") {
  const std::string errors = home.hostPath("stderr.txt");
  std::string script = prepare;
  script += "timeout -s KILL 120 env " + cleanGameEnvironment() +
            "ENGINE_PLATFORM=headless XDG_DATA_HOME=" + shellQuoted(home.hostPath("data")) +
            " XDG_RUNTIME_DIR=" + shellQuoted(home.host()) + " " + shellQuoted(root.game()) +
            " >/dev/null 2>" + shellQuoted(errors) + "; status=$?; " + after + " exit $status";
  // The script goes to a file: its own quotes need no escaping.
  const std::string file = home.hostPath("run.sh");
  home.writeFile("run.sh", script + "\n");
  std::string command = (ownMounts ? "unshare -rm sh " : "sh ") + shellQuoted(file);
  GameRun run;
  const int status = std::system(command.c_str());
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    run.code = code == 137 || code == 124 ? -1 : code;
  }
  run.errors = linesOf(readHostFile(errors));
  return run;
}

bool mountNamespacesWork() {
  return std::system("unshare -rm sh -c 'mount -t tmpfs tmpfs /mnt' >/dev/null 2>&1") == 0;
}

int countStarting(const std::vector<std::string>& lines, const std::string& start) {
  int n = 0;
  for (const std::string& line : lines) n += line.rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

const char* const kUserFolder = "data/fenwold/harbour lights";

}  // namespace

TEST(SampleRuntimeFailures, AMissingPackageEndsWithOneLineThatNamesWhatWasMissing) {
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  std::filesystem::remove(root.hostPath("bin/art.dat"));
  TempDir home;
  const GameRun run = runGame(root, home);
  EXPECT_EQ(0, run.code) << "the engine goes on without its content";
  ASSERT_EQ(1, countStarting(run.errors, "game: ")) << joined(run.errors);
  const std::string log = home.hostPath(std::string(kUserFolder) + "/log/game.log");
  const std::regex line("game: ([0-9]+) resources? (was|were) not found \\(the first: ([^)]+)\\); "
                        "the log is (.*)");
  std::smatch match;
  const std::string& said = run.errors.back();
  ASSERT_TRUE(std::regex_match(said, match, line)) << said;
  EXPECT_GE(std::stoi(match[1].str()), 1);
  // The first missing file is one the art package held, and the log that
  // lists them all is the one named.
  EXPECT_NE(std::string::npos, readHostFile(log).find("[" + match[3].str())) << said;
  EXPECT_TRUE(std::filesystem::equivalent(match[4].str(), log)) << said;
}

// How a file of the sample's content is damaged before it is packed.
enum class Damage { kOneByteShort, kEightBytesTwice, kHalfGone };

std::string damaged(const std::string& bytes, Damage damage) {
  switch (damage) {
    case Damage::kOneByteShort: return bytes.substr(0, bytes.size() - 1);
    case Damage::kEightBytesTwice: {
      const size_t middle = bytes.size() / 2;
      return bytes.substr(0, middle) + bytes.substr(middle, 8) + bytes.substr(middle);
    }
    case Damage::kHalfGone: return bytes.substr(0, bytes.size() / 2);
  }
  return bytes;
}

// Packs the sample's content again into the root's packages (the build's
// staged sources, with one file damaged); false when it could not.
bool repackWithDamage(const SampleRootCopy& root, const std::string& file, Damage damage) {
  namespace fs = std::filesystem;
  TempDir stage;
  std::error_code ec;
  fs::copy(std::string(testBinaryDir()) + "/sample-source", stage.hostPath("source"),
           fs::copy_options::recursive, ec);
  if (ec) return false;
  const std::string path = stage.hostPath("source/" + file);
  const std::string bytes = readHostFile(path);
  if (bytes.size() < 16) return false;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const std::string written = damaged(bytes, damage);
  const bool ok = std::fwrite(written.data(), 1, written.size(), out) == written.size();
  if (std::fclose(out) != 0 || !ok) return false;
  const std::string kinds = std::string(testSourceDir()) + "/sample/source/extra_kinds.txt";
  const std::string command = shellQuoted(std::string(testBinaryDir()) + "/bin/respack") +
                              " build " + shellQuoted(stage.hostPath("source")) + " " +
                              shellQuoted(root.hostPath("bin")) + " --extra-kinds " +
                              shellQuoted(kinds) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct DamagedContent {
  const char* name;
  const char* file;  // in the staged sources
  Damage damage;
  int code;              // the run's exit code
  const char* damagedFile;  // what standard error names
};

class SampleDamagedContent : public ::testing::TestWithParam<DamagedContent> {};

// The engine refuses a damaged file and says so by name, in the log and at
// the end on standard error, never as a file that was not found. Without
// its menu or its scene the story cannot be told: the sample says so and
// the run ends at once with the failure result. Without a picture it goes
// on to its end.
TEST_P(SampleDamagedContent, IsToldAsDamagedByNameAndTheRunEnds) {
  const DamagedContent& c = GetParam();
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  ASSERT_TRUE(repackWithDamage(root, c.file, c.damage)) << c.file;
  TempDir home;
  const GameRun run = runGame(root, home);
  EXPECT_EQ(c.code, run.code) << joined(run.errors);
  const std::string log = home.hostPath(std::string(kUserFolder) + "/log/game.log");
  const std::string said = "game: 1 resource was damaged (the first: " +
                           std::string(c.damagedFile) + "); the log is " + log;
  EXPECT_EQ(1, countStarting(run.errors, said)) << joined(run.errors);
  EXPECT_EQ(0, countStarting(run.errors, "game: 1 resource was not found")) << joined(run.errors);
  EXPECT_EQ(c.code == 0 ? 1 : 2, countStarting(run.errors, "game: ")) << joined(run.errors);
  const std::string text = readHostFile(log);
  EXPECT_NE(std::string::npos,
            text.find("Resource file [" + std::string(c.damagedFile) + "] is damaged: "))
      << c.damagedFile;
  if (c.code != 0) {
    EXPECT_NE(std::string::npos, text.find("log():the story cannot go on: ")) << text;
    EXPECT_NE(std::string::npos, text.find("Called exit from script on a failure: ")) << text;
    EXPECT_EQ(std::string::npos, text.find("attempt to index")) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SampleDamagedContent,
    ::testing::Values(
        DamagedContent{"MenuModuleOneByteShort", ".texture/en/game/.menu/menu.sf",
                       Damage::kOneByteShort, 3, "menu.sf"},
        DamagedContent{"SceneDataWithEightBytesTwice", ".scene/game.ms4", Damage::kEightBytesTwice,
                       3, "game.ms4"},
        DamagedContent{"DdsHalfGone", ".texture/en/game/level1/sample_card.dds", Damage::kHalfGone,
                       0, "sample_card.dds"},
        DamagedContent{"JpegHalfGone", ".texture/en/game/level1/sample_glass.jpg",
                       Damage::kHalfGone, 0, "sample_glass.jpg"}),
    [](const ::testing::TestParamInfo<DamagedContent>& info) {
      return std::string(info.param.name);
    });

TEST(SampleRuntimeFailures, AGoodRunSaysNothing) {
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  TempDir home;
  const GameRun run = runGame(root, home);
  EXPECT_EQ(0, run.code);
  EXPECT_EQ("", joined(run.errors));
}

TEST(SampleRuntimeFailures, AReadOnlyPerUserFolderIsSaidOnceAndTheLogFollowsOnStandardError) {
  if (!mountNamespacesWork()) GTEST_SKIP() << "no mount namespace on this machine";
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  TempDir home;
  home.writeFile(std::string(kUserFolder) + "/setup.ini", "[debug]\r\nsound_log = yes\r\n");
  const std::string data = shellQuoted(home.hostPath("data"));
  const GameRun run =
      runGame(root, home, "mount --bind " + data + " " + data + " && mount -o remount,ro,bind " +
                              data + " " + data + " && ", true);
  EXPECT_EQ(0, run.code);
  const std::string user = home.hostPath(kUserFolder);
  ASSERT_EQ(1, countStarting(run.errors, "game: the log cannot be written")) << joined(run.errors);
  EXPECT_EQ(1, countStarting(run.errors, "game: the log cannot be written in [" + user +
                                             "/log] (Read-only file system), nor can games be "
                                             "saved in [" + user +
                                             "]: this run's log goes to standard error"))
      << joined(run.errors);
  // The run's lines follow, in the log's line format, and say what failed.
  const std::string all = joined(run.errors);
  for (const char* text : {" Info     | log():game_start: the sample game has started",
                           "]: Read-only file system", " Info     | log():saved slot1: false",
                           " Info     | Called exit from script"}) {
    EXPECT_NE(std::string::npos, all.find(text)) << text << " in " << all;
  }
  EXPECT_EQ(std::string::npos, all.find("SUCCESS LOADED GAME")) << all;
  EXPECT_EQ("[debug]\r\nsound_log = yes\r\n",
            home.readFile(std::string(kUserFolder) + "/setup.ini"));
}

// The save folder alone on a read-only mount, and on a disk with room for
// the earlier save and not for a second: the save fails with the host's
// reason, the earlier file stays byte for byte, nothing is left beside it,
// and the story does not restore it as this game.
TEST(SampleRuntimeFailures, ASaveFolderThatCannotTakeTheSaveKeepsTheEarlierOne) {
  if (!mountNamespacesWork()) GTEST_SKIP() << "no mount namespace on this machine";
  std::string earlier;
  for (int i = 0; i < 12000; ++i) earlier.push_back(char((i * 7919) >> 3));
  const struct {
    const char* what;
    const char* mount;  // made over the save folder; %s the folder
    const char* reason;
  } cases[] = {
      {"read-only", "mount --bind %s %s && mount -o remount,ro,bind %s %s",
       "Fail to create file [%f]: Read-only file system"},
      {"full", "mount -t tmpfs -o size=16k tmpfs %s && cp %e %s/slot1.sav",
       "]: No space left on device"},
  };
  for (const auto& c : cases) {
    SampleRootCopy root;
    ASSERT_TRUE(root.ok()) << root.why();
    TempDir home;
    const std::string saves = std::string(kUserFolder) + "/save";
    home.writeFile(saves + "/slot1.sav", earlier);
    home.writeFile("earlier.sav", earlier);
    std::string mount = c.mount;
    for (size_t at; (at = mount.find("%s")) != std::string::npos;) {
      mount.replace(at, 2, shellQuoted(home.hostPath(saves)));
    }
    for (size_t at; (at = mount.find("%e")) != std::string::npos;) {
      mount.replace(at, 2, shellQuoted(home.hostPath("earlier.sav")));
    }
    std::string reason = c.reason;
    const std::string file = home.enginePath(saves + "/slot1.sav");
    if (reason.find("%f") != std::string::npos) reason.replace(reason.find("%f"), 2, file);
    // What the run's own view of the folder holds once the game has ended.
    const std::string view = "cp " + shellQuoted(home.hostPath(saves + "/slot1.sav")) + " " +
                             shellQuoted(home.hostPath("after.sav")) + "; ls -A " +
                             shellQuoted(home.hostPath(saves)) + " > " +
                             shellQuoted(home.hostPath("after.ls")) + ";";
    const GameRun run = runGame(root, home, mount + " && ", true, view);
    EXPECT_EQ(0, run.code) << c.what;
    const std::string log = home.readFile(std::string(kUserFolder) + "/log/game.log");
    EXPECT_NE(std::string::npos, log.find(reason)) << c.what << ": " << log;
    EXPECT_NE(std::string::npos, log.find("log():saved slot1: false")) << c.what;
    EXPECT_NE(std::string::npos, log.find("log():no restore: slot1 holds no save of this game"))
        << c.what;
    EXPECT_EQ(std::string::npos, log.find("LOAD GAME [slot1]")) << c.what;
    EXPECT_NE(std::string::npos, log.find("Called exit from script")) << c.what;
    EXPECT_EQ(earlier, home.readFile("after.sav")) << c.what;
    EXPECT_EQ("slot1.sav\n", home.readFile("after.ls")) << c.what;
    EXPECT_EQ("", joined(run.errors)) << c.what;
  }
}

// A run on a device without shaders (the OpenGL device with its shader
// programs off) plays at the lowest details, but the options file keeps the
// player's profile, and the next run on the shader path takes it again.
TEST(SampleRuntimeFailures, ARunWithoutShadersLeavesThePlayersOptionsForTheNext) {
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  TempDir home;
  const std::string setup = std::string(kUserFolder) + "/setup.ini";
  home.writeFile(setup, readHostFile(std::string(testSourceDir()) +
                                     "/sample/profiles/effects/setup.ini"));
  const auto video = [&](const std::string& key) {
    const std::string file = home.readFile(setup);
    const std::regex line("(^|\n)" + key + " *= *([A-Za-z]+)");
    std::smatch match;
    return std::regex_search(file, match, line) ? match[2].str() : std::string("<missing>");
  };
  const GameRun fixed = runGame(root, home, "ENGINE_D3D9_SHADERS=0; export ENGINE_D3D9_SHADERS; ");
  EXPECT_EQ(0, fixed.code);
  const std::string fixedLog = home.readFile(std::string(kUserFolder) + "/log/game.log");
  ASSERT_NE(std::string::npos, fixedLog.find("Try connect to fixed pipeline")) << fixedLog;
  for (const char* key : {"details", "water"}) EXPECT_EQ("high", video(key)) << key;
  EXPECT_EQ("soft", video("shadows"));
  EXPECT_EQ("yes", video("waterReflection"));
  const GameRun shaded = runGame(root, home);
  EXPECT_EQ(0, shaded.code);
  const std::string shadedLog = home.readFile(std::string(kUserFolder) + "/log/game.log");
  EXPECT_EQ(std::string::npos, shadedLog.find("Try connect to fixed pipeline")) << shadedLog;
  EXPECT_NE(std::string::npos, shadedLog.find("Post-processing targets: bloom on, depth of field on"))
      << shadedLog;
  EXPECT_EQ("high", video("details"));
}

// A deterministic mutation loop over the options sections of "setup.ini"
// (video, sound, mouse, camera, game, controls, keys): each mutated file is
// loaded into the live systems and applied back. Numbers out of range or
// not numbers at all, unknown names, lost, repeated and cut lines and stray
// bytes end as logged refusals or values in range, never as a crash (run
// under AddressSanitizer in CI).
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "input/input_system.h"
#include "tests/app/game_setup_fixture.h"

namespace {

const char* const kTokens[] = {"",     "-1",   "0",     "2147483647", "-2147483648", "1e38",
                               "nan",  "inf",  "-inf",  "0,5",        "yes",         "NO",
                               "100.5", "1e-45", "soft", "KEY_W",      "NONE",        "UNDEFINED",
                               "\"a b\"", "\xff\xfe", "-0", "50"};

std::vector<std::string> mutate(std::vector<std::string> lines, std::mt19937& random) {
  auto next = [&](size_t bound) { return bound ? size_t(random() % bound) : 0; };
  for (int steps = 1 + int(next(4)); steps > 0 && !lines.empty(); --steps) {
    const size_t at = next(lines.size());
    std::string& line = lines[at];
    switch (next(6)) {
      case 0:
      case 1: {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
          line = line.substr(0, eq + 1) + " " + kTokens[next(sizeof kTokens / sizeof *kTokens)];
        }
        break;
      }
      case 2:
        lines.erase(lines.begin() + long(at));
        break;
      case 3:
        lines.insert(lines.begin() + long(at), line);
        break;
      case 4:
        for (size_t n = 1 + next(5); n > 0; --n) {
          line.insert(next(line.size() + 1), 1, char(random()));
        }
        break;
      default:
        line.resize(next(line.size() + 1));
        break;
    }
  }
  return lines;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

bool unit(float v) { return v >= 0.0f && v <= 1.0f; }
bool percent(float v) { return v >= 0.0f && v <= 100.0f; }

}  // namespace

class GameSetupFuzzTest : public GameSetupFixture {};

TEST_F(GameSetupFuzzTest, MutatedOptionsSectionsLoadIntoRangeAndApplyBack) {
  ASSERT_TRUE(start());
  // The seed: every options section as "apply" writes it.
  EXPECT_EQ("true", eval("setup:setVolume(4, 30)"));
  EXPECT_EQ("true", eval("setup:setMouse(60)"));
  EXPECT_EQ("true", eval("setup:setCrosshair(2)"));
  setup().apply();
  const std::vector<std::string> seed = splitLines(setupIni());
  ASSERT_GT(seed.size(), 60u);
  const std::string path =
      surroundings.home.hostPath("data/fenwold/harbour lights/setup.ini");
  std::mt19937 random(1216);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    LogCapture quiet;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      for (const std::string& line : mutate(seed, random)) out << line << "\r\n";
    }
    ASSERT_TRUE(setup().load(1));
    const GameSetupState& s = setup().applied;
    EXPECT_TRUE(percent(s.mouseSensitivity));
    EXPECT_TRUE(percent(s.cameraSensitivity));
    EXPECT_TRUE(std::isfinite(s.crosshairTransparency));
    EXPECT_TRUE(std::isfinite(s.crosshairSize));
    EXPECT_TRUE(unit(s.sound.master.volume));
    for (const SoundChannelVolume& c : s.sound.channels) EXPECT_TRUE(unit(c.volume));
    EXPECT_TRUE(s.video.shadows >= 0 && s.video.shadows <= 2);
    const int speed = platform::test::mouseSpeed();
    EXPECT_TRUE(speed >= 1 && speed <= 20) << speed;
    // The scripts read what was loaded, and "apply" writes it back.
    EXPECT_EQ("GameSetup", eval("setup:classof()"));
    eval("setup:crosshairTransparency()");
    setup().apply();
    app.video->state = DEVICE_READY;
  }
}

// A deterministic mutation loop over the [video] section of "setup.ini": each
// mutated file is loaded by the options into the current profile, the device
// is made from it and draws a frame, and the profile is written back. Values
// that are no numbers, out of every range, unknown names, broken lines and
// stray bytes must end in a logged refusal or a working device, never in a
// crash, an out-of-range enumeration or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/game_setup.h"
#include "core/config_store.h"
#include "core/path_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/window.h"
#include "render/video_settings.h"
#include "render/video_system.h"
#include "tests/support/test_support.h"

namespace {

const char* const kTokens[] = {
    "",        "-1",      "0",          "2147483647", "-2147483648", "99999999999", "nan",
    "inf",     "-inf",    "1e38",       "-1e38",      "0,5",         "yes",         "no",
    "16x",     "three",   "THREE",      "Default",    "8x",          "soft",        "AUTO",
    "100",     "\"a b\"", "\xff\xfe\x01", "minimum",   "4x",          "1.5e-45",     "max"};

class SectionMutator {
 public:
  explicit SectionMutator(uint32_t seed) : m_random(seed) {}

  std::vector<std::string> mutate(std::vector<std::string> lines) {
    const int steps = 1 + int(next(4));
    for (int i = 0; i < steps && !lines.empty(); ++i) {
      const size_t at = next(uint32_t(lines.size()));
      std::string& line = lines[at];
      switch (next(8)) {
        case 0:
        case 1:
        case 2: {  // a value that tests the readers
          const size_t eq = line.find('=');
          if (eq != std::string::npos) {
            line = line.substr(0, eq + 1) + " " + kTokens[next(sizeof kTokens / sizeof *kTokens)];
          }
          break;
        }
        case 3:  // a lost line
          lines.erase(lines.begin() + long(at));
          break;
        case 4:  // a repeated line
          lines.insert(lines.begin() + long(at), line);
          break;
        case 5:  // stray bytes
          for (uint32_t n = 1 + next(6); n > 0; --n) {
            line.insert(next(uint32_t(line.size() + 1)), 1, char(next(256)));
          }
          break;
        case 6:  // a cut line
          line.resize(next(uint32_t(line.size() + 1)));
          break;
        default:  // a very long value
          line += std::string(3000 + next(3000), char('0' + next(10)));
          break;
      }
    }
    return lines;
  }

 private:
  uint32_t next(uint32_t bound) { return bound ? m_random() % bound : 0; }
  std::mt19937 m_random;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

void expectInRange(const VideoSettings& p, int round) {
  const struct {
    int32_t value;
    int32_t count;
  } enums[] = {{p.bits, 2},  {p.aa, 4},        {p.details, 3},         {p.texture, 3},
               {p.vSync, 6}, {p.nmap, 3},      {p.water, 3},           {p.waterReflection, 2},
               {p.quality, 3}, {p.shadows, 3}, {p.frequency, 8},       {p.sprite, 3},
               {p.ppDepth, 2}, {p.ppBloom, 2}};
  for (const auto& e : enums) {
    EXPECT_GE(e.value, 0) << "round " << round;
    EXPECT_LT(e.value, e.count) << "round " << round;
  }
  EXPECT_TRUE(p.windowMode == 0 || p.windowMode == 1) << "round " << round;
}

}  // namespace

TEST(VideoSettingsFuzz, MutatedVideoSectionsNeverCrashTheDevice) {
  RunSurroundings surroundings;
  platform::test::resetD3D9();
  platform::test::resetDisplay();
  platform::test::setScreenSize(640, 480);
  LogCapture log;
  {
    Application app;
    app.paths->set(PATH_APP_DATA, surroundings.home.engine());
    app.config->loadDefaults();
    app.setupDataFolder();
    app.reloadConfiguration();
    ASSERT_TRUE(app.video->detectDesktop());
    const std::string setupIni = platform::toHostPath(app.paths->get(PATH_SETUP_INI));
    std::filesystem::create_directories(std::filesystem::path(setupIni).parent_path());

    // The seed: a whole section as the options write it.
    VideoSettings seedProfile;
    seedProfile.windowMode = 1;
    seedProfile.aa = 2;
    seedProfile.vSync = 4;
    seedProfile.gamma = -0.3f;
    seedProfile.ppDepth = 1;
    seedProfile.writeIni("video");
    const std::vector<std::string> seed = splitLines(app.config->iniText(0));
    ASSERT_GT(seed.size(), 19u);

    SectionMutator mutator(20260416);
    int made = 0;
    for (int round = 0; round < 150; ++round) {
      const std::vector<std::string> lines = mutator.mutate(seed);
      {
        std::ofstream out(setupIni, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\r\n";
      }
      app.video->currentProfile = 1;
      ASSERT_TRUE(app.gameSetup->load(1));
      expectInRange(app.video->profile(), round);
      if (app.video->device.recreate()) {
        ++made;
        app.video->renderFrame();
        app.video->presentFrame();
      } else {
        EXPECT_EQ(DEVICE_CRITICAL, app.video->state) << "round " << round;
      }
      expectInRange(app.video->profile(), round);
      app.video->profile().writeIni("video");
      app.config->iniText(0);
      app.video->releaseDevice();
      log.clear();
    }
    // Most mutations still describe a device that can be made.
    EXPECT_GT(made, 60);
  }
  platform::test::resetD3D9();
  platform::test::setScreenSize(1920, 1080);
}

// SDL loaded when first needed: a library that is missing, or that lacks
// one of SDL's entry points, makes the services over SDL fail with the
// reason reported once, as when SDL itself cannot start; SDL's own library
// serves them again once named.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/sound_output.h"
#include "platform/joystick_source.h"
#include "platform/platform_backend.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl_library/sdl_library.h"

using namespace platform;

namespace {

class SdlLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
  }
  void TearDown() override {
    sdl::test::setSdlLibraryName(sdl::kLibraryName);
    setPlatformReporter(nullptr);
  }

  std::vector<std::string> reports;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(SdlLibraryTest, AMissingOrWrongLibraryFailsTheServicesWithOneReport) {
  struct Case {
    const char* library;
    const char* reason;
  };
  const Case cases[] = {
      {"libengine-no-such-sdl.so.0", "cannot be loaded"},
      // A library every test program has, without SDL in it: the first
      // entry point of the table is the one found missing.
      {"libz.so.1", "has no SDL_CloseAudioDevice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    reports.clear();
    sdl::test::setSdlLibraryName(c.library);

    std::string joystickWhy;
    EXPECT_EQ(nullptr, makeSdlJoysticks(&joystickWhy));
    EXPECT_TRUE(contains(joystickWhy, c.library)) << joystickWhy;
    EXPECT_TRUE(contains(joystickWhy, c.reason)) << joystickWhy;

    std::unique_ptr<SoundOutput> output = makeSdlSoundOutput();
    std::string audioWhy;
    EXPECT_FALSE(output->open(22050, &audioWhy));
    EXPECT_TRUE(contains(audioWhy, c.reason)) << audioWhy;
    EXPECT_EQ(0u, output->rate());

    std::string loadWhy;
    EXPECT_FALSE(sdl::load(&loadWhy));
    EXPECT_FALSE(sdl::loaded());
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(loadWhy, reports[0]);
    EXPECT_TRUE(contains(reports[0], c.library)) << reports[0];
  }
}

TEST_F(SdlLibraryTest, SdlsOwnLibraryServesAgainOnceNamed) {
  sdl::test::setSdlLibraryName("libengine-no-such-sdl.so.0");
  EXPECT_FALSE(sdl::load(nullptr));
  sdl::test::setSdlLibraryName(sdl::kLibraryName);
  std::string why;
  ASSERT_TRUE(sdl::load(&why)) << why;
  EXPECT_TRUE(sdl::loaded());
  std::unique_ptr<JoystickSource> joysticks = makeSdlJoysticks(&why);
  ASSERT_NE(nullptr, joysticks) << why;
  const size_t before = joysticks->attached().size();
  // A plain joystick of 3 axes and 12 buttons, made and read through SDL.
  ASSERT_GE(test::attachVirtualJoystick(false, 3, 12, 1), 0);
  const std::vector<JoystickSource::Joystick> now = joysticks->attached();
  joysticks.reset();
  test::detachVirtualJoysticks();
  ASSERT_EQ(before + 1, now.size());
  EXPECT_EQ(3u, now.back().axes);
  EXPECT_EQ(12u, now.back().buttons);
  EXPECT_EQ(1u, reports.size());  // only the missing library's
}

}  // namespace

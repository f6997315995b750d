// The whole sample on the OpenGL device with shaders at every details level
// and with the effects switched on and off in turn: the run takes the
// shader path (the fixed pipeline only at details minimum), loads the
// shader package, hides none of its models below details minimum, finds
// every program a pass asks for and degrades no material. The story's last
// stretch shows the scene "effects" (water, shadows, sky, rain), so every
// pass kind of the sample meets every option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/window.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/app/open_gl_for_the_run.h"
#include "tests/support/test_support.h"

namespace sample_details {

struct Profile {
  const char* what;
  const char* video;  // the lines of section [video]; "" keeps the defaults
  bool sky3d;
  bool fixedPipeline;  // details minimum
};

// Each details level, and each of bloom, depth of field, the shadow kinds,
// the water qualities, the reflection and the 3D sky both on and off at
// the levels that draw them.
const Profile kProfiles[] = {
    {"the default profile", "", false, false},
    {"details minimum with every option", "details = minimum\r\nshadows = soft\r\nwater = high\r\n"
     "waterReflection = yes\r\npp_bloom = yes\r\npp_depth = yes\r\n", true, true},
    {"details normal, every option off", "details = normal\r\nshadows = no\r\nwater = low\r\n"
     "waterReflection = no\r\npp_bloom = no\r\npp_depth = no\r\n", false, false},
    {"details normal, every option on", "details = normal\r\nshadows = yes\r\nwater = normal\r\n"
     "waterReflection = yes\r\npp_bloom = yes\r\npp_depth = yes\r\n", true, false},
    {"details high, bloom and soft shadows", "details = high\r\nshadows = soft\r\nwater = high\r\n"
     "waterReflection = yes\r\npp_bloom = yes\r\npp_depth = no\r\n", false, false},
    {"details high, depth of field without reflection", "details = high\r\nshadows = yes\r\n"
     "water = normal\r\nwaterReflection = no\r\npp_bloom = no\r\npp_depth = yes\r\n", true, false},
    {"details high, low water, no shadows", "details = high\r\nshadows = no\r\nwater = low\r\n"
     "waterReflection = yes\r\npp_bloom = yes\r\npp_depth = yes\r\n", false, false},
};

struct ProfileRun {
  int result = -1;
  bool openGl = false;
  std::vector<std::string> texts;
};

ProfileRun runProfile(const Profile& profile) {
  ProfileRun run;
  RunSurroundings surroundings;
  if (!copySampleRuntime(surroundings.program)) return run;
  std::string settings = "[debug]\r\nresource_log = yes\r\n";
  if (*profile.video) settings += std::string("[video]\r\n") + profile.video;
  if (profile.sky3d) settings += "[render]\r\nsupport_3d_sky = yes\r\n";
  surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", settings);
  // The smallest desktop the adapter's modes allow.
  OpenGlForTheRun device(640, 480, OpenGlForTheRun::kWithShaders);
  LogCapture log;
  Application app;
  run.result = runSampleOnFakeClock(app, [&](int) {
                 if (platform::gl::test::currentDevice()) run.openGl = true;
               }).result;
  run.texts = log.texts();
  return run;
}

int countWith(const std::vector<std::string>& texts, const std::string& part) {
  int n = 0;
  for (const std::string& t : texts) n += t.find(part) != std::string::npos ? 1 : 0;
  return n;
}

std::string linesWith(const std::vector<std::string>& texts, const std::string& part) {
  std::string out;
  for (const std::string& t : texts) {
    if (t.find(part) != std::string::npos && out.size() < 4000) out += t + "\n";
  }
  return out;
}

TEST(SampleDetails, EveryProfileFindsItsProgramsAndDegradesNoMaterial) {
  for (const Profile& profile : kProfiles) {
    SCOPED_TRACE(profile.what);
    const ProfileRun run = runProfile(profile);
    ASSERT_TRUE(run.openGl) << "the OpenGL device was not made; the sample run-time root is "
                               "made by the target sample_runtime";
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(1, countWith(run.texts, "Success load scene [effects]"));
    EXPECT_EQ(0, countWith(run.texts, "Can't find shader")) << linesWith(run.texts, "Can't find");
    EXPECT_EQ(0, countWith(run.texts, "Failed material")) << linesWith(run.texts, "Failed material");
    EXPECT_EQ(0, countWith(run.texts, "Cannot create ")) << linesWith(run.texts, "Cannot create ");
    if (profile.fixedPipeline) {
      EXPECT_EQ(1, countWith(run.texts, "Try connect to fixed pipeline"));
      EXPECT_EQ(0, countWith(run.texts, "Loaded container render shaders"));
      continue;
    }
    EXPECT_EQ(1, countWith(run.texts, "Detected vs2.0 and ps2.0"));
    EXPECT_EQ(0, countWith(run.texts, "Try connect to fixed pipeline"));
    EXPECT_EQ(1, countWith(run.texts, "Loaded container render shaders from file ["));
    EXPECT_EQ(0, countWith(run.texts, "NPC optimization: Hide object"))
        << linesWith(run.texts, "NPC optimization");
  }
}

}  // namespace sample_details

// The frame clear and the bloom follow the atmosphere of the scene's sky
// once a sky has been updated; before, the clear keeps its own values and
// the bloom reads zeros.
#include <gtest/gtest.h>

#include "app/video_connections.h"
#include "core/argb_color.h"
#include "render/material_environment.h"
#include "render/sky_data.h"
#include "render/video_services.h"
#include "world/scene.h"
#include "world/sky_system.h"

namespace {

// Publishes a sky record by hand and checks what the video services' clear and the sky system's
// bloom read from it. The atmosphere and the current scene are shared global state, so each case
// sets both anew and TearDown clears them.
class SkyClearTest : public ::testing::Test {
 protected:
  void SetUp() override { connectVideoServices(); }
  void TearDown() override {
    setCurrentScene(nullptr);
    disconnectVideoServices();
    skyAtmosphere().reset();
    materialEnvironment() = MaterialEnvironment();
  }
};

TEST_F(SkyClearTest, TheClearAndTheBloomTakeThePublishedSky) {
  VideoGameCoreService* gameCore = videoServices().gameCore;
  ASSERT_NE(nullptr, gameCore);
  WorldSkySystem sky;
  SkyRecord record;
  record.horizonColour[0] = 0.25f;
  record.horizonColour[1] = 0.5f;
  record.horizonColour[2] = 0.75f;
  record.depthOfField[SkyRecord::kBackgroundBlur] = 0.6f;
  record.bloom[0] = 0.3f;
  Scene scene("game");

  struct Case {
    bool published, current;
  };
  // Only the last pair, published with a current scene, may yield sky values; either condition
  // alone is not enough.
  const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.published << c.current);
    skyAtmosphere().reset();
    if (c.published) skyAtmosphere().publish(record);
    setCurrentScene(c.current ? &scene : nullptr);
    // The record holds no 9, so a level still at 9 afterwards shows that skyClear left it alone.
    ARGBColor colour(9.0f, 9.0f, 9.0f, 9.0f);
    float level = 9.0f;
    const bool fromSky = c.published && c.current;
    EXPECT_EQ(fromSky, gameCore->skyClear(colour, level));
    float bloom[3] = {};
    // The record was never handed to this object, so a bloom of 0.3 must come from the shared
    // atmosphere.
    sky.bloomValues(bloom);
    if (fromSky) {
      EXPECT_EQ(0.25f, colour.r);
      EXPECT_EQ(0.5f, colour.g);
      EXPECT_EQ(0.75f, colour.b);
      EXPECT_EQ(0.6f, level);
      EXPECT_EQ(0.3f, bloom[0]);
    } else {
      EXPECT_EQ(9.0f, level);
      EXPECT_EQ(0.0f, bloom[0]);
    }
  }
}

}  // namespace

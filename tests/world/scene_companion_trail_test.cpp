// The trail a scene keeps while navigation installs none: nothing is added
// or offered; its record holds no points and the default distances, and a
// stored record is read through (its points passed over) or refused when
// its count runs past the bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"
#include "world/scene.h"
#include "world/scene_companion_trail.h"

namespace {

TEST(EmptyCompanionTrailTest, OffersNothingAndSavesAnEmptyRecord) {
  RepositoryScope objects;
  Scene scene("game");
  SceneCompanionTrail& trail = scene.companionTrail();
  EXPECT_NE(nullptr, dynamic_cast<EmptyCompanionTrail*>(&trail));
  TimeFrame frame;
  EXPECT_FALSE(trail.update(frame));
  EXPECT_FALSE(trail.addPoint(scene, Vector3(1.0f, 0.0f, 1.0f), frame));
  Matrix34 place(1.0f);
  EXPECT_FALSE(trail.findFreePlace(place));
  MemoryStream saved;
  EXPECT_EQ(12, trail.save(saved));
  EXPECT_EQ(LeBytes().i32(0).f32(10.0f).f32(2.0f).str(),
            std::string(reinterpret_cast<const char*>(saved.buffer()), size_t(saved.size())));
  scene.release();
}

TEST(EmptyCompanionTrailTest, ReadsThroughStoredPointsAndRefusesCutRecords) {
  EmptyCompanionTrail trail;
  const std::string point(64, '\x11');
  const std::string stored =
      LeBytes().i32(2).str() + point + point + LeBytes().f32(12.0f).f32(1.0f).str();
  MemoryStream in(stored.data(), int32_t(stored.size()));
  EXPECT_EQ(int32_t(stored.size()), trail.load(in));
  const std::vector<std::string> damaged = {
      stored.substr(0, stored.size() - 1),
      LeBytes().i32(3).str() + point + point + LeBytes().f32(12.0f).f32(1.0f).str(),
      LeBytes().i32(-1).f32(12.0f).f32(1.0f).str(),
      std::string(3, '\0'),
  };
  for (const std::string& bytes : damaged) {
    MemoryStream cut(bytes.data(), int32_t(bytes.size()));
    EXPECT_LT(trail.load(cut), 0) << bytes.size();
  }
}

}  // namespace

// Bone-weight maps for the bone map and bone table tests: ".amap" bytes
// written field by field, and a run-time folder whose package holds maps,
// with the animation core connected while a test runs.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "animation/animation_data_managers.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tests/animation/animation_fixture.h"

namespace bone_map_fixture {

using Weights = std::array<float, 5>;

// The stored form: i32 count, then per bone the zero-filled 128-byte name
// and five f32, in the order given.
inline std::string amapBytes(const std::vector<std::pair<std::string, Weights>>& bones) {
  MemoryStream s;
  FieldWriter w(s);
  w.i32(int32_t(bones.size()));
  for (const auto& bone : bones) {
    char name[128] = {};
    std::memcpy(name, bone.first.data(), std::min<size_t>(bone.first.size(), sizeof name));
    w.bytes(name, sizeof name);
    for (float weight : bone.second) w.f32(weight);
  }
  return bytesOf(s);
}

}  // namespace bone_map_fixture

// A package with the given ".amap" files and the animation core connected.
class BoneMapTest : public AnimationDataTest {
 protected:
  void setUpMaps(const std::vector<FixtureFile>& files) { setUpPackage({{".amap", files}}); }
  void SetUp() override {
    AnimationDataTest::SetUp();
    savedCore = g_animation;
    g_animation = &managers;
  }
  void TearDown() override {
    managers.release();
    g_animation = savedCore;
    AnimationDataTest::TearDown();
  }

  AnimationTrackerMapManager& maps() { return *managers.trackerMaps; }

  AnimationDataManagers managers;

 private:
  AnimationDataManagers* savedCore = nullptr;
};

// The material modes the variant sweep assumes against real materials: a
// material of every type, set up and allocated at the shader details levels
// with and without a lightmap, a specular colour, its derived textures and
// the second-layer flag, takes modes that the sweep's choices for its type
// and level list.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "render/element_pass_variants.h"
#include "render/material_instance.h"
#include "render/material_tables.h"
#include "render/video_system.h"
#include "tests/render/fake_texture_slot_services.h"

namespace {

// Walks each material type through 16 setups per details level and checks that the modes it ends
// with form one entry of the sweep's list. SetUp points g_video at a local video system with a
// fixed profile. Each case frees the previous material, rebuilds its inputs, then calls setup and
// allocate in that order. The modes of the real material and of the listed ones both pass through
// modesOf, so they are compared as equal arrays.
class MaterialModeChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVideo = g_video;
    g_video = &video;
    video.profile().resWidth = 1024;
    video.profile().resHeight = 768;
    video.profile().quality = 1;
    video.profile().nmap = 1;
  }
  void TearDown() override {
    // g_video still points at the fixture's video during both releases. It is restored last, and
    // before the fixture dies, so it is not left pointing at a destroyed member.
    material.release(0);
    data.releaseTextures();
    g_video = savedVideo;
  }

  FakeSlotServices slots;
  VideoSystem video;
  VideoSystem* savedVideo = nullptr;
  MaterialData data;
  MaterialInstance material;
};

std::array<int32_t, 6> modesOf(const PassMaterial& m) {
  // A mode that is not in this array is not compared, so a new field of PassMaterial has to be
  // added here to count.
  return {m.ambientMode, m.specularMode, m.terrainMode, m.normalMapMode, m.environmentMode,
          m.parallax};
}

}  // namespace

TEST_F(MaterialModeChoicesTest, RealMaterialsTakeModesTheSweepLists) {
  const std::vector<std::string> derived = {"rock-s", "rock-n2", "rock-b", "ter-s",
                                            "ter-n2", "ter-b",   "lm-lod"};
  std::vector<uint32_t> types;
  for (uint32_t t = 0; t < material_tables::kTypes; ++t) types.push_back(t);
  // These two types are added whatever kTypes is; a duplicate would merely repeat its cases.
  types.push_back(61);
  types.push_back(62);
  int checked = 0;
  for (int32_t details = 1; details <= 2; ++details) {
    // The profile must hold the same level that is passed to materialModeChoices, or the material
    // and the list would answer for different levels.
    video.profile().details = details;
    for (uint32_t type : types) {
      std::vector<std::array<int32_t, 6>> allowed;
      for (const PassMaterial& m : materialModeChoices(type, details).materials) {
        allowed.push_back(modesOf(m));
      }
      for (int withDerived = 0; withDerived < 2; ++withDerived) {
        for (int lightmap = 0; lightmap < 2; ++lightmap) {
          for (int specularColour = 0; specularColour < 2; ++specularColour) {
            for (uint32_t layerFlag : {0u, 2u}) {
              // The textures of the last case go before their handlers.
              material.release(0);
              data.releaseTextures();
              slots.handlers.clear();
              slots.attached.clear();
              for (const char* base : {"rock", "ter", "lm", "env"}) slots.add(base);
              if (withDerived) {
                for (const std::string& n : derived) slots.add(n);
              }
              data.header = MaterialHeader();
              // The header is replaced for each case but the sources are kept, so a lightmap set
              // by an earlier case would still be on when lightmap goes from 1 back to 0. The
              // other three sources are set again every time.
              data.sources[MaterialData::kLightmap].enabled = false;
              data.header.type = type;
              data.header.flags = layerFlag;
              data.header.colourB[0] = specularColour ? 0.5f : 0.0f;
              data.sources[MaterialData::kDiffuse].set(0, "rock", 1, 1, 0);
              data.sources[MaterialData::kTerrain].set(0, "ter", 1, 1, 0);
              data.sources[MaterialData::kEnvironment].set(0, "env", 1, 1, 0);
              if (lightmap) data.sources[MaterialData::kLightmap].set(0, "lm", 1, 1, 0);
              material.setup(data);
              material.allocate(0);
              PassMaterial m;
              m.ambientMode = material.ambientMode;
              m.specularMode = material.specularMode;
              m.terrainMode = material.terrainMode;
              m.normalMapMode = material.normalMapMode;
              m.environmentMode = material.environmentMode;
              // 0 means no height map, 1 a height map without relief, 2 a height map with relief.
              m.parallax = !material.hasHeightMap() ? 0 : material.relief() ? 2 : 1;
              bool found = false;
              // All six modes must match the same entry; modes taken from two different entries do
              // not pass.
              for (const auto& a : allowed) found = found || a == modesOf(m);
              EXPECT_TRUE(found) << "type " << type << " details " << details << " derived "
                                 << withDerived << " lightmap " << lightmap << " specular "
                                 << specularColour << " layer " << layerFlag << ": ambient "
                                 << m.ambientMode << " specular " << m.specularMode
                                 << " terrain " << m.terrainMode << " normals "
                                 << m.normalMapMode << " environment " << m.environmentMode
                                 << " parallax " << m.parallax;
              ++checked;
            }
          }
        }
      }
    }
  }
  // Each type adds 32 cases: 2 levels times 2 x 2 x 2 x 2 choices.
  EXPECT_GT(checked, 0);
}

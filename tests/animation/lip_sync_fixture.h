// Lip-sync players on models of a real scene: a voice maker whose voices
// have the length the test chooses, ".lip" bytes written field by field, and
// a package with the tracks "hello" (four keys over 4 s, key k weighing k in
// every viseme) and "silent" (no keys over 1 s).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "animation/lip_sync_player.h"
#include "animation/lip_sync_resource.h"
#include "tests/animation/model_animation_fixture.h"
#include "tests/world/scene_object_fakes.h"
#include "world/scene.h"

namespace lip_sync_fixture {

// A voice whose length the test chooses.
class TimedVoice : public scene_fakes::FakeSound {
 public:
  TimedVoice(const char* name, const char* source, double seconds)
      : FakeSound(name, source), seconds(seconds) {}
  double length() const override { return seconds; }
  double seconds;
};

class VoiceMaker : public SceneSoundMaker {
 public:
  bool isAudible() const override { return false; }
  SceneSound* createSound(int32_t channel, const char* name, const char* source,
                          uint32_t flags) override {
    requests.push_back(std::to_string(channel) + " " + name + " " + source);
    auto* sound = new TimedVoice(name, source, voiceSeconds);
    sound->flags = flags;
    return sound;
  }
  double voiceSeconds = 4.0;
  std::vector<std::string> requests;
};

// f64 inverse duration, f64 key step, i32 count, then keys whose eight
// weights all equal the key's index.
inline std::string lipBytes(double inverse, int32_t count) {
  MemoryStream s;
  FieldWriter w(s);
  w.f64(inverse).f64(count > 0 ? 1.0 / count : 1.0).i32(count);
  for (int32_t k = 0; k < count; ++k) {
    for (int32_t v = 0; v < kVisemeCount; ++v) w.f32(float(k));
  }
  return bytesOf(s);
}

}  // namespace lip_sync_fixture

class LipSyncPlayerTest : public ModelAnimationTest {
 protected:
  void SetUp() override {
    ModelAnimationTest::SetUp();
    setSceneSoundMaker(&voices);
    setMorphPlayerFactory(&createLipSyncPlayer);
    // "hello": four keys over 4 s; "silent": no keys over 1 s.
    setUpPackage({FixtureSection(".amap", {{"default", model_animation_fixture::amapBytes(
                                                           {{"bip01", {1, 1, 1, 1, 1}}})}}),
                  FixtureSection(".lip", {{"hello", lip_sync_fixture::lipBytes(0.25, 4)},
                                          {"silent", lip_sync_fixture::lipBytes(1.0, 0)}})});
    speaker = sceneModel("npc");
    ASSERT_NE(nullptr, speaker);
  }
  void TearDown() override {
    players.clear();
    for (Model* m : sceneModels) m->pop(false);
    setMorphPlayerFactory(nullptr);
    ModelAnimationTest::TearDown();
    // The models are gone; their scene may go now.
    scene.reset();
    setSceneSoundMaker(nullptr);
  }

  // A completed, pushed model of the real scene.
  Model* sceneModel(const char* name) {
    ModelResource& r =
        resource(name, model_animation_fixture::skeleton({{"bip01", "", Vector3(0, 0, 0)}}));
    Model* m = r.createModel(scene.get(), name, false);
    if (!m) return nullptr;
    owned.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), 0));
    EXPECT_TRUE(m->push());
    sceneModels.push_back(m);
    return m;
  }

  LipSyncPlayer* player(const char* track) {
    std::unique_ptr<MorphPlayer> made = createLipSyncPlayer(track, *speaker);
    auto* p = dynamic_cast<LipSyncPlayer*>(made.get());
    if (!p) return nullptr;
    made.release();
    players.emplace_back(p);
    return p;
  }

  LipSyncResource& entry(const char* name) { return *managers.morphs->findOrCreate(name); }

  SceneSound* voice() const { return scene->sounds().soundAt(1, "npc.morph"); }

  lip_sync_fixture::VoiceMaker voices;
  std::unique_ptr<Scene> scene = std::make_unique<Scene>("game");
  Model* speaker = nullptr;
  std::vector<Model*> sceneModels;
  std::vector<std::unique_ptr<LipSyncPlayer>> players;
};

// Models with the real animation component: skeletons built in the test
// (bone words and rest poses as the model files store them), bone-weight
// maps and animations written field by field into one package, the
// animation core and a fake scene connected while the fixture lives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_data_managers.h"
#include "animation/animation_sequence_lookup.h"
#include "animation/mesh_skeleton.h"
#include "animation/model_animation_component.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "render/video_system.h"
#include "tests/animation/ani4_fixture.h"
#include "tests/animation/animation_fixture.h"
#include "tests/objects/model_fakes.h"
#include "tests/objects/test_game_objects.h"

namespace model_animation_fixture {

// One bone of a test skeleton: its parent's name (empty: a root), its rest
// position and its stored flag bits (mesh_skeleton.h).
struct TestBone {
  std::string name;
  std::string parent;
  Vector3 rest;
  uint32_t flags = 0;
};

// The bones sorted by name, as the model files keep them, each with its
// bone word (palette slot 1, the parent's position) and its rest pose
// (identity rotation, unit scale).
inline std::vector<MeshBone> skeleton(std::vector<TestBone> bones) {
  std::sort(bones.begin(), bones.end(),
            [](const TestBone& a, const TestBone& b) { return a.name < b.name; });
  std::vector<MeshBone> out;
  for (const TestBone& b : bones) {
    int32_t parent = -1;
    for (size_t i = 0; i < bones.size(); ++i) {
      if (!b.parent.empty() && bones[i].name == b.parent) parent = int32_t(i);
    }
    MeshBone bone;
    bone.name = b.name;
    bone.paletteSlot = mesh_skeleton::boneWord(1, parent, -1, b.flags);
    PoseTransform rest;
    rest.position[0] = b.rest.x;
    rest.position[1] = b.rest.y;
    rest.position[2] = b.rest.z;
    mesh_skeleton::setRestPose(bone, rest);
    out.push_back(bone);
  }
  return out;
}

// An ".amap": i32 count, then per bone its name in 128 zero-filled bytes
// and five f32 weights; the bones sorted by name.
struct MapBone {
  std::string name;
  float weights[5];
};
inline std::string amapBytes(std::vector<MapBone> bones) {
  std::sort(bones.begin(), bones.end(),
            [](const MapBone& a, const MapBone& b) { return a.name < b.name; });
  MemoryStream s;
  FieldWriter w(s);
  w.i32(int32_t(bones.size()));
  for (const MapBone& b : bones) {
    std::string field = b.name;
    field.resize(128, '\0');
    w.bytes(field.data(), 128);
    for (float v : b.weights) w.f32(v);
  }
  return bytesOf(s);
}

// One animated bone: per frame values of some channels (an empty list:
// the channel is absent; one value: held for every frame).
struct TrackValues {
  std::string bone;
  std::vector<float> position[3];
  std::vector<float> rotation[4];
};

inline std::string animationBytes(int32_t frames, std::vector<TrackValues> tracks,
                                  int32_t flags = 0, std::vector<FixtureEvent> events = {}) {
  std::sort(tracks.begin(), tracks.end(),
            [](const TrackValues& a, const TrackValues& b) { return a.bone < b.bone; });
  FixtureAnimation a;
  a.frames = frames;
  a.flags = flags;
  a.events = std::move(events);
  auto channel = [&](const std::vector<float>& values) {
    if (values.empty()) return FixtureChannel{};
    const int32_t first = int32_t(a.keys.size());
    for (float v : values) a.keys.push_back(v);
    return FixtureChannel{0, first, int32_t(a.keys.size()) - 1};
  };
  for (const TrackValues& t : tracks) {
    FixtureTrack track;
    track.bone = t.bone;
    for (int c = 0; c < 3; ++c) track.position[c] = channel(t.position[c]);
    for (int c = 0; c < 4; ++c) track.rotation[c] = channel(t.rotation[c]);
    track.lastFrame = frames - 1;
    a.tracks.push_back(track);
  }
  return ani4Bytes(a);
}

// Values from `from` to `to` over the frames.
inline std::vector<float> ramp(float from, float to, int32_t frames) {
  std::vector<float> v;
  for (int32_t i = 0; i < frames; ++i) v.push_back(from + (to - from) * float(i) / float(frames - 1));
  return v;
}

}  // namespace model_animation_fixture

class ModelAnimationTest : public AnimationDataTest {
 protected:
  void SetUp() override {
    AnimationDataTest::SetUp();
    savedAnimation = g_animation;
    g_animation = &managers;
    savedLookup = animationDataLookup();
    setAnimationDataLookup(managerAnimationLookup());
    savedVideo = g_video;
    g_video = &video;
    setModelAnimationFactory(&createModelAnimationComponent);
  }
  void TearDown() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    owned.clear();
    for (auto& resource : resources) {
      if (auto* data = dynamic_cast<ZelkModelDefault*>(resource->holder.resource)) data->release();
      resource->holder.release();
    }
    resources.clear();
    setModelAnimationFactory(nullptr);
    g_video = savedVideo;
    managers.release();
    setAnimationDataLookup(savedLookup);
    g_animation = savedAnimation;
    AnimationDataTest::TearDown();
  }

  // The package: the bone maps (".amap") and animations (".ani4") by name.
  void usePackage(const std::vector<FixtureFile>& maps, const std::vector<FixtureFile>& animations) {
    setUpPackage({FixtureSection(".amap", maps), FixtureSection(".ani4", animations)});
  }

  // A resource of one element "body" whose three meshes carry the skeleton.
  ModelResource& resource(const char* name, const std::vector<MeshBone>& bones) {
    auto resource = std::make_unique<ModelResource>(name);
    auto* data = new ZelkModelDefault();
    auto element = std::make_unique<ModelElementData>();
    element->name = "body";
    for (ZelkMesh& mesh : element->meshes) mesh.bones = bones;
    data->elements.push_back(std::move(element));
    resource->holder.resource = data;
    resource->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    resources.push_back(std::move(resource));
    return *resources.back();
  }

  // A completed, pushed model of the resource in the fake scene.
  Model* model(ModelResource& r, const char* name) {
    Model* m = r.createModel(&scene, name, false);
    if (!m) return nullptr;
    owned.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), 0));
    scene.models.push_back(m);
    EXPECT_TRUE(m->push());
    return m;
  }

  static ModelAnimationComponent& component(Model& m) {
    return *dynamic_cast<ModelAnimationComponent*>(m.animation());
  }

  // The next fixed step of `dt` seconds on the game clock.
  TimeFrame step(double dt) {
    clock += dt;
    TimeFrame frame;
    for (TimeFrameClock& c : frame.clocks) {
      c.total = clock;
      c.delta = dt;
    }
    return frame;
  }

  AnimationDataManagers managers;
  RepositoryScope repository;
  VideoSystem video;
  FakeModelScene scene;
  std::vector<std::unique_ptr<ModelResource>> resources;
  std::vector<std::unique_ptr<Model>> owned;
  double clock = 0.0;

 private:
  AnimationDataManagers* savedAnimation = nullptr;
  AnimationDataLookup* savedLookup = nullptr;
  VideoSystem* savedVideo = nullptr;
};

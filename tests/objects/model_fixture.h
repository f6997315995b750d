// Models without a scene subsystem: the fake scene (without a current camera
// until a test gives one), a fake animation with a chosen skeleton, model
// resources whose data is built in the test, and the video details that the
// NPC rule reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "render/video_system.h"
#include "tests/objects/model_fakes.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

// A skeleton of the bones named (sorted as the animation keeps them) and a
// record of what the model asked.
class FakeModelAnimation : public ModelAnimation {
 public:
  explicit FakeModelAnimation(std::vector<std::string> names) : bones(std::move(names)) {
    std::sort(bones.begin(), bones.end());
  }
  int32_t findBone(const char* name) const override {
    auto it = std::lower_bound(bones.begin(), bones.end(), std::string(name));
    return it != bones.end() && *it == name ? int32_t(it - bones.begin()) : -1;
  }
  int32_t boneCount() const override { return int32_t(bones.size()); }
  // Posed, bone n stands at height n + 1; bound (`bind`), turned a quarter
  // about y at a quarter of that height, so the two never read the same.
  bool boneMatrix(int32_t bone, Matrix34& out, bool bind) const override {
    if (bone < 0 || bone >= boneCount()) return false;
    out = Matrix34(1.0f);
    out.t = Vector3(0.0f, float(bone + 1), 0.0f);
    if (bind) {
      out.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
      out.axes.row[2] = Vector3(1.0f, 0.0f, 0.0f);
      out.t = Vector3(0.5f, 0.25f * float(bone + 1), 0.0f);
    }
    return true;
  }
  bool update(const TimeFrame&, bool) override { return true; }
  bool computePose(const TimeFrame&, bool, bool) override {
    ++poses;
    return true;
  }
  bool prepareLayers() override {
    ++prepared;
    return true;
  }
  bool finishLayers() override {
    ++finished;
    return true;
  }
  bool playSequence(const char* text, int32_t channel, int32_t mode) override {
    played.push_back(std::to_string(channel) + ":" + std::to_string(mode) + ":" + text);
    return playResult;
  }
  bool bindMesh(ZelkMesh&, bool) override { return true; }
  void unbindMesh(ZelkMesh&) override {}
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  std::vector<std::string> bones;
  std::vector<std::string> played;
  bool playResult = true;
  int poses = 0;
  int prepared = 0;
  int finished = 0;
};

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() {
    savedVideo = g_video;
    g_video = &video;
    scene.camera = nullptr;
    setModelAnimationFactory(&ModelTest::makeAnimation);
    skeleton().clear();
  }
  ~ModelTest() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    owned.clear();
    for (auto& resource : resources) {
      if (auto* data = dynamic_cast<ZelkModelDefault*>(resource->holder.resource)) data->release();
      resource->holder.release();
    }
    resources.clear();
    setModelAnimationFactory(nullptr);
    g_video = savedVideo;
  }

  // The bones the next models' animations have.
  static std::vector<std::string>& skeleton() {
    static std::vector<std::string> names;
    return names;
  }
  static std::unique_ptr<ModelAnimation> makeAnimation(Model&) {
    return std::make_unique<FakeModelAnimation>(skeleton());
  }

  // A resource whose data holds elements of these names (empty meshes), its
  // header loaded as if read from its file.
  ModelResource& resource(const char* name, const std::vector<std::string>& elementNames) {
    auto resource = std::make_unique<ModelResource>(name);
    auto* data = new ZelkModelDefault();
    for (const std::string& elementName : elementNames) {
      auto element = std::make_unique<ModelElementData>();
      element->name = elementName;
      data->elements.push_back(std::move(element));
    }
    resource->holder.resource = data;
    resource->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    resources.push_back(std::move(resource));
    return *resources.back();
  }

  ZelkModelDefault& dataOf(ModelResource& r) {
    return *dynamic_cast<ZelkModelDefault*>(r.holder.resource);
  }

  // A completed model of the resource in the scene, known to the scene.
  Model* model(ModelResource& r, const char* name, uint32_t creationFlags = 0) {
    Model* m = r.createModel(&scene, name, false);
    if (!m) return nullptr;
    owned.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), creationFlags));
    scene.models.push_back(m);
    return m;
  }

  FakeModelAnimation& animationOf(Model& m) {
    return *static_cast<FakeModelAnimation*>(m.animation());
  }

  void setDetails(int32_t details) { video.profile().details = details; }

  RepositoryScope repository;
  VideoSystem video;
  VideoSystem* savedVideo = nullptr;
  FakeModelScene scene;
  std::vector<std::unique_ptr<ModelResource>> resources;
  std::vector<std::unique_ptr<Model>> owned;
};

// Models in motion: a scene that also answers the main character, the
// dialog state, waypoints, light areas and companion places; a recording
// movement controller installed through the controller factory; and an
// animation that can hand out root motion.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/objects/model_fixture.h"

// A test sets plain fields to script the answers a model gets, then reads counters, lists and
// stored arguments to see what the model asked for. ModelMotionTest installs both factories before
// the test body runs, so a model made by placed() animates through RootMotionAnimation, and
// createController() yields a RecordingController. controllerOf() and rootOf() cast back to those
// types without a check and rely on that setup.
class MotionScene : public FakeModelScene {
 public:
  Model* mainCharacter() override { return leader; }
  bool mainDialogActive() const override { return dialog; }
  bool isObjectAllowedOnScreen(const Model&) const override { return inScreen; }
  bool mainCharacterAlwaysDrawn() const override { return leaderShortcut; }
  // The lookup builds a std::string from name, so name must not be null. An unknown name leaves
  // out untouched.
  bool findWaypoint(const char* name, Matrix34& out) override {
    auto it = waypoints.find(name);
    if (it == waypoints.end()) return false;
    out = it->second;
    return true;
  }
  // The request is counted before the answer is chosen, so a refused request still shows in
  // placeRequests.
  bool findCompanionPlace(const Model&, const Model&, Vector3& out) override {
    ++placeRequests;
    if (!hasPlace) return false;
    out = place;
    return true;
  }
  // Each probe centre is kept, but only the last radius and rule. A null areaSet stands for a
  // point without a light area.
  const char* lightAreaSet(const Vector3& centre, float radius, int32_t r) override {
    probes.push_back(centre);
    probeRadius = radius;
    probeRule = r;
    return areaSet;
  }

  Model* leader = nullptr;
  bool dialog = false;
  bool inScreen = true;
  bool leaderShortcut = false;
  std::map<std::string, Matrix34> waypoints;
  bool hasPlace = false;
  Vector3 place;
  int placeRequests = 0;
  const char* areaSet = nullptr;
  std::vector<Vector3> probes;
  float probeRadius = 0.0f;
  int32_t probeRule = -1;
};

// Records what the model asks of it.
class RecordingController : public ModelControllerService {
 public:
  explicit RecordingController(ModelControllerType k) : type(k) {}
  ModelControllerType kind() const override { return type; }
  bool update(const TimeFrame&) override {
    calls.push_back("update");
    return true;
  }
  void takeTransform(const Matrix34& transform, const TimeFrame&) override {
    calls.push_back("take");
    taken = transform;
  }
  void resetPositionSmoother(const Vector3&) override { calls.push_back("smoother"); }
  void resetMotion() override { calls.push_back("resetMotion"); }
  bool isActive() const override { return active; }
  void deselectMainCharacter() override {}
  void selectMainCharacter() override {}
  void sequenceStarts() override {}
  void setAnimationSet(const char*) override {}
  void release() override {}
  void standStill() override { calls.push_back("stop"); }
  // The order and its numbers are stored before followResult is returned, so a refused order can
  // still be checked.
  bool follow(const char* name, float speed, float distance) override {
    calls.push_back("follow " + std::string(name));
    followSpeed = speed;
    followDistance = distance;
    return followResult;
  }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool push() override { return true; }
  bool pop() override { return true; }
  void scaleChanged(const Vector3&) override { calls.push_back("scale"); }

  ModelControllerType type;
  std::vector<std::string> calls;
  Matrix34 taken{1.0f};
  bool active = false;
  bool followResult = true;
  float followSpeed = 0.0f;
  float followDistance = 0.0f;
};

// The skeleton animation of the fixture with root motion on request.
class RootMotionAnimation : public FakeModelAnimation {
 public:
  using FakeModelAnimation::FakeModelAnimation;
  // Reading does not use the motion up; hasRoot falls only when clearRootMotion() is called, which
  // lets a test see that the model did so.
  bool rootMotion(Vector3& translation, Quaternion& rotation) const override {
    if (!hasRoot) return false;
    translation = rootTranslation;
    rotation = rootRotation;
    return true;
  }
  void clearRootMotion() override { hasRoot = false; }
  void applyLayerSettings(const ModelAnimation&) override { ++layerCopies; }
  // Only the one marked bone has an offset; the default -1 matches no valid bone index.
  bool probeOffset(int32_t bone, float& offset) const override {
    if (bone != offsetBone) return false;
    offset = offsetValue;
    return true;
  }

  bool hasRoot = false;
  Vector3 rootTranslation;
  Quaternion rootRotation;
  int layerCopies = 0;
  int32_t offsetBone = -1;
  float offsetValue = 0.0f;
};

class ModelMotionTest : public ModelTest {
 protected:
  // The base constructor has already run, so the factories chosen here are the ones in force for
  // the test.
  ModelMotionTest() {
    setModelAnimationFactory(&ModelMotionTest::makeRootAnimation);
    setModelControllerFactory(&ModelMotionTest::makeController);
  }
  // The models go while the motion scene they were placed in still exists.
  ~ModelMotionTest() override {
    // Later models go first, so a rider placed after its carrier leaves before it. Popping by hand
    // avoids the complaint that release() logs for a model that is still pushed.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
      if ((*it)->pushed()) (*it)->pop(true);
      (*it)->release();
    }
    // The list belongs to a base class and would outlive the motion member, so it is emptied here.
    owned.clear();
    setModelControllerFactory(nullptr);
  }

  static std::unique_ptr<ModelAnimation> makeRootAnimation(Model&) {
    return std::make_unique<RootMotionAnimation>(skeleton());
  }
  static std::unique_ptr<ModelControllerService> makeController(int32_t kind, Model&) {
    return std::make_unique<RecordingController>(ModelControllerType(kind));
  }

  // A completed model in the motion scene.
  Model* placed(ModelResource& r, const char* name) {
    // A refused creation returns null with nothing to own. Otherwise owned takes the model before
    // createModelObject runs, so a failure there still gets cleaned up.
    Model* m = r.createModel(&motion, name, false);
    if (!m) return nullptr;
    owned.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), 0));
    motion.models.push_back(m);
    return m;
  }
  // Call it only after createController() has succeeded; without a controller this would
  // dereference null.
  RecordingController& controllerOf(Model& m) {
    return *static_cast<RecordingController*>(m.controller());
  }
  RootMotionAnimation& rootOf(Model& m) {
    return *static_cast<RootMotionAnimation*>(m.animation());
  }

  TimeFrame frame;
  MotionScene motion;
};

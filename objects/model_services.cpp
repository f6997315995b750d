// The factories of the model's seams and the base controller's refusals.
#include "objects/model_services.h"

#include <cfloat>

#include "core/log.h"
#include "objects/model.h"

namespace {

// The connections are process-wide and start out null. Each setter replaces the former pointer,
// and objects already made are not touched.
ModelAnimationFactory g_animationFactory = nullptr;
ModelControllerFactory g_controllerFactory = nullptr;
MorphPlayerFactory g_morphFactory = nullptr;
MorphPlayerLoader g_morphLoader = nullptr;

// A skeleton without bones whose layers play nothing: what a model has
// while no animation core is connected.
class StillAnimation : public ModelAnimation {
 public:
  int32_t findBone(const char* name) const override { return -1; }
  int32_t boneCount() const override { return 0; }
  bool boneMatrix(int32_t bone, Matrix34& out, bool second) const override { return false; }
  // The per-frame steps and mesh binding answer success, so a model without an animation core does
  // not fail on them.
  bool update(const TimeFrame& frame, bool outOfView) override { return true; }
  bool computePose(const TimeFrame& frame, bool full, bool mainCharacter) override {
    return true;
  }
  bool prepareLayers() override { return true; }
  bool finishLayers() override { return true; }
  // Playing is the exception: false here makes Model::playOnChannel log the failure.
  bool playSequence(const char* text, int32_t channel, int32_t mode) override { return false; }
  bool bindMesh(ZelkMesh& mesh, bool fixedFunction) override { return true; }
  void unbindMesh(ZelkMesh& mesh) override {}
  int32_t save(DataStream& stream) override { return 0; }
  int32_t load(DataStream& stream) override { return 0; }
};

}  // namespace

// FLT_MAX makes every ordinary "nearer than" test fail when there is no main character. With the
// main character at the origin, the point (3, 4, 0) is 5 away.
float ModelScene::mainCharacterDistance(const Vector3& point) {
  const Model* main = mainCharacter();
  if (!main) return FLT_MAX;
  const Vector3& position = main->worldTransform().t;
  return Vector3(point.x - position.x, point.y - position.y, point.z - position.z).length();
}

void setModelAnimationFactory(ModelAnimationFactory factory) { g_animationFactory = factory; }
ModelAnimationFactory modelAnimationFactory() { return g_animationFactory; }

std::unique_ptr<ModelAnimation> createModelAnimation(Model& model) {
  if (g_animationFactory) {
    if (std::unique_ptr<ModelAnimation> animation = g_animationFactory(model)) return animation;
  }
  return std::make_unique<StillAnimation>();
}

// Reached when a controller does not override it: the request is logged and refused, and the
// arguments are ignored. go2trajectory below does the same.
bool ModelControllerService::setWaypointTarget(const char* name, bool direct) {
  return logError("Controller NOT support WAYPOINT target type");
}

bool ModelControllerService::go2trajectory(const char* poseName, bool flag) {
  return logError("Controller NOT support TRAJECTORY target type");
}

void setModelControllerFactory(ModelControllerFactory factory) { g_controllerFactory = factory; }
ModelControllerFactory modelControllerFactory() { return g_controllerFactory; }

std::unique_ptr<ModelControllerService> createModelController(int32_t kind, Model& model) {
  // The range is tested before the factory is called, so a factory sees only kinds 1 to 3. Kind 0,
  // no controller, gives null like any unknown number.
  if (kind < ModelControllerType_CHARACTER || kind > ModelControllerType_POSITION) return nullptr;
  return g_controllerFactory ? g_controllerFactory(kind, model) : nullptr;
}

void setMorphPlayerFactory(MorphPlayerFactory factory) { g_morphFactory = factory; }
MorphPlayerFactory morphPlayerFactory() { return g_morphFactory; }

// Null is an expected answer here; Model::createMorph turns it into a logged failure.
std::unique_ptr<MorphPlayer> createMorphPlayer(const char* track, Model& model) {
  return g_morphFactory ? g_morphFactory(track, model) : nullptr;
}

void setMorphPlayerLoader(MorphPlayerLoader loader) { g_morphLoader = loader; }

// The loader has no wrapper like the factories above: the caller gets the bare pointer and must
// test it for null before calling it.
MorphPlayerLoader morphPlayerLoader() { return g_morphLoader; }

bool controllerFollowsMainCharacter(ModelControllerType kind) {
  return kind == ModelControllerType_CHARACTER;
}

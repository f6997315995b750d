// The soft shadows' view of the scene's own models and lights.
#include "world/soft_shadows_world.h"

#include <algorithm>

#include "core/camera_modes.h"
#include "geometry/light_set_library.h"
#include "geometry/zelk_model.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "render/element_scene_services.h"
#include "render/render_scene_services.h"
#include "render/render_settings.h"
#include "world/scene.h"
#include "world/shadow_caster.h"

namespace {

// With no application service the mode reads as observer, so casterLights does not drop the main
// character for want of an answer.
int32_t activeCameraMode() {
  RenderApplicationService* application = renderCoreServices().application;
  return application ? application->effectiveCameraMode() : CAMERA_MODE_OBSERVER;
}

// Stricter than shownAndPresent alone, which is all that casterLights and drawCaster ask for: a
// caster outside the view can still gather lights and be drawn into the shadow target.
bool visible(const Model& model) {
  return model.shownAndPresent() && (model.flags & Model::kInView) != 0;
}

// The anchor bone's rest height lowers its world position to the caster's
// feet; a caster without one is anchored at its placement.
Vector3 shadowAnchor(Model& model) {
  ModelAnimation* animation = model.animation();
  int32_t bone = model.findBone("bip01 pelvis");
  if (bone < 0) bone = model.findBone("body");
  float height = 0.0f;
  Matrix34 transform(1.0f);
  // The order of the tests matters: height and transform are used only once both calls have
  // succeeded. A bone at world height 3.0 with a rest height of 1.0 gives an anchor at 2.0, and if
  // the animation lifts the bone to 3.5 the anchor rises to 2.5.
  if (bone >= 0 && animation && animation->boneRestHeight(bone, height) &&
      model.getBoneWorldTransform(transform, bone)) {
    return Vector3(transform.t.x, transform.t.y - height, transform.t.z);
  }
  return model.worldTransform().t;
}

}  // namespace

// The cast also yields null when the handle leads to another kind of object, so callers need just
// one null test.
Model* SceneShadowWorld::modelOf(ObjectHandle handle) {
  return handle.isNull() ? nullptr : dynamic_cast<Model*>(handle.get());
}

Light* SceneShadowWorld::lightOf(ObjectHandle handle) {
  return handle.isNull() ? nullptr : dynamic_cast<Light*>(handle.get());
}

std::string SceneShadowWorld::objectName(ObjectHandle object) {
  GameObject* resolved = object.isNull() ? nullptr : object.get();
  return resolved ? resolved->instanceName() : "null";
}

// Lights are appended to what the vector already holds, and the duplicate test covers those
// earlier entries too. True with no light added is a valid result, for a caster whose elements
// link to no usable shadow light.
bool SceneShadowWorld::casterLights(ObjectHandle caster, std::vector<ObjectHandle>& lights) {
  Model* model = modelOf(caster);
  if (!model || !model->shownAndPresent()) return false;
  // Either sign is enough, the model's own flag or the scene's handle, so the test still works
  // when m_scene is null.
  const bool main = (model->flags & Model::kMainCharacter) != 0 ||
                    (m_scene && m_scene->mainCharacterHandle() == caster);
  if (main && activeCameraMode() == CAMERA_MODE_GAME) return false;
  for (const auto& element : model->elements) {
    if (!element->shown()) continue;
    for (ObjectHandle handle : element->lightHandles) {
      const Light* light = lightOf(handle);
          if (!light || !(light->flags() & Light::kShadow) || !light->shownAndActive()) continue;
      // Several elements may link to the same light; without this search it would be listed once
      // for each of them.
      if (std::find(lights.begin(), lights.end(), handle) == lights.end()) {
        lights.push_back(handle);
      }
    }
  }
  return true;
}

bool SceneShadowWorld::casterVisible(ObjectHandle caster) {
  Model* model = modelOf(caster);
  return model && visible(*model);
}

// Both outputs are written only on the way to a true result; after false they keep the caller's
// values.
bool SceneShadowWorld::casterRanking(ObjectHandle caster, float& distance, float& diagonal2) {
  Model* model = modelOf(caster);
  if (!model || !visible(*model)) return false;
  // The camera comes from the current scene, while mainCharacter and casterLights look at m_scene.
  Scene* scene = currentScene();
  SceneCameraView* camera = scene ? scene->currentCamera() : nullptr;
  if (!camera) return false;
  const Vector3& p = model->worldTransform().t;
  const Vector3& c = camera->transform().t;
  const Vector3 d(p.x - c.x, p.y - c.y, p.z - c.z);
  distance = d.length();
  Vector3 min;
  Vector3 max;
  // A caster without bounds counts as the smallest.
  diagonal2 = 0.0f;
  // The identity transform keeps the bounds in the model's own space, so its placement does not
  // affect the size. Bounds measuring 2 by 3 by 6 give 4 + 9 + 36 = 49, left squared because no
  // root is taken here.
  if (model->computeBounds(Matrix34(1.0f), min, max)) {
    const Vector3 size(max.x - min.x, max.y - min.y, max.z - min.z);
    diagonal2 = dot(size, size);
  }
  return true;
}

ObjectHandle SceneShadowWorld::mainCharacter() {
  return m_scene ? m_scene->mainCharacterHandle() : ObjectHandle();
}

// Each missing step, from the model to the loaded set, returns false and leaves soft untouched.
bool SceneShadowWorld::lightSetSoftness(ObjectHandle caster, float& soft) {
  Model* model = modelOf(caster);
  if (!model || !g_lightSets) return false;
  const char* name = model->currentLightSet();
  if (!name || !*name) return false;
  LightSet* set = g_lightSets->request(name);
  if (!set) return false;
  soft = set->shadowSoft;
  return true;
}

bool SceneShadowWorld::drawCaster(ShadowRecord& record) {
  Model* model = modelOf(ObjectHandle(record.caster));
  Light* light = lightOf(ObjectHandle(record.light));
  if (!model || !light) return false;
  // A hidden caster still resolves, so this reports success, but it draws nothing and leaves the
  // record's projection as it was.
  if (!model->shownAndPresent()) return true;
  const Vector3 anchor = shadowAnchor(*model);
  const Matrix34& lightWorld = light->worldMatrix();
  // A directional light shines along one axis of its matrix, whatever the caster's position. Any
  // other light uses the line from its position to the anchor: from (0, 10, 0) to (3, 0, 4) that
  // is (3, -10, 4), passed on without normalising.
  const Vector3 towards = (light->flags() & Light::kDirectional)
                              ? lightWorld.axes.row[2]
                              : Vector3(anchor.x - lightWorld.t.x, anchor.y - lightWorld.t.y,
                                        anchor.z - lightWorld.t.z);
  // This size counts only when the bounds cannot be had; a model without data falls back to a unit
  // cube.
  Vector3 fallback(1.0f, 1.0f, 1.0f);
  if (ZelkModelDefault* data = model->data()) fallback = data->computeSize();
  // The bounds are asked for in the light's view: the caster's own space
  // is placed in the world first.
  const ShadowBounds bounds = [model](const Matrix34& toSpace, Vector3& min, Vector3& max) {
    Matrix34 toView = model->worldTransform();
    toSpace.transform(toView);
    return model->computeBounds(toView, min, max);
  };
  // This has to come before the loop, which hands record.projection to each element. The
  // direction, eye and depth range it stores are read later by drawReceiver.
  computeShadowProjection(record, anchor, towards, bounds, fallback,
                          shadowSettings().extraOffset);
  for (const auto& element : model->elements) {
    element->renderShadowCaster(nullptr, record.projection);
  }
  return true;
}

// The record must already have been through drawCaster, since its computed values are copied here
// as they stand.
void SceneShadowWorld::drawReceiver(Model& model, const ShadowRecord& record) {
  if (!model.shownAndPresent() || !(model.flags & Model::kShadowReceiver)) return;
  SceneShadowRecord shadow;
  shadow.lightDirection = record.direction;
  shadow.objectLightPosition = record.eye;
  shadow.projection = record.projection;
  shadow.e = record.depthRange;
  shadow.o = record.cellLeft;
  shadow.h0 = record.cellTop;
  shadow.w = record.cellWidth;
  shadow.h1 = record.cellHeight;
  shadow.s = record.intensity;
  shadow.light = record.light;
  for (const auto& element : model.elements) element->renderShadowReceiver(nullptr, shadow);
}

namespace {

class SceneElementService : public ElementSceneService {
 public:
  bool hasScene() override { return currentScene() != nullptr; }
  TextureSlot* environmentTexture() override { return nullptr; }
  bool shadowAnchorLight(const SceneShadowRecord& record, ShadowAnchorLight& out) override {
    // lightOf is static, so the service resolves the record's light without needing a
    // SceneShadowWorld.
    Light* light = SceneShadowWorld::lightOf(ObjectHandle(record.light));
    if (!light) return false;
    // The reset clears whatever the caller passed in, so a light without a light set returns true
    // with default values.
    out = ShadowAnchorLight();
    if (const LightSet* set = light->lightSet()) {
      out.a = set->shadowPower;
      out.n = set->shadowDensity;
      out.g = set->shadowLength;
      out.colour.r = set->shadowColor.r;
      out.colour.g = set->shadowColor.g;
      out.colour.b = set->shadowColor.b;
    }
    return true;
  }
};

}  // namespace

ElementSceneService& sceneElementService() {
  // Built on the first call and shared by later ones; it has no fields, so nothing carries over
  // between callers.
  static SceneElementService service;
  return service;
}

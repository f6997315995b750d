// The scene's content lists searched by name, by position and by relation,
// and the removals, in which the last entry takes the freed place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "core/camera_modes.h"
#include "core/config_store.h"
#include "core/log.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/named_objects.h"
#include "objects/particle.h"
#include "objects/sprite.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "world/scene.h"
#include "world/scene_services.h"
#include "world/scene_triggers.h"

namespace {

// Searches the scene's content lists by name, by distance, by link and by what the first camera
// sees, and removes models and sprites from them. The lists hold handles, which the searches
// resolve by dynamic cast, passing over entries of another class. A removal fills the gap with the
// last entry before the object is popped, released and deleted, so an index into a list may mean
// another object after a removal.
Vector3 difference(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

// Takes the entry out: the last entry moves into its place.
void takeOut(std::vector<ObjectHandle>& list, std::vector<ObjectHandle>::iterator at) {
  *at = list.back();
  // The iterator must point at an entry of this list, which therefore cannot be empty. It must not
  // be used afterwards, as it may have pointed at the entry dropped here.
  list.pop_back();
}

float cameraSetting(const char* key, float def) {
  return g_config ? g_config->readFloat("camera", key, def) : def;
}

}  // namespace

Model* Scene::findModel(const char* name, int32_t& index) {
  return dynamic_cast<Model*>(findNamedObject(m_models, name, index));
}

Sprite* Scene::findSprite(const char* name, int32_t& index) {
  return dynamic_cast<Sprite*>(findNamedObject(m_sprites, name, index));
}

Particle* Scene::findParticle(const char* name, int32_t& index) {
  return dynamic_cast<Particle*>(findNamedObject(m_particles.list, name, index));
}

GameObject* Scene::findGameObject(const std::vector<ObjectHandle>& list, const char* name) const {
  return findNamedObject(list, name);
}

Model* Scene::findNearestModel(const Model& model) {
  constexpr uint64_t kWanted = 0x8 | 0x4000;
  Matrix34 own;
  model.copyWorldTransform(own);
  Model* nearest = nullptr;
  float best = 1e20f;
  for (ObjectHandle handle : m_models) {
    Model* other = dynamic_cast<Model*>(handle.get());
    // Both flag bits are required, and the model itself is left out, as it would win with distance
    // zero.
    if (!other || other == &model || (other->flags & kWanted) != kWanted) continue;
    Matrix34 world;
    other->copyWorldTransform(world);
    const Vector3 d = difference(world.t, own.t);
    const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
    // Squared distances keep the same order as real ones, so no root is needed. For equal
    // distances the earlier entry in the list stays.
    if (distance < best) {
      best = distance;
      nearest = other;
    }
  }
  return nearest;
}

Model* Scene::ownerModelOf(const GameObject* object) {
  if (!object) return nullptr;
  for (ObjectHandle handle : m_models) {
    Model* model = dynamic_cast<Model*>(handle.get());
    // Goes by the target of each model's link and returns the first match in list order. An object
    // that is itself a model is never given as its own owner.
    if (model && model != object && model->link().target().get() == object) return model;
  }
  return nullptr;
}

float Scene::cameraDistance(const Vector3& point) const {
  SceneCameraObject* first = m_cameras.at(0);
  SceneCameraView* camera = first ? first->camera() : nullptr;
  // Zero also stands for having no camera, so callers cannot tell that from a point right at the
  // camera.
  if (!camera) return 0.0f;
  const Vector3 d = difference(point, camera->transform().t);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void Scene::modelBounds(Vector3& min, Vector3& max) {
  // The bounds start inside out, so the first model replaces both corners. If no model has bounds,
  // min stays above max, which marks the result as empty.
  min = Vector3(10000.0f, 10000.0f, 10000.0f);
  max = Vector3(-10000.0f, -10000.0f, -10000.0f);
  for (ObjectHandle handle : m_models) {
    Model* model = dynamic_cast<Model*>(handle.get());
    if (!model || model->objectType() != GameObjectType_MODEL) continue;
    Vector3 low, high;
    if (!model->computeWorldBounds(low, high)) continue;
    min = Vector3(std::fmin(min.x, low.x), std::fmin(min.y, low.y), std::fmin(min.z, low.z));
    max = Vector3(std::fmax(max.x, high.x), std::fmax(max.y, high.y), std::fmax(max.z, high.z));
  }
}

bool Scene::collectModelsInView(Matrix34& out, bool useDialog) {
  // Dialogs have no answer of their own for the focus (the depth of field
  // asks without them), so the flag changes nothing.
  (void)useDialog;
  RenderApplicationService* application = renderCoreServices().application;
  if (application && application->effectiveCameraMode() == CAMERA_MODE_3D &&
      !application->playerView()) {
    return false;
  }
  SceneCameraObject* first = m_cameras.at(0);
  SceneCameraView* camera = first ? first->camera() : nullptr;
  if (!camera) return false;
  Matrix34 view;
  // The inverse brings head positions into the camera's space, where points ahead have negative z;
  // this is why z is negated for angle and depth below.
  view.setInverse(camera->transform());
  const float reach = cameraSetting("dof_maximum_focus_aim_distance", 20.0f);
  const float focusAngle = cameraSetting("dof_maximum_focus_angle", 0.75f);

  constexpr uint64_t kWanted = 0x8 | 0x2000000 | 0x2;
  bool haveNear = false, haveAny = false;
  Matrix34 bestNear, bestAny;
  float nearDepth = 0.0f, anyDepth = 0.0f;
  for (ObjectHandle handle : m_models) {
    Model* model = dynamic_cast<Model*>(handle.get());
    // Only models pushed with the scene take part.
    if (!model || (model->flags & kWanted) != kWanted || !model->pushed()) continue;
    Matrix34 head;
    model->getHeadTransform(head);
    Vector3 p = head.t;
    view.transformPoint(p);
    const float across = std::sqrt(p.x * p.x + p.y * p.y);
    const float distance = std::sqrt(across * across + p.z * p.z);
    // The angle rises from 0 at the side to about 1.57 straight ahead. A head at (3, 0, -4) has
    // distance 5 and angle 0.93, which passes the default 0.75; one at (4, 0, -3) has 0.64 and
    // counts only for the wider choice. Heads behind the camera get a negative angle and are
    // dropped.
    const float angle = std::atan2(-p.z, across);
    if (distance > reach || angle < 0.35f) continue;
    const float depth = -p.z;
    if (angle >= focusAngle && depth > 0.0f && (!haveNear || depth > nearDepth)) {
      haveNear = true;
      bestNear = head;
      nearDepth = depth;
    }
    if (depth > 0.0f && (!haveAny || depth > anyDepth)) {
      haveAny = true;
      bestAny = head;
      anyDepth = depth;
    }
  }
  if (!haveNear && !haveAny) return false;
  // A head within the focus angle is preferred even if one outside it has the greater depth. The
  // output is written only on success.
  out = haveNear ? bestNear : bestAny;
  return true;
}

bool Scene::removeModel(Model* model) {
  const ObjectHandle handle(model);
  auto at = std::find(m_models.begin(), m_models.end(), handle);
  if (!model || handle.isNull() || at == m_models.end()) {
    return logError("Can't find model object [%s] in scene [%s]",
                    model ? model->instanceName() : "NULL", m_name.c_str());
  }
  // The entry leaves the list before the model is popped and deleted, so the list never holds a
  // handle to a model already deleted here.
  takeOut(m_models, at);
  // A pushed model is popped even when hidden, so nothing pushed is deleted.
  if (model->pushed()) model->pop(false);
  model->release();
  delete model;
  return true;
}

bool Scene::removeSprite(Sprite* sprite) {
  const ObjectHandle handle(sprite);
  auto at = std::find(m_sprites.begin(), m_sprites.end(), handle);
  if (!sprite || handle.isNull() || at == m_sprites.end()) {
    return logError("Can't find sprite object [%s] in scene [%s]",
                    sprite ? sprite->instanceName() : "NULL", m_name.c_str());
  }
  takeOut(m_sprites, at);
  // Same order as for models: pop what is pushed, then release, then delete. The caller's pointer
  // is dead after a true result, while a false one leaves the sprite untouched.
  if (sprite->pushed()) sprite->pop(false);
  sprite->release();
  delete sprite;
  return true;
}

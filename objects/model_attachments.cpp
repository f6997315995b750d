// What a model brings along: the particles and lights that its model data
// attaches to it (made by the owner scene and linked to the model), and its
// movement controller.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "geometry/particle_attachment.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"

namespace {

// An attachment on the model itself names the model's resource as its bone.
const char* linkBone(const std::string& bone, const char* resourceName) {
  if (bone.empty() || bone == resourceName) return nullptr;
  return bone.c_str();
}

}  // namespace

std::string Model::attachmentName(const char* name) const {
  std::string text = std::string(m_instanceName) + "." + (name ? name : "");
  if (text.size() > kNameMax) text.resize(kNameMax);
  return text;
}

bool Model::createParticles(const Matrix34& placement) {
  ZelkModelDefault* model = data();
  if (!model) {
    return logError("Can't create model [%s] particles: Allocate model data first",
                    m_instanceName);
  }
  particleHandles.clear();
  for (const ParticleAttachment& attachment : model->attachments) {
    attachParticle(attachment, placement);
  }
  return true;
}

ObjectHandle Model::attachParticle(const ParticleAttachment& attachment,
                                   const Matrix34& placement) {
  if (!m_owner) return ObjectHandle();
  const std::string name = attachmentName(attachment.name.c_str());
  GameObject* particle = m_owner->findParticle(name.c_str());
  if (!particle) {
    const Vector3 size(attachment.size.x * m_scale.x, attachment.size.y * m_scale.y,
                       attachment.size.z * m_scale.z);
    // Background effects run at once; the others wait for animation events.
    const bool paused = std::strncmp(attachment.name.c_str(), "bg_", 3) != 0;
    particle = m_owner->createParticle(attachment.particle.c_str(), name.c_str(), size,
                                       placement, paused);
    if (!particle) return ObjectHandle();
    particle->link().set(this, attachment.local, linkBone(attachment.bone, resourceName()));
  }
  const ObjectHandle handle(particle);
  if (std::find(particleHandles.begin(), particleHandles.end(), handle) == particleHandles.end()) {
    particleHandles.push_back(handle);
  }
  return handle;
}

void Model::detachParticle(const char* attachment) {
  if (!m_owner) return;
  const std::string name = attachmentName(attachment);
  GameObject* particle = m_owner->findParticle(name.c_str());
  if (!particle) return;
  const ObjectHandle handle(particle);
  particleHandles.erase(std::remove(particleHandles.begin(), particleHandles.end(), handle),
                        particleHandles.end());
  m_owner->removeParticle(particle);
}

bool Model::createLights(const Matrix34& placement) {
  ZelkModelDefault* model = data();
  if (!model) {
    return logError("Can't create model [%s] lights: Allocate model data first", m_instanceName);
  }
  lightHandles.assign(model->lights.size(), ObjectHandle());
  if (!m_owner) return true;
  for (size_t i = 0; i < model->lights.size(); ++i) {
    const ZelkLight& light = *model->lights[i];
    // The model data registered its lights under "model.light".
    const std::string resource = std::string(resourceName()) + "." + light.name;
    const std::string name = attachmentName(light.name.c_str());
    GameObject* object = m_owner->createLight(resource.c_str(), name.c_str(), placement);
    if (!object) continue;
    object->link().set(this, light.baseTransform, linkBone(light.bone, resourceName()));
    lightHandles[i] = ObjectHandle(object);
  }
  return true;
}

void Model::releaseAttachments() {
  if (m_owner) {
    for (ObjectHandle handle : lightHandles) {
      if (handle.isNull()) continue;
      if (GameObject* light = handle.get()) m_owner->deleteLight(light);
    }
    for (ObjectHandle handle : particleHandles) {
      if (handle.isNull()) continue;
      if (GameObject* particle = handle.get()) m_owner->removeParticle(particle);
    }
  }
  lightHandles.clear();
  particleHandles.clear();
}

bool Model::createController(int32_t kind) {
  releaseController();
  m_controller = createModelController(kind, *this);
  if (!m_controller) return false;
  flags |= kHasController;
  return true;
}

void Model::releaseController() {
  if (m_controller) {
    m_controller->release();
    m_controller.reset();
  }
  flags &= ~kHasController;
}

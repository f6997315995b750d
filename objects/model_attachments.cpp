// What a model brings along: the particles and lights that its model data
// attaches to it, made by the owner scene and linked to the model.
#include "objects/model_attachments.h"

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
  // A null result links to the model itself. Otherwise the pointer belongs to `bone` and lasts
  // only as long as that string.
  if (bone.empty() || bone == resourceName) return nullptr;
  return bone.c_str();
}

}  // namespace

// Creating and detaching both build names here, so a name cut to kNameMax is still found again. A
// null name gives the instance name and a dot.
std::string ModelAttachments::attachmentName(const char* name) const {
  std::string text = std::string(m_model.instanceName()) + "." + (name ? name : "");
  if (text.size() > Model::kNameMax) text.resize(Model::kNameMax);
  return text;
}

// Fails only without model data. An attachment that could not be made is passed over and the
// result is still true.
bool ModelAttachments::createParticles(const Matrix34& placement) {
  ZelkModelDefault* model = m_model.data();
  if (!model) {
    return logError("Can't create model [%s] particles: Allocate model data first",
                    m_model.instanceName());
  }
  // This forgets the handles but removes no particle. Those still in the scene are found by name
  // in attachParticle() and listed again.
  particleHandles.clear();
  for (const ParticleAttachment& attachment : model->attachments) {
    attachParticle(attachment, placement);
  }
  return true;
}

// Reuses a particle of the same name if the scene has one, leaving its size, link and paused state
// alone. Returns a null handle without an owner or when creation fails.
ObjectHandle ModelAttachments::attachParticle(const ParticleAttachment& attachment,
                                              const Matrix34& placement) {
  ModelScene* owner = m_model.owner();
  if (!owner) return ObjectHandle();
  const std::string name = attachmentName(attachment.name.c_str());
  GameObject* particle = owner->findParticle(name.c_str());
  if (!particle) {
    const Vector3& scale = m_model.scale();
    const Vector3 size(attachment.size.x * scale.x, attachment.size.y * scale.y,
                       attachment.size.z * scale.z);
    // Background effects run at once; the others wait for animation events.
    const bool paused = std::strncmp(attachment.name.c_str(), "bg_", 3) != 0;
    particle = owner->createParticle(attachment.particle.c_str(), name.c_str(), size,
                                       placement, paused);
    if (!particle) return ObjectHandle();
    // The link holds the offset from the bone, or from the model when linkBone() gives null.
    particle->link().set(&m_model, attachment.local, linkBone(attachment.bone, m_model.resourceName()));
  }
  const ObjectHandle handle(particle);
  // Attaching the same particle twice keeps a single handle, so release() removes it once.
  if (std::find(particleHandles.begin(), particleHandles.end(), handle) == particleHandles.end()) {
    particleHandles.push_back(handle);
  }
  return handle;
}

void ModelAttachments::detachParticle(const char* attachment) {
  ModelScene* owner = m_model.owner();
  if (!owner) return;
  const std::string name = attachmentName(attachment);
  GameObject* particle = owner->findParticle(name.c_str());
  if (!particle) return;
  // The handle is taken and dropped from the list while the particle still exists, before the
  // owner removes it.
  const ObjectHandle handle(particle);
  particleHandles.erase(std::remove(particleHandles.begin(), particleHandles.end(), handle),
                        particleHandles.end());
  owner->removeParticle(particle);
}

bool ModelAttachments::createLights(const Matrix34& placement) {
  ZelkModelDefault* model = m_model.data();
  if (!model) {
    return logError("Can't create model [%s] lights: Allocate model data first", m_model.instanceName());
  }
  // Slot i belongs to light i of the model data. A light that cannot be made leaves its slot null,
  // so the later ones keep their index.
  lightHandles.assign(model->lights.size(), ObjectHandle());
  ModelScene* owner = m_model.owner();
  if (!owner) return true;
  for (size_t i = 0; i < model->lights.size(); ++i) {
    const ZelkLight& light = *model->lights[i];
    // The model data registered its lights under "model.light".
    const std::string resource = std::string(m_model.resourceName()) + "." + light.name;
    // The resource name is shared by all instances of a model, while this one is per instance. For
    // resource "lantern", instance "lantern_02" and light "flame", they are "lantern.flame" and
    // "lantern_02.flame".
    const std::string name = attachmentName(light.name.c_str());
    GameObject* object = owner->createLight(resource.c_str(), name.c_str(), placement);
    if (!object) continue;
    object->link().set(&m_model, light.baseTransform, linkBone(light.bone, m_model.resourceName()));
    lightHandles[i] = ObjectHandle(object);
  }
  return true;
}

// Lights and particles go back to the owner through different calls. Without an owner the handles
// are only forgotten, and since both lists end up empty, a second call does nothing.
void ModelAttachments::release() {
  if (ModelScene* owner = m_model.owner()) {
    for (ObjectHandle handle : lightHandles) {
      if (handle.isNull()) continue;
      if (GameObject* light = handle.get()) owner->deleteLight(light);
    }
    for (ObjectHandle handle : particleHandles) {
      if (handle.isNull()) continue;
      // A handle can be non-null and still give no object, so both tests are needed.
      if (GameObject* particle = handle.get()) owner->removeParticle(particle);
    }
  }
  lightHandles.clear();
  particleHandles.clear();
}

// Changes only the lights listed by createLights(), skipping its null slots. Particles and the
// handles themselves stay as they are.
void ModelAttachments::setLightsShown(bool shown) {
  ModelScene* owner = m_model.owner();
  if (!owner) return;
  for (ObjectHandle handle : lightHandles) {
    if (handle.isNull()) continue;
    if (GameObject* light = handle.get()) owner->setLightShown(light, shown);
  }
}

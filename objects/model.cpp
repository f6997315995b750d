// The model object: construction and completion, names, showing and
// presence, texture sets, elements, validation and release. Push and pop
// are in model_push.cpp, attachments in model_attachments.cpp, animation
// and lip-sync in model_sequences.cpp, the phases in model_update.cpp.
#include "objects/model.h"

#include <cmath>
#include <cstring>

#include "core/block_pool.h"
#include "core/log.h"
#include "core/text_helpers.h"
#include "geometry/zelk_model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/model_settings.h"
#include "objects/name_prefix.h"

namespace {

float rowLength(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

using ModelPool = BlockPool<sizeof(Model), 4096>;

}  // namespace

void* Model::operator new(size_t size) { return ModelPool::allocate(size); }

void Model::operator delete(void* block, size_t size) { ModelPool::deallocate(block, size); }

Model::Model(ModelScene* owner, ModelResource& resource, const char* instanceName)
    : GameObject(resource.name()), m_owner(owner), m_resource(&resource) {
  flags = kShown | kInView | kLightSetDue | kAreaDue | kLightsDue | kPresent;
  copyToNameBuffer(m_instanceName, instanceName);
  if (startsWith(m_instanceName, "grid_")) {
    flags |= kGridDebug;
    logInfo("Registered path finding grid debug render object [%s] in scene", m_instanceName);
  }
  lookDistance = modelSettings().interestDistance;
  if (ZelkModelDefault* model = data()) property = model->property;
  m_animation = createModelAnimation(*this);
}

Model::~Model() { release(); }

ZelkModelDefault* Model::data() { return m_resource->data(); }

ObjectHandle Model::ownerHandle() const {
  if (m_owner) return m_owner->handle();
  ObjectHandle none;
  none.bind(nullptr);
  return none;
}

bool Model::createModelObject(const Matrix34& placement, uint32_t creationFlags) {
  if (creationFlags & kCreateHidden) flags &= ~kShown;

  // The placement may carry scale: keep unit axis rows and the scale apart.
  Matrix34 unit = placement;
  Vector3 scale(1.0f, 1.0f, 1.0f);
  float* factors[3] = {&scale.x, &scale.y, &scale.z};
  for (int i = 0; i < 3; ++i) {
    const float length = rowLength(unit.axes.row[i]);
    if (length > 0.0f) {
      *factors[i] = length;
      unit.axes.row[i].x /= length;
      unit.axes.row[i].y /= length;
      unit.axes.row[i].z /= length;
    }
  }
  setScale(scale);
  setWorldTransform(unit);

  if (m_instanceName[0]) {
    if (data()) {
      const int32_t rule = m_owner ? m_owner->lightRule() : 1;
      if (rule >= 0 && rule < ModelProperty::kTimesOfDay) {
        copyToNameBuffer(m_currentLightSet, property.lightRules[rule].c_str());
      }
      buildElements(-1);
      createParticles(placement);
      createLights(placement);
    } else {
      logError("Can't create model [%s]: resource not found", resourceName());
    }
  }

  areaIndex = -1;
  setWorldTransform(unit);
  for (auto& element : elements) element->updateBoxes();

  if (inVisibilityRegistry() && m_owner) m_owner->addToVisibility(*this);

  refreshLighting();
  flags |= kTextureSetDue;
  selectTextureSet(int32_t(property.textureSet));
  if (creationFlags & kCreateDropRules) property.clearEntries();

  // A pose before the first frame.
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  if (m_animation) {
    m_animation->update(frame, false);
    m_animation->computePose(frame, true, (flags & kMainCharacter) != 0);
  }
  actionPoints.update();

  if (areaIndex >= 0 && m_owner) m_owner->markAreaActive(areaIndex);
  return true;
}

bool Model::rename(const char* name) {
  if (!name) name = "";
  if (std::strcmp(name, m_instanceName) == 0) return true;
  if (m_owner) {
    Model* other = m_owner->findModel(name);
    if (other && other != this) {
      return logError("Model with name [%s] already exist in this scene", m_instanceName);
    }
  }
  copyToNameBuffer(m_instanceName, name);
  return true;
}

void Model::setShown(bool shown, float fadeSeconds) {
  if (fadeSeconds > 0.0f) {
    TimeFrame frame;
    if (g_gameTime) frame.capture(*g_gameTime);
    fadeEnd = frame.game().total + fadeSeconds;
    fadeDuration = fadeSeconds;
  }
  if (shown != ((flags & kShown) != 0)) {
    logInfo("%s object %s", shown ? "Show" : "Hide", m_instanceName);
  }
  flags = shown ? (flags | kShown) : (flags & ~kShown);
  updatePresence();
}

bool Model::updatePresence() {
  const bool live = shownAndPresent();
  if (live && !pushed()) {
    const bool ok = push();
    flags |= kAreaDue | kLightsDue | kBoundsChanged;
    return ok;
  }
  if (!live && pushed()) return pop(true);
  return true;
}

void Model::setMainCharacter(bool selected) {
  if (selected) {
    flags |= kMainCharacter;
    logInfo("Select main character [%s]", m_instanceName);
    if (m_controller) m_controller->selectMainCharacter();
    if (walkDistance > 0.0f) {
      walkDistance = -1.0f;
      logScriptError(
          "Disable follow mode for object [%s] before set to main character! "
          "(model.walk_distance = -1;)",
          m_instanceName);
    }
  } else {
    flags &= ~kMainCharacter;
    if (m_controller) m_controller->deselectMainCharacter();
  }
}

void Model::selectTextureSet(int32_t set) {
  if (set == int32_t(property.textureSet) && !(flags & kTextureSetDue)) return;
  if (set < 0 || set > 99) {
    logError("Invalid texture set [%i] for model [%s]: Choice default value", set,
             m_instanceName);
    set = 0;
  }
  property.textureSet = uint32_t(set);
  for (auto& element : elements) {
    if (element->textureSet() == set) continue;
    if (element->pushed() && element->shown()) {
      element->pop(false);
      element->setTextureSet(set);
      element->push();
    } else {
      element->setTextureSet(set);
    }
  }
  flags &= ~kTextureSetDue;
  refreshLighting();
}

void Model::applyPoseData(const ModelProperty& record) {
  selectTextureSet(int32_t(record.textureSet));
  const uint32_t selected = property.textureSet;
  property.clearEntries();
  property = record;
  property.textureSet = selected;
  flags |= kRuleDue;
}

bool Model::buildElements(int32_t expectedCount) {
  ZelkModelDefault* model = data();
  if (!model) return false;
  const int32_t count = int32_t(model->elements.size());
  if (expectedCount >= 0 && expectedCount != count) {
    return logError("Elements count in model [%s] is Invalid. Expected %i, but found %i",
                    m_instanceName, expectedCount, count);
  }
  for (auto& element : elements) element->release();
  elements.clear();
  elements.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    auto element = std::make_unique<ModelElement>(*this, i);
    element->setTextureSet(int32_t(property.textureSet));
    element->updateBoxes();
    elements.push_back(std::move(element));
  }
  return true;
}

bool Model::validate() {
  bool ok = true;
  // Each element checks that its current level of detail is 0..2.
  for (auto& element : elements) ok = element->validate() && ok;
  if (elements.empty()) {
    ok = logError("Fail to validate object: Object must has at least 1 element");
  }
  if (!m_instanceName[0]) ok = logError("Fail to validate object: Object must have a name");
  return ok;
}

bool Model::inVisibilityRegistry() const {
  return (flags & kPartialReceiver) || !(flags & (kShadowReceiver | kGridDebug));
}

void Model::prefetchParts(bool levels) const {
  for (const auto& element : elements) {
    const ModelElement* e = element.get();
    __builtin_prefetch(e);
    if (!levels) continue;
    // The element's head is two lines: flags, lights, then its own parts.
    __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
    for (const ModelElementLod& lod : e->lods) {
      __builtin_prefetch(&lod);
      __builtin_prefetch(&lod.boneMatrices);
    }
  }
  if (m_animation) __builtin_prefetch(m_animation.get());
}

bool Model::release() {
  if (m_released) return true;
  m_released = true;
  prefetchParts(true);
  if (pushed()) {
    logError("Model Destructor: Object [%s] is registered: Unregister before release",
             m_instanceName);
    pop(false);
  }
  if (inVisibilityRegistry() && m_owner) m_owner->removeFromVisibility(*this);
  for (auto& element : elements) element->release();
  releaseAttachments();
  releaseController();
  releaseMorph();
  // Elements go before the animation that their meshes were bound to.
  elements.clear();
  m_animation.reset();
  property.clearEntries();
  return true;
}

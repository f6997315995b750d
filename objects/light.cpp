// The light object's life: construction from its resource, placement,
// names and switching, the game-object answers, and push and pop with the
// allocation of the resource data.
#include "objects/light.h"

#include <cstring>

#include "core/log.h"
#include "geometry/light_resource.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "objects/light_services.h"
#include "objects/object_error.h"
#include "render/resource_repository.h"
#include "render/resource_services.h"

namespace {

// Copies at most 127 characters into a zero-filled name field.
void copyName(char (&field)[Light::kNameMax + 1], const char* name) {
  // strncpy writes no terminator when the name fills all 127 characters; the zero fill supplies it
  // in the last byte. A null name leaves the field empty.
  std::memset(field, 0, sizeof(field));
  if (name) std::strncpy(field, name, Light::kNameMax);
}

float axisLength(const Vector3& v) { return v.length(); }

Vector3 normalised(Vector3 v) {
  const float length = v.length();
  // A zero-length axis is returned as it is, which avoids dividing by zero.
  return length > 0.0f ? v.scaleVector3(1.0f / length) : v;
}

}  // namespace

Light::Light(LightResource& resource, LightScene* scene)
    : GameObject(resource.holder.name()), m_resource(&resource), m_scene(scene) {
  m_flags = kShown;
  if (const ZelkLight* record = resource.record()) {
    // kActive is not set yet, so this placement leaves no relight mark; push() makes the first one
    // for a lit light.
    setWorldMatrix(record->worldMatrix());
    if (!(record->flags & ZelkLight::kStartsOff)) m_flags |= kActive;
  } else {
    m_flags |= kActive;
  }
}

Light::~Light() {
  if (m_flags & kAllocated) logError("Deallocate light [%s] before destructor call", m_name);
  if (m_flags & kPushed) {
    logError("Pop light [%s] before destructor call", m_name);
    // The pop takes the light out of its resource's instance list before its memory goes away.
    pop(false);
  }
}

void Light::setWorldTransform(const Matrix34& matrix) {
  const Vector3* axes = matrix.axes.row;
  // The lengths must be read from the incoming matrix, since setWorldMatrix stores unit axes only.
  // A Z axis of (0, 0, 4) becomes scale.z 4 and the stored axis (0, 0, 1).
  setScale(Vector3(axisLength(axes[0]), axisLength(axes[1]), axisLength(axes[2])));
  setWorldMatrix(matrix);
  const ZelkLight* record = m_resource->record();
  if (!record) return;
  const int32_t mode = currentLightSetMode();
  if (mode < 0 || mode >= ZelkLight::kLightSetModes) return;
  const std::string& name = record->lightSets[mode].name;
  if (name.empty()) return;
  // A failed request keeps the set already held. The next relight resolves the set again and
  // replaces this choice.
  if (LightSet* set = requestLightSet(name.c_str())) m_lightSet = set;
}

bool Light::setScale(const Vector3& scale) {
  m_scale = scale;
  markRelightIfLit();
  return true;
}

// The axis lengths are dropped here and m_scale is not touched, so a scaled matrix has to come
// through setWorldTransform.
bool Light::setWorldMatrix(const Matrix34& matrix) {
  m_world.axes.row[0] = normalised(matrix.axes.row[0]);
  m_world.axes.row[1] = normalised(matrix.axes.row[1]);
  m_world.axes.row[2] = normalised(matrix.axes.row[2]);
  m_world.t = matrix.t;
  markRelightIfLit();
  return true;
}

bool Light::rename(const char* name) {
  const char* wanted = name ? name : "";
  if (std::strcmp(wanted, m_name) == 0) return true;
  if (m_scene) {
    GameObject* other = m_scene->findLight(wanted);
    // Finding this light under the wanted name is no conflict. Without a scene the name is not
    // checked for duplicates.
    if (other && other != this) {
      return logError("Light with name [%s] already exist in this scene", wanted);
    }
  }
  copyName(m_name, wanted);
  return true;
}

bool Light::setActive(bool on) {
  if (on) {
    m_flags |= kActive;
  } else {
    m_flags &= ~kActive;
  }
  markRelightIfLit();
  // The answer is the combined state, not the argument: activating a hidden light returns false.
  return shownAndActive();
}

void Light::setShownFlag(bool shown) {
  if (shown) {
    m_flags |= kShown;
  } else {
    m_flags &= ~kShown;
  }
  markRelightIfLit();
}

void Light::setPushedFlag(bool pushed) {
  if (pushed) {
    m_flags |= kPushed;
  } else {
    m_flags &= ~kPushed;
  }
}

ObjectHandle Light::ownerHandle() const {
  if (!m_scene) {
    reportObjectError(const_cast<Light*>(this), "Memory broken in GameObject index access");
    return ObjectHandle();
  }
  return m_scene->handle();
}

bool Light::validate() {
  if (m_name[0]) return true;
  return logError("Fail to validate light: Light must have a name");
}

bool Light::refreshLighting() {
  // The mark is set even for a hidden or inactive light, unlike markRelightIfLit, so the next
  // updateStep relights it too.
  m_flags |= kRelightDue;
  return true;
}

bool Light::push() {
  if (m_flags & kPushed) return logError("Can't push light [%s] twice", m_name);
  ResourceHolder<ZelkLightData>& holder = m_resource->holder;
  // A light the list refused is neither listed nor marked, so nothing of
  // the push is left to undo and nothing is allocated for it.
  if (!m_resource->pushInstance(*this)) {
    // Only a resource that is neither busy nor has its header loaded gets these messages; other
    // refusals return false without a line from here.
    if (!holder.isBusy() && !holder.headerLoaded()) {
      logResource("First load async %s [%s] before loading requirements test", holder.title(),
                  holder.name());
      logError("Can't push light [%s]: Load light data first", m_name);
    }
    return false;
  }
  // The allocation belongs to the holder, so a later light of the same resource finds it done and
  // skips this block.
  if (!holder.isAllocated()) {
    if (holder.isBusy()) return logError("Can't push light [%s]: Load light data first", m_name);
    if (!holder.headerLoaded()) {
      logResource("First load async %s [%s] before loading requirements test", holder.title(),
                  holder.name());
      return logError("Can't push light [%s]: Load light data first", m_name);
    }
    bool allocated = false;
    {
      // The lock covers the allocation alone and is released before the holder's flags change or
      // an error is reported.
      GameCoreSectionLock lock;
      allocated = holder.resource && holder.resource->allocate(holder.name());
    }
    if (allocated) {
      holder.flags |= ResourceHolderBase::kAllocated;
    } else {
      holder.flags &= ~ResourceHolderBase::kAllocated;
      ResourceRepository::reportError(holder, "Allocation failed");
      return logError("Can't push light [%s]: Load light data first", m_name);
    }
  }
  m_flags |= kAllocated;
  // The light is already active, so this call changes no switch; it is made for the relight mark
  // that setActive leaves.
  if (shownAndActive()) setActive(true);
  return true;
}

bool Light::pop(bool) {
  if (!(m_flags & kPushed)) return logError("Can't pop light [%s]: push first", m_name);
  const bool popped = m_resource->popInstance(*this);
  // The resource data stays allocated for the next push.
  m_flags &= ~kAllocated;
  return popped;
}

bool Light::updateStep(const TimeFrame&, uint32_t) {
  if (!link().target().isNull()) {
    Matrix34 followed(1.0f);
    // Following comes before the relight check, so a lit light that moved gets its volume rebuilt
    // in the same step. If the link gives no placement, the last one stays.
    if (link().evaluate(followed)) setWorldMatrix(followed);
  }
  if (m_flags & kRelightDue) {
    // relight clears the mark itself, so without a record the mark stays and is tried again next
    // step.
    if (const ZelkLight* record = m_resource->record()) relight(*record);
  }
  return true;
}

LightSet* Light::requestLightSet(const char* name) {
  if (!name || !*name || !g_lightSets) return nullptr;
  return g_lightSets->request(name, true);
}

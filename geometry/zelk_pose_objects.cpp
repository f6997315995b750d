// The pose kinds that keep a live object of the scene: triggers, models,
// particles and lights. Their own data lives here; the work on the object
// itself (finding, creating, placing, releasing) is the world's, reached
// through poseWorld().
#include <cstring>

#include "core/log.h"
#include "geometry/npc_randomization.h"
#include "geometry/pose_world.h"
#include "geometry/zelk_pose.h"

// ---------------------------------------------------------------------------
// Shared by the object kinds

bool ZelkPose_Object::setSize(const Vector3& value) {
  // The size is stored first because apply() takes only a flag and has to find the new value in
  // the pose. The flag is false since a size change gives no reason to restart animations; in this
  // file only setAnimation() and setFaceAnimation() pass true.
  size = value;
  apply(false);
  return true;
}

// Moves the handle instead of sharing it: the source ends with 0, so its destructor finds nothing
// to release. A handle already held here is overwritten without a release, so give it up before
// the call.
void ZelkPose_Object::takeObject(ZelkPose& other) {
  auto* source = dynamic_cast<ZelkPose_Object*>(&other);
  // The cast yields null for a pose that keeps no object. The self check matters too, as the last
  // line would otherwise clear the handle just taken.
  if (!source || source == this) return;
  object = source->object;
  source->object = 0;
}

// ---------------------------------------------------------------------------
// Trigger

ZelkPose_Trigger::ZelkPose_Trigger() { size = Vector3(0.5f, 0.35f, 0.5f); }

bool ZelkPose_Trigger::push() { return poseWorld().push(*this); }

bool ZelkPose_Trigger::create(uint32_t flags) { return poseWorld().create(*this, flags); }

void ZelkPose_Trigger::release() { poseWorld().release(*this); }

void ZelkPose_Trigger::copyPayloadTo(ZelkPose& other) const {
  auto* target = dynamic_cast<ZelkPose_Trigger*>(&other);
  if (!target || target == this) return;
  target->size = size;
  // The copy starts without an object, unlike the model, particle and light copies, which carry
  // the handle along.
  target->object = 0;
}

// ---------------------------------------------------------------------------
// Model

ZelkPose_Model::ZelkPose_Model() : currentTransform(0.0f) { size = Vector3(1.0f, 1.0f, 1.0f); }

ZelkPose_Model::~ZelkPose_Model() {
  // A handle other than 0 means release() was not called in time; the pose is named in the log and
  // the object is then released here as a last resort.
  if (object != 0) {
    logError("Expected waypoint [%s] model [%s] release call before delete", name(), modelName);
    release();
  }
}

bool ZelkPose_Model::push() { return poseWorld().push(*this); }

bool ZelkPose_Model::refresh() { return poseWorld().refresh(*this); }

// Poses group by the part of the name up to and including '#'. For "guard#1" the mark is at 5 and
// the prefix is 6, so "guard#2" matches while "guards#1" does not. A name without '#' belongs to
// no group.
bool ZelkPose_Model::sameGroup(const ZelkPose& other) const {
  if (other.poseType() != PoseType_MODEL) return false;
  const char* mark = std::strchr(name(), '#');
  if (!mark) return false;
  const size_t prefix = size_t(mark - name()) + 1;
  return std::strncmp(other.name(), name(), prefix) == 0;
}

bool ZelkPose_Model::create(uint32_t flags) { return poseWorld().create(*this, flags); }

void ZelkPose_Model::release() { poseWorld().release(*this); }

void ZelkPose_Model::apply(bool withAnimations) { poseWorld().apply(*this, withAnimations); }

void ZelkPose_Model::clearObjectMark() { poseWorld().clearObjectMark(*this); }

void ZelkPose_Model::settleCurrentTransform() {
  const Vector3& x = currentTransform.axes.row[0];
  // The squared length of a unit axis is 1; below 0.001 (a length of about 0.03) the matrix counts
  // as not yet set and takes the pose's own transform. A current transform already in use is kept.
  if (x.x * x.x + x.y * x.y + x.z * x.z < 0.001f) currentTransform = transform;
}

bool ZelkPose_Model::setTextureSet(int32_t value, bool refresh) {
  textureSet = value;
  // The parameter hides the method of the same name, hence this->.
  if (refresh) this->refresh();
  return true;
}

bool ZelkPose_Model::setObjectName(const char* text, bool refresh) {
  copyPoseText(modelName, text);
  // Only an empty animation gets a default, so one chosen earlier survives a change of model. For
  // "chr_guard" the lookup receives "guard".
  if (animation[0] == '\0' && std::strncmp(modelName, "chr_", 4) == 0) {
    defaultCharacterAnimation(modelName + 4, animation);
  }
  // A new NPC is chosen for the group when the object is created again.
  if (modelName[0] == '$') release();
  if (refresh) this->refresh();
  return true;
}

bool ZelkPose_Model::setAnimation(const char* text, bool refresh) {
  copyPoseText(animation, text);
  // Without refresh only the stored name changes, and the object is not touched here.
  if (refresh) {
    this->refresh();
    apply(true);
  }
  return true;
}

bool ZelkPose_Model::setFaceAnimation(const char* text, bool refresh) {
  copyPoseText(faceAnimation, text);
  if (refresh) {
    this->refresh();
    apply(true);
  }
  return true;
}

void ZelkPose_Model::copyPayloadTo(ZelkPose& other) const {
  auto* target = dynamic_cast<ZelkPose_Model*>(&other);
  if (!target || target == this) return;
  target->size = size;
  // Both poses now hold the same handle, and each destructor releases a handle that is not 0. One
  // of the two must give it up before both are deleted; takeObject() is the call that moves it
  // instead.
  target->object = object;
  target->textureSet = textureSet;
  copyPoseText(target->modelName, modelName);
  copyPoseText(target->animation, animation);
  target->trajectory.assign(trajectory);
}

// ---------------------------------------------------------------------------
// Particle

ZelkPose_Particle::ZelkPose_Particle() { size = Vector3(1.0f, 1.0f, 1.0f); }

ZelkPose_Particle::~ZelkPose_Particle() {
  if (object != 0) {
    logError("Expected waypoint [%s] particle [%s] release call before delete", name(),
             particleName);
    release();
  }
}

bool ZelkPose_Particle::push() { return poseWorld().push(*this); }

bool ZelkPose_Particle::refresh() { return poseWorld().refresh(*this); }

bool ZelkPose_Particle::create(uint32_t flags) { return poseWorld().create(*this, flags); }

void ZelkPose_Particle::release() { poseWorld().release(*this); }

void ZelkPose_Particle::apply(bool withAnimations) { poseWorld().apply(*this, withAnimations); }

void ZelkPose_Particle::clearObjectMark() { poseWorld().clearObjectMark(*this); }

bool ZelkPose_Particle::setObjectName(const char* text, bool refresh) {
  copyPoseText(particleName, text);
  if (refresh) this->refresh();
  // True says that the name was stored; the result of refresh() is not passed on.
  return true;
}

void ZelkPose_Particle::copyPayloadTo(ZelkPose& other) const {
  auto* target = dynamic_cast<ZelkPose_Particle*>(&other);
  if (!target || target == this) return;
  target->size = size;
  target->object = object;
  copyPoseText(target->particleName, particleName);
}

// Splits the name at the first "--" and the rest at its first dot: "fire--torch.tip" gives
// instance "fire", object "torch" and bone "tip". Without a dot the bone stays unset, and without
// "--" the whole name is the instance.
ZelkPose_Particle::LinkTarget ZelkPose_Particle::linkTarget() const {
  LinkTarget target;
  const std::string full = name();
  const size_t dashes = full.find("--");
  if (dashes == std::string::npos) {
    target.instance = full;
    return target;
  }
  target.instance = full.substr(0, dashes);
  target.linked = true;
  const std::string rest = full.substr(dashes + 2);
  const size_t dot = rest.find('.');
  if (dot == std::string::npos) {
    target.object = rest;
  } else {
    target.object = rest.substr(0, dot);
    // Later dots stay in the bone: "a--b.c.d" gives bone "c.d".
    target.bone = rest.substr(dot + 1);
  }
  return target;
}

// ---------------------------------------------------------------------------
// Light

ZelkPose_Light::ZelkPose_Light() { size = Vector3(1.0f, 1.0f, 1.0f); }

ZelkPose_Light::~ZelkPose_Light() {
  // Same last resort as for models and particles: a pose released in time has handle 0 and passes
  // silently.
  if (object != 0) {
    logError("Expected waypoint [%s] light [%s] release call before delete", name(), lightName);
    release();
  }
}

bool ZelkPose_Light::push() { return poseWorld().push(*this); }

bool ZelkPose_Light::refresh() { return poseWorld().refresh(*this); }

bool ZelkPose_Light::create(uint32_t flags) { return poseWorld().create(*this, flags); }

void ZelkPose_Light::release() { poseWorld().release(*this); }

void ZelkPose_Light::apply(bool withAnimations) { poseWorld().apply(*this, withAnimations); }

bool ZelkPose_Light::setObjectName(const char* text, bool refresh) {
  copyPoseText(lightName, text);
  if (refresh) this->refresh();
  return true;
}

void ZelkPose_Light::copyPayloadTo(ZelkPose& other) const {
  auto* target = dynamic_cast<ZelkPose_Light*>(&other);
  if (!target || target == this) return;
  target->size = size;
  // Shared with the source as in the model's copy, so the same care is needed before deleting
  // both.
  target->object = object;
  copyPoseText(target->lightName, lightName);
}

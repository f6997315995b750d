// The world side of poses in the scene: creating, re-linking, placing
// and releasing the models, particles and lights of waypoints, the refusal
// of new triggers, and the scene state the NPC choice reads.
#include "world/pose_objects.h"

#include <cstring>
#include <string>

#include "core/game_time.h"
#include "core/log.h"
#include "geometry/npc_randomization.h"
#include "geometry/zelk_pose.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "objects/object_repository.h"
#include "objects/particle.h"
#include "world/game_core_services.h"
#include "world/scene.h"
#include "world/scene_triggers.h"

namespace {

// The one instance that is connected as the pose world. It has no data of its own: the links live
// in the poses as handle values and the objects in the scene. Its address tells
// disconnectScenePoseWorld whether it is still the connected one.
ScenePoseWorld g_scenePoseWorld;

// A time record of the current clocks; with `still` every delta is 0, so a
// step taken with it shows the new pose at once without moving time on.
TimeFrame clockFrame(bool still) {
  TimeFrame frame;
  // Without game clocks a still frame gets its zero deltas directly, and a moving one stays as
  // TimeFrame constructs it.
  if (g_gameTime) frame.capture(*g_gameTime, still ? 0.0 : -1.0);
  else if (still) frame.setDeltas(0.0);
  return frame;
}

// "[x* name]": the sequence that repeats one animation without end.
std::string repeatedSequence(const char* name) { return std::string("[x* ") + name + "]"; }

// Whether a '[' occurs among the first 128 characters of the text.
bool bracketNearStart(const char* text) {
  // The test of text[i] ends the scan at the terminator, so a short text is not read past its end.
  for (int i = 0; i < 128 && text[i]; ++i) {
    if (text[i] == '[') return true;
  }
  return false;
}

// A table's texture value as a texture set, by truncation. The value comes
// from script data: one that no i32 holds (or not a number) gives -1, which
// the model reports and replaces by its default set.
int32_t truncatedTextureSet(float value) {
  // Written as a negated range test so that a NaN, which fails both comparisons, also gives -1;
  // casting such a value to an integer would be undefined. For example 2.9 gives 2, -0.5 gives 0
  // and 3000000000 gives -1.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return -1;
  return int32_t(value);
}

Model* asModel(GameObject* object) {
  // The type is checked before the cast, and a null object gives null, so callers can pass the
  // result of resolvePoseObject straight in.
  return object && object->objectType() == GameObjectType_MODEL ? dynamic_cast<Model*>(object)
                                                                : nullptr;
}

// The scene that owns a game object (its owner handle), or null.
Scene* owningScene(const GameObject& object) {
  // Releases go through this owner and not through currentScene(), because the current scene may
  // have changed since the object was made.
  return dynamic_cast<Scene*>(resolvePoseObject(object.ownerHandle().value()));
}

// The quest runtime keeps per-quest records of objects that it re-applies
// to a model a pose has just created.
void refreshQuestRecords(const char* objectName) {
  gameCoreSubsystems().applyQuestStates(objectName);
}

}  // namespace

GameObject* resolvePoseObject(uint32_t value) {
  const ObjectHandle handle(value);
  // While there is no repository all handles count as gone, just like the value 0, so callers need
  // one null test for every case.
  if (handle.isNull() || !g_objects) return nullptr;
  return g_objects->liveObject(handle.index());
}

void connectScenePoseWorld() { setPoseWorld(&g_scenePoseWorld); }

void disconnectScenePoseWorld() {
  // A different pose world connected in the meantime is left in place.
  if (&poseWorld() == &g_scenePoseWorld) setPoseWorld(nullptr);
}

// ---------------------------------------------------------------------------
// Triggers: the scene's trigger set finds none and makes none.

bool ScenePoseWorld::push(ZelkPose_Trigger& pose) {
  // A non-zero value is accepted without being resolved; the model push below does resolve it.
  if (pose.object != 0) return true;
  Scene* scene = currentScene();
  pose.object = scene ? scene->triggers().find(pose.name()).value() : 0;
  if (pose.object == 0) {
    // A trigger that is not found is logged but does not fail the push, which still returns true.
    logError("Can't push WP trigger [%s]: Trigger NOT created. Waypoints data changed??",
             pose.name());
  }
  return true;
}

bool ScenePoseWorld::create(ZelkPose_Trigger& pose, uint32_t) {
  Scene* scene = currentScene();
  // The pose's handle is written only after success, so a refusal or a missing scene leaves it as
  // it was.
  GameObject* trigger = scene ? scene->triggers().addTrigger(pose) : nullptr;
  if (!trigger) return false;
  pose.object = trigger->handle().value();
  return true;
}

void ScenePoseWorld::release(ZelkPose_Trigger& pose) {
  GameObject* trigger = resolvePoseObject(pose.object);
  if (!trigger) return;
  Scene* scene = owningScene(*trigger);
  if (!scene || !scene->triggers().remove(trigger)) {
    logError("Fail to release trigger %s", pose.name());
  }
  // The handle is dropped even when the removal failed and was logged.
  pose.object = 0;
}

// ---------------------------------------------------------------------------
// Models

bool ScenePoseWorld::push(ZelkPose_Model& pose) {
  // An empty model name asks for no object, so there is nothing to link. A handle that no longer
  // resolves is not enough here: the object is looked up again by name.
  if (pose.modelName[0] == '\0' || resolvePoseObject(pose.object)) return true;
  Scene* scene = currentScene();
  // A leading '^' means the pose stands for a trigger, so the search goes to the trigger set,
  // under a key built from the pose name, and not to the scene's objects.
  if (pose.modelName[0] == '^') {
    pose.object = scene ? scene->triggers().find(makeTriggerKey(pose.name()).c_str()).value() : 0;
    if (pose.object == 0) {
      logError("Can't push WP action model trigger [%s] (trigger[%s]): Model NOT created. "
               "Waypoints changes after this save???",
               pose.name(), pose.modelName);
    }
    return true;
  }
  pose.object = scene ? scene->findObject(pose.name(), false).value() : 0;
  // A '$' pose without a model is not reported, because create() may leave one empty when no NPC
  // is chosen for it.
  if (pose.object == 0 && pose.modelName[0] != '$') {
    logError("Can't push WP object [%s] (model [%s]): Model NOT created. Waypoints changes "
             "after this save???",
             pose.name(), pose.modelName);
  }
  return true;
}

// The first character of the model name decides what is made: '^' a trigger, '$' an NPC chosen
// from a group, anything else the model resource of that name. An empty name succeeds with no
// object. A pose whose object is still live is refused, so the old one must be released first.
bool ScenePoseWorld::create(ZelkPose_Model& pose, uint32_t flags) {
  if (resolvePoseObject(pose.object)) {
    return logError("Model [%s]>[%s] already exist", pose.name(), pose.modelName);
  }
  pose.object = 0;
  // Done before the branches because the placement below is copied from currentTransform.
  pose.settleCurrentTransform();
  if (pose.modelName[0] == '\0') return true;
  Scene* scene = currentScene();
  if (pose.modelName[0] == '^') {
    GameObject* trigger = scene ? scene->triggers().addModelTrigger(pose) : nullptr;
    if (!trigger) return false;
    pose.object = trigger->handle().value();
    return true;
  }
  const bool npc = pose.modelName[0] == '$';
  std::string resource = pose.modelName;
  if (npc) {
    // The '$' is skipped, so "$crowd" asks for the group "crowd".
    const NpcRandomizationRecord* record = chooseNpcForPose(pose.modelName + 1, pose.transform);
    // No choice for this pose is a valid outcome: it succeeds and the pose keeps handle 0.
    if (!record) return true;
    // The record's animations and texture set overwrite the pose's own, and apply() below then
    // uses them like those of an ordinary pose.
    copyPoseText(pose.animation, record->animation);
    copyPoseText(pose.faceAnimation, record->faceAnimation);
    pose.textureSet = truncatedTextureSet(record->texture);
    // strnlen bounds the read to the field's size, so a name that fills the field without a
    // terminator is still taken correctly.
    resource.assign(record->modelName, strnlen(record->modelName, sizeof(record->modelName)));
  } else if (pose.hasTrajectory()) {
    return logError("Trajectory support only randomized NPC: fix this for [%s]", pose.name());
  }
  // The size is scaled into a copy, so pose.currentTransform itself stays free of it. A size of
  // (2, 1, 1) doubles axis row 0 and leaves the other two rows as they are.
  Matrix34 placement = pose.currentTransform;
  placement.axes.row[0].scaleVector3(pose.size.x);
  placement.axes.row[1].scaleVector3(pose.size.y);
  placement.axes.row[2].scaleVector3(pose.size.z);
  Model* model = scene ? scene->createModel(resource.c_str(), pose.name(), placement,
                                            flags & Model::kCreateHidden)
                       : nullptr;
  if (!model) {
    return logError("Can't create model [%s] instance [%s]", pose.modelName, pose.name());
  }
  pose.object = model->handle().value();
  if (npc) {
    // kUpdateInViewOnly is also the mark by which randomizedNpcs() finds these models again;
    // without it the NPC would be missing from that list.
    model->flags |= Model::kPlacedUnseen | Model::kUpdateInViewOnly;
    logInfo("Waypoint [%s]: NPC [%s] of group [%s] chosen", pose.name(), resource.c_str(),
            pose.modelName + 1);
  }
  // Needs pose.object to be set already, since apply() finds the model through the handle.
  apply(pose, true);
  // Comes after apply() so that the quest states meet a model that already has its name, place and
  // animations, and apply() does not overwrite them.
  refreshQuestRecords(pose.name());
  return true;
}

void ScenePoseWorld::release(ZelkPose_Model& pose) {
  GameObject* object = resolvePoseObject(pose.object);
  // Cleared before the object is handled, so the pose ends without an object on all paths,
  // including a failed removal.
  pose.object = 0;
  if (!object) return;
  if (Model* model = asModel(object)) {
    // A model made again for this pose comes back where this one stood.
    model->copyWorldTransform(pose.currentTransform);
    Scene* scene = owningScene(*model);
    if (!scene || !scene->removeModel(model)) {
      logError("Fail to release WP model object%s", pose.name());
    }
  } else if (object->objectType() == GameObjectType_TRIGGER) {
    Scene* scene = owningScene(*object);
    if (!scene || !scene->triggers().remove(object)) {
      logError("Fail to release WP model trigger %s", pose.name());
    }
  }
}

// Brings a live pose in line with its edited data. An object that still fits is kept and updated;
// one that does not is released and made anew. A pose whose object is gone gets a new one.
bool ScenePoseWorld::refresh(ZelkPose_Model& pose) {
  GameObject* object = resolvePoseObject(pose.object);
  if (!object) pose.object = 0;
  pose.currentTransform = pose.transform;
  if (object) {
    bool fits = true;
    if (Model* model = asModel(object)) {
      // A '$' pose accepts whatever model it has, since the resource was chosen from a group and
      // does not match the pose's text. Otherwise the names must be equal: a pose now naming
      // "barrel" does not keep a "crate".
      fits = pose.modelName[0] == '$' || std::strcmp(pose.modelName, model->resourceName()) == 0;
    } else if (object->objectType() == GameObjectType_TRIGGER) {
      fits = pose.modelName[0] == '^';
    }
    // For a model, release() writes the place where it stood into currentTransform, replacing the
    // value set above, and create() then starts from that place.
    if (!fits) release(pose);
  }
  if (pose.object == 0 && !create(pose, 0)) return false;
  // Without animations, so a kept model goes on with what it is playing; one just made had its
  // sequences started by create().
  apply(pose, false);
  return true;
}

void ScenePoseWorld::apply(ZelkPose_Model& pose, bool withAnimations) {
  Model* model = asModel(resolvePoseObject(pose.object));
  if (!model) return;
  // Renamed only when the names differ. A refused rename is logged and the rest of the pose is
  // still applied.
  if (std::strcmp(model->instanceName(), pose.name()) != 0 && !model->rename(pose.name())) {
    logError("Can't rename model [%s] to [%s]", model->instanceName(), pose.name());
  }
  pose.settleCurrentTransform();
  model->setScale(pose.size);
  model->moveTo(pose.currentTransform, clockFrame(false));
  model->selectTextureSet(pose.textureSet);
  if (withAnimations) {
    // Playing a sequence replaces what its layer held.
    if (pose.faceAnimation[0]) {
      // Text that starts with '[' is already a sequence; a bare name is wrapped, so "smile"
      // becomes "[x* smile]". Unlike the body animation below, only the first character counts.
      const std::string face = pose.faceAnimation[0] == '['
                                   ? std::string(pose.faceAnimation)
                                   : repeatedSequence(pose.faceAnimation);
      model->playFaceSequence(face.c_str());
    }
    if (pose.animation[0]) {
      // A leading '$' or a '[' near the start marks text to be passed on unchanged; a plain "walk"
      // becomes "[x* walk]".
      const bool asIs = pose.animation[0] == '$' || bracketNearStart(pose.animation);
      const std::string body =
          asIs ? std::string(pose.animation) : repeatedSequence(pose.animation);
      model->playSequence(body.c_str());
    }
  }
  // Outside the animation branch, so a refresh sends the model to its trajectory again too. A
  // model without a controller is skipped.
  if (pose.hasTrajectory()) {
    if (ModelControllerService* controller = model->controller()) {
      controller->go2trajectory(pose.name(), true);
    }
  }
  // Last, so that this step of zero time shows the new place, texture set and sequences together.
  model->animateStep(clockFrame(true), 0);
}

void ScenePoseWorld::clearObjectMark(ZelkPose_Model& pose) {
  GameObject* object = resolvePoseObject(pose.object);
  if (!object) {
    // A handle whose object is gone is reset here, so the pose counts as empty from now on.
    pose.object = 0;
    return;
  }
  if (Model* model = asModel(object)) model->flags &= ~Model::kObjectMark;
}

// ---------------------------------------------------------------------------
// Particles

// The particle is found by the name apply gave it: for a linked pose
// ("sparks--hero.hand") that is the part before the dashes, not the pose
// name, which no particle keeps.
bool ScenePoseWorld::push(ZelkPose_Particle& pose) {
  if (pose.object != 0) return true;
  Scene* scene = currentScene();
  const std::string instance = pose.linkTarget().instance;
  if (scene) {
    pose.object = scene->particles().findHandle(instance.c_str(), true).value();
  } else {
    logError("Can't find particle with name [%s]", instance.c_str());
  }
  // Only a warning, and the push still succeeds. Without a scene it follows the error logged
  // above.
  if (pose.object == 0) logWarning("Can't push WP particle [%s]: Particle NOT created", pose.name());
  return true;
}

bool ScenePoseWorld::create(ZelkPose_Particle& pose, uint32_t) {
  if (resolvePoseObject(pose.object)) {
    return logError("Particle [%s]>[%s] already exist", pose.name(), pose.particleName);
  }
  pose.object = 0;
  const char* resource = pose.particleName;
  if (*resource == '\0') return true;
  // A leading '-' asks for a particle that starts hidden: "-sparks" makes the resource "sparks".
  // The sign must be skipped before the name reaches the scene.
  const bool hidden = *resource == '-';
  if (hidden) ++resource;
  Scene* scene = currentScene();
  Particle* particle =
      scene ? scene->particles().createAt(resource, pose.name(), pose.transform) : nullptr;
  // A particle that could not be made is not a failure here, unlike a model or a light: the pose
  // stays empty and the result is true.
  if (!particle) return true;
  pose.object = particle->handle().value();
  // The particle was created under the full pose name; apply() renames it to the part before the
  // link, which is the name push() searches for.
  apply(pose, true);
  particle->setShown(!hidden, true);
  return true;
}

void ScenePoseWorld::release(ZelkPose_Particle& pose) {
  auto* particle = dynamic_cast<Particle*>(resolvePoseObject(pose.object));
  pose.object = 0;
  if (!particle) return;
  // Popped while it still exists, before it is removed or deleted below.
  if (particle->pushed()) particle->pop(false);
  // The scene removes a particle that belongs to it. One without a model scene has no such owner,
  // so it is released and deleted here.
  if (auto* scene = dynamic_cast<ModelScene*>(particle->scene())) {
    scene->removeParticle(particle);
  } else {
    particle->release();
    delete particle;
  }
}

bool ScenePoseWorld::refresh(ZelkPose_Particle& pose) {
  auto* particle = dynamic_cast<Particle*>(resolvePoseObject(pose.object));
  if (particle) {
    // The '-' is skipped as in create(), because the particle was made from the name without it.
    const char* wanted = pose.particleName[0] == '-' ? pose.particleName + 1 : pose.particleName;
    const uint32_t needed = Particle::kShown | Particle::kPushed | Particle::kLinkVisible;
    // Another resource, or one of the three flags missing, is enough for a new particle. release()
    // zeroes the handle, and that is what leads to create() below.
    if (std::strcmp(particle->resourceName(), wanted) != 0 ||
        (particle->flags & needed) != needed) {
      release(pose);
    }
  }
  if (pose.object == 0 && !create(pose, 0)) return false;
  apply(pose, false);
  return true;
}

void ScenePoseWorld::apply(ZelkPose_Particle& pose, bool) {
  auto* particle = dynamic_cast<Particle*>(resolvePoseObject(pose.object));
  if (!particle) return;
  const ZelkPose_Particle::LinkTarget target = pose.linkTarget();
  Scene* scene = currentScene();
  GameObject* parent = nullptr;
  if (target.linked) {
    if (scene) {
      parent = scene->findObject(target.object.c_str(), true).get();
    } else {
      logError("Can't find game object with name [%s]", target.object.c_str());
    }
  }
  if (parent) {
    // Must be worked out before set() changes the link. It decides only whether the change is
    // logged; the link is set again either way.
    const bool relinked = particle->link().target() != parent->handle() ||
                          target.bone != particle->link().boneName();
    if (!particle->link().set(parent, Matrix34(1.0f), target.bone.c_str())) {
      logError("Fail load particle [%s] (%s)", target.instance.c_str(), pose.name());
    } else if (relinked) {
      logInfo("Waypoint [%s]: particle linked to [%s] bone [%s]", pose.name(),
              target.object.c_str(), target.bone.c_str());
    }
  } else {
    // Reached for a pose without a link and also when the target is not found, so a link from an
    // earlier apply does not remain.
    particle->link().clear();
  }
  if (std::strcmp(particle->instanceName(), target.instance.c_str()) != 0 &&
      !particle->rename(target.instance.c_str())) {
    logError("Can't rename particle [%s] to [%s]", particle->instanceName(),
             target.instance.c_str());
  }
  particle->setScale(pose.size);
  particle->setWorldTransform(pose.transform);
}

void ScenePoseWorld::clearObjectMark(ZelkPose_Particle& pose) {
  if (auto* particle = dynamic_cast<Particle*>(resolvePoseObject(pose.object))) {
    particle->flags &= ~Particle::kObjectMark;
  }
}

// ---------------------------------------------------------------------------
// Lights

bool ScenePoseWorld::push(ZelkPose_Light& pose) {
  if (pose.object != 0) return true;
  Scene* scene = currentScene();
  if (scene) {
    pose.object = scene->lights().findHandle(pose.name(), true).value();
  } else {
    logError("Can't find game light with name [%s]", pose.name());
  }
  if (pose.object != 0) return true;
  // The trigger, model and particle pushes return true when nothing is found; a missing light ends
  // with the result of logError instead.
  return logError("Can't push WP light [%s]: Light NOT created", pose.name());
}

bool ScenePoseWorld::create(ZelkPose_Light& pose, uint32_t) {
  if (pose.object != 0 && resolvePoseObject(pose.object)) {
    return logError("Light [%s]>[%s] already exist", pose.name(), pose.lightName);
  }
  pose.object = 0;
  Scene* scene = currentScene();
  // A light the scene already has under the pose's name is taken over, and no second one is made.
  if (auto* light = scene ? dynamic_cast<Light*>(scene->findLight(pose.name())) : nullptr) {
    logSystem("Import scene light [%s] to waypoint light", pose.name());
    pose.object = light->handle().value();
    // The pose takes the light's data name, so refresh() finds the two equal and does not replace
    // the imported light.
    copyPoseText(pose.lightName, light->dataName());
  } else {
    if (pose.lightName[0] == '\0') return true;
    GameObject* made =
        scene ? scene->createLight(pose.lightName, pose.name(), pose.transform) : nullptr;
    if (!made) {
      return logError("Can't create light [%s] instance [%s]", pose.lightName, pose.name());
    }
    pose.object = made->handle().value();
  }
  // Both paths meet here, so an imported light also takes the pose's size and transform.
  apply(pose, true);
  return true;
}

void ScenePoseWorld::release(ZelkPose_Light& pose) {
  auto* light = dynamic_cast<Light*>(resolvePoseObject(pose.object));
  pose.object = 0;
  if (!light) return;
  if (light->pushed()) light->pop(false);
  // Makes no difference between a light that create() made and one it took over from the scene:
  // both are deleted.
  if (auto* scene = dynamic_cast<ModelScene*>(light->scene())) scene->deleteLight(light);
}

bool ScenePoseWorld::refresh(ZelkPose_Light& pose) {
  auto* light = dynamic_cast<Light*>(resolvePoseObject(pose.object));
  // Another data name means another light: release() clears the handle so that create() runs
  // below.
  if (light && std::strcmp(light->dataName(), pose.lightName) != 0) release(pose);
  if (pose.object == 0 && !create(pose, 0)) return false;
  apply(pose, false);
  return true;
}

void ScenePoseWorld::apply(ZelkPose_Light& pose, bool) {
  if (pose.object == 0) return;
  auto* light = dynamic_cast<Light*>(resolvePoseObject(pose.object));
  if (!light) return;
  if (std::strcmp(light->instanceName(), pose.name()) != 0 && !light->rename(pose.name())) {
    logError("Can't rename light [%s] to [%s]", light->instanceName(), pose.name());
  }
  light->setScale(pose.size);
  light->setWorldMatrix(pose.transform);
}

// ---------------------------------------------------------------------------
// The scene as the NPC choice reads it

std::string ScenePoseWorld::currentSceneName() {
  const Scene* scene = currentScene();
  return scene ? scene->name() : "";
}

int32_t ScenePoseWorld::currentLightSetMode() {
  const Scene* scene = currentScene();
  // Without a scene the mode is 1, not 0.
  return scene ? scene->lightSetMode() : 1;
}

std::vector<PoseWorld::PlacedNpc> ScenePoseWorld::randomizedNpcs() {
  std::vector<PlacedNpc> out;
  const Scene* scene = currentScene();
  if (!scene) return out;
  for (ObjectHandle handle : scene->models()) {
    const Model* model = asModel(resolvePoseObject(handle.value()));
    // Handles that do not resolve to a model are skipped, and so are models without the flag that
    // create() sets on chosen NPCs.
    if (!model || !(model->flags & Model::kUpdateInViewOnly)) continue;
    PlacedNpc npc;
    npc.resource = model->resourceName();
    npc.textureSet = int32_t(model->property.textureSet);
    npc.position = model->worldTransform().t;
    out.push_back(npc);
  }
  return out;
}

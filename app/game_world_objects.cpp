// The game-world facade's operations that create and change objects of the
// current scene.
#include <cctype>
#include <cstring>
#include <string>

#include "app/game_world.h"
#include "core/log.h"
#include "objects/game_object_type.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/particle.h"
#include "objects/sprite.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

// Passes requests to create, play, show, move or reset things on to the current scene or to the
// object a handle names. The create calls ask for the scene at each call and answer null without
// one. The commands on a handle first refuse one that gives no object, then choose the concrete
// class by objectType(), and the static casts rest on that check. Refusals are logged, and
// logError's result becomes the answer.
const char* kindName(const GameObject& object) {
  return gameObjectTypeName(object.objectType());
}

// A null text gives an empty string, and a longer one is cut to its first 127 characters before it
// is lowered, so "Arm_L" becomes "arm_l".
std::string lowered(const char* text) {
  std::string out(text ? text : "");
  if (out.size() > 127) out.resize(127);
  // tolower is undefined for negative values, which a plain char can hold, hence the step through
  // unsigned char.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Stops at the first element that matches. Just the requested name is lowered, and part names are
// compared as they stand, so a part must have a lower-case name to be found.
bool showModelElement(Model& model, const char* element, bool shown) {
  const std::string key = lowered(element);
  for (const auto& part : model.elements) {
    if (part && key == part->name()) {
      part->setShown(shown);
      return true;
    }
  }
  return logError("Can't find element with name [%s] in model [%s] object [%s]", element,
                  model.resource().name(), model.instanceName());
}

}  // namespace

Model* GameWorld::createModel(const char* resource, const char* instanceName,
                                const Matrix34& placement, uint32_t flags) {
  Scene* scene = currentScene();
  return scene ? scene->createModel(resource, instanceName, placement, flags) : nullptr;
}

Light* GameWorld::createLight(const char* resource, const char* instanceName,
                                const Matrix34& placement) {
  Scene* scene = currentScene();
  // The cast down to Light has no run-time check, so the scene's createLight must give a Light or
  // null; null passes through unchanged.
  return scene ? static_cast<Light*>(scene->createLight(resource, instanceName, placement))
               : nullptr;
}

SceneDialog* GameWorld::createDialog(const char* name, bool main) {
  Scene* scene = currentScene();
  return scene ? scene->dialogs().createDialog(name, main) : nullptr;
}

Particle* GameWorld::createParticleAt(const char* resource, const char* instanceName,
                                        const Matrix34& placement) {
  Scene* scene = currentScene();
  return scene ? scene->particles().createAt(resource, instanceName, placement) : nullptr;
}

// The scene's one-shot particle carries the release-when-finished flag.
bool GameWorld::play3dParticle(const char* resource, const Matrix34& transform) {
  Scene* scene = currentScene();
  if (!scene) {
    return logError("Can't play 3d particle [%s]: scene not loaded", resource ? resource : "");
  }
  // The caller learns whether a particle was made but gets no pointer to it.
  return scene->particles().play3d(resource, transform) != nullptr;
}

bool GameWorld::teleportObject(ObjectHandle handle, const char* destination, float distance) {
  GameObject* object = handle.get();
  if (!object) return logError("Can't teleport zero object");
  // Each class has its own teleport, called through its own cast. A new movable type needs a case
  // here, or it ends in the default and is refused, as a sprite is.
  switch (object->objectType()) {
    case GameObjectType_PARTICLE:
      return static_cast<Particle*>(object)->teleport(destination, distance);
    case GameObjectType_MODEL:
      return static_cast<Model*>(object)->teleport(destination, distance);
    case GameObjectType_SOUND:
      return static_cast<SceneSound*>(object)->teleport(destination, distance);
    default:
      return logError("Object type [%s] (%s) not support teleport command", kindName(*object),
                      object->instanceName());
  }
}

bool GameWorld::resetParticle(ObjectHandle handle) {
  GameObject* object = handle.get();
  if (!object) return logError("Can't reset zero object");
  if (object->objectType() != GameObjectType_PARTICLE) {
    return logError("Object type [%s] (%s) not support reset command", kindName(*object),
                    object->instanceName());
  }
  // The cast is valid because other types have already returned above.
  static_cast<Particle*>(object)->restart();
  return true;
}

bool GameWorld::setParticlePlaying(ObjectHandle handle, bool play) {
  GameObject* object = handle.get();
  if (!object) return logError("Can't change play for zero object");
  if (object->objectType() != GameObjectType_PARTICLE) {
    return logError("Object type [%s] (%s) not support customize command", kindName(*object),
                    object->instanceName());
  }
  // The request is inverted: play = true becomes setPaused(false, true).
  static_cast<Particle*>(object)->setPaused(!play, true);
  return true;
}

// The element name matters for models alone; particles and sprites are shown or hidden as a whole
// whatever it holds.
bool GameWorld::customizeObject(ObjectHandle handle, bool shown, const char* element) {
  GameObject* object = handle.get();
  if (!object) return logError("Can't customize zero object");
  switch (object->objectType()) {
    case GameObjectType_PARTICLE:
      static_cast<Particle*>(object)->setShown(shown, true);
      return true;
    case GameObjectType_MODEL: {
      Model& model = *static_cast<Model*>(object);
      // Null means the whole model. An empty string still counts as a name and goes to the element
      // search.
      if (element) return showModelElement(model, element, shown);
      model.setShown(shown);
      return true;
    }
    case GameObjectType_SPRITE:
      static_cast<Sprite*>(object)->setShown(shown);
      return true;
    default:
      return logError("Object type [%s] (%s) not support customize command", kindName(*object),
                      object->instanceName());
  }
}

// Answers false just when the type has no list. The results of the single customizeObject calls
// are dropped, so true doesn't mean that something matched or changed.
bool GameWorld::customizeObjectsMatching(int32_t type, const char* text, bool shown,
                                           const char* element) {
  const std::vector<ObjectHandle>* list = objectListOfType(type);
  if (!list) return false;
  // strstr finds an empty text in every name, so without this return an empty filter would change
  // all objects of the type.
  if (!text || !*text) return true;
  // Showing an object may change the list; walk a copy.
  const std::vector<ObjectHandle> handles = *list;
  for (ObjectHandle handle : handles) {
    const GameObject* object = handle.get();
    // Each handle is resolved at its turn, and one that gives no object is skipped. The match is a
    // case-sensitive substring: "door" finds "big_door_1" but not "Door_1".
    if (object && std::strstr(object->instanceName(), text)) {
      customizeObject(handle, shown, element);
    }
  }
  return true;
}

void GameWorld::markSceneModelsDirty() {
  if (Scene* scene = currentScene()) scene->markModelsDirty();
}

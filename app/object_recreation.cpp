// The re-creation of game objects for the saved-game loader,
// and the trigger removal.
#include "app/object_recreation.h"

#include <algorithm>
#include <string>

#include "app/launch_config.h"
#include "core/log.h"
#include "geometry/light_resource.h"
#include "modules/sf_module_script_manager.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "objects/object_repository.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "render/render_core.h"
#include "sound/sound.h"
#include "sound/sound_packages.h"
#include "sound/sound_resource.h"
#include "sound/sound_system.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_grid_service.h"
#include "world/scene_resource.h"
#include "world/scene_services.h"
#include "world/scene_triggers.h"

namespace {

// The loader's no-owner value is all bits of the handle, not an index to
// resolve.
bool ownerGiven(ObjectHandle owner) {
  return !owner.isNull() && owner != ObjectHandle(0xFFFFFFFFu);
}

// The owner as a scene, or null (with the kind's message when `message`).
Scene* parentScene(ObjectHandle owner, const char* message, const char* resource) {
  Scene* scene = ownerGiven(owner) ? dynamic_cast<Scene*>(owner.get()) : nullptr;
  if (!scene && message) logError(message, resource);
  return scene;
}

const char* textOf(const char* text) { return text ? text : ""; }

// The resource a record's object is made from, found or made (its header
// loaded) with the loader's requested index held aside: objects made on the
// way take slots of their own, and the index stays for the record's object.
template <typename Request>
auto requestAside(Request request) -> decltype(request()) {
  const RequestedIndexHold held;
  return request();
}

}  // namespace

GameObject* ObjectRecreation::createSceneForLoading(const char* name) {
  const char* scene = textOf(name);
  if (g_launchConfig) setSceneLaunchMode(g_launchConfig->launchMode());
  ZelkSceneDataInstance* resource = requestAside([&] { return requestSceneResource(scene); });
  Scene* created = resource ? resource->createScene() : nullptr;
  if (!created) {
    logError("Can't create scene [%s] for loading", scene);
    return nullptr;
  }
  // Its content comes back as saved objects: the scene is not initialised,
  // and its waypoint poses find their objects by name when pushed.
  created->waypointSet().setRestoredFromSave(true);
  if (g_saveGame) g_saveGame->adoptLoadedScene(created);
  return created;
}

Model* ObjectRecreation::createModelForLoading(const char* resource, ObjectHandle owner) {
  const char* name = textOf(resource);
  Scene* scene = parentScene(owner, "Can't find parent scene for model [%s]", name);
  if (!scene) return nullptr;
  // A saved record is placed at its slot by the repository, after its
  // scene's payload has been read.
  const bool fromRecord = g_objects && g_objects->requestedIndex() != 0;
  ModelResource* source = requestAside([&] { return requestModelResource(name); });
  Model* model = source ? source->createModel(scene, nullptr, true) : nullptr;
  if (!model) {
    logError("Can't create model [%s] for loading", name);
    return nullptr;
  }
  // That payload lists every model the scene owns, and the scene releases
  // what it lists: a model whose record names a scene that does not list
  // it would outlive the scene it points to.
  if (fromRecord && !scene->listsModel(ObjectHandle(model))) {
    logError("Model [%s] for loading is not listed by its scene", name);
    model->release();
    delete model;
    return nullptr;
  }
  return model;
}

Light* ObjectRecreation::createLightForLoading(const char* resource, ObjectHandle owner) {
  const char* name = textOf(resource);
  Scene* scene = parentScene(owner, "Can't find parent scene for light [%s]", name);
  if (!scene) return nullptr;
  LightResource* source = requestAside([&]() -> LightResource* {
    return (g_renderCore && g_renderCore->resources)
               ? requestLightResource(g_renderCore->lightData(), name)
               : nullptr;
  });
  Light* light = source ? source->createLight(scene, nullptr, true) : nullptr;
  if (!light) logError("Can't create light [%s] for loading", name);
  return light;
}

// A particle of a scene comes back owned by it; one without an owner (an
// interface item's, or one whose owner is gone) comes back detached. An
// effect's first header load opens the interface module of its frames,
// which must not take the particle's saved index.
Particle* ObjectRecreation::createParticleForLoading(const char* resource, ObjectHandle owner) {
  const char* name = textOf(resource);
  Scene* scene = parentScene(owner, nullptr, name);
  ParticleResource* source = requestAside([&] { return requestParticleResource(name); });
  Particle* particle = nullptr;
  if (source) {
    particle = scene ? source->createParticle(scene, "", false)
                     : source->createDetachedParticle("", true);
  }
  if (!particle) logError("Can't create particle [%s] for loading", name);
  return particle;
}

GameObject* ObjectRecreation::createTriggerForLoading(const char* resource, uint32_t, ObjectHandle owner) {
  const char* name = textOf(resource);
  if (!ownerGiven(owner) || !owner.get()) {
    logSystemError("Can't find parent scene for trigger [%s] for loading", name);
  } else {
    logSystemError("Invalid trigger type [%s] for loading", name);
  }
  return nullptr;
}

GameObject* ObjectRecreation::createSoundForLoading(const char* alias, uint32_t channel, ObjectHandle) {
  const char* name = textOf(alias);
  GameObject* made = nullptr;
  if (g_sound && channel < uint32_t(Scene::kSoundChannels)) {
    // Without a device the sound still comes back, silent, so that the
    // scene keeps it.
    SoundResource* resource =
        requestAside([&] { return g_sound->packages().get(int32_t(channel), name); });
    if (resource) {
      made = resource->createSound(0, "", false, true, nullptr);
    }
  }
  if (!made) logSystemError("Can't create new sound instance [%s] for loading. Create dummy", name);
  return made;
}

GameObject* ObjectRecreation::createDialogForLoading(const char* resource, ObjectHandle owner) {
  const char* name = textOf(resource);
  Scene* scene = parentScene(owner, "Can't find parent scene for dialog [%s]", name);
  if (!scene) return nullptr;
  SceneDialogMaker* maker = sceneDialogMaker();
  GameObject* dialog = nullptr;
  if (maker && requestAside([&] { return maker->requestResource(name); })) {
    dialog = maker->createDialog(*scene, name, nullptr);
  }
  if (!dialog) logError("Can't create dialog [%s] for loading", name);
  return dialog;
}

GameObject* ObjectRecreation::createSpriteForLoading(const char* resource, ObjectHandle owner) {
  const char* name = textOf(resource);
  Scene* scene = parentScene(owner, "Can't find parent scene for sprite [%s]", name);
  if (!scene) return nullptr;
  SpriteResource* source = requestAside([&] { return requestSpriteResource(name); });
  Sprite* sprite = source ? source->createSprite(scene, nullptr) : nullptr;
  if (!sprite) logError("Can't create sprite [%s] for loading", name);
  return sprite;
}

GameObject* ObjectRecreation::createGridForLoading(const char* resource, ObjectHandle owner) {
  const char* name = textOf(resource);
  Scene* scene = parentScene(owner, "Can't find parent scene for grid [%s]", name);
  if (!scene) return nullptr;
  SceneGridService* grids = sceneGridService();
  GameObject* grid = grids ? grids->createGridForLoading(*scene, name) : nullptr;
  if (!grid) logError("Can't create grid [%s] for loading", name);
  return grid;
}

// A saved module comes back as a non-instance module of its data; the
// manager's section then lists it among the open modules, and the restore
// after the load registers it.
GameObject* ObjectRecreation::createSfModuleForLoading(const char* resource) {
  if (!g_sfModules) {
    logError("Can't create sfmodule [%s] for loading", textOf(resource));
    return nullptr;
  }
  return g_sfModules->createForLoading(textOf(resource));
}

bool ObjectRecreation::deleteTrigger(GameObject* trigger) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't find trigger to delete");
  return scene->triggers().remove(trigger);
}

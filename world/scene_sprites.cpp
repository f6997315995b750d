// The scene's sprites: their creation, lookup, the current screen with
// its hidden lists, the sprites' part of the scene's push and release, and
// the world service through which sprites reach the scene and its camera.
#include <algorithm>
#include <cstring>

#include "core/camera_modes.h"
#include "core/log.h"
#include "objects/model.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "objects/sprite_script.h"
#include "objects/sprite_services.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "world/scene.h"
#include "world/scene_holders.h"
#include "world/scene_screen_actions.h"

namespace {

// Keeps the scene's sprites in m_sprites, a list of handles that the scene fills on creation and
// empties on release, deleting the sprites itself. Resources make the sprites, lookups go by
// instance name, and the push pass takes the shown ones while the pop pass takes whatever is
// pushed. The current screen is a sprite known by name through the scene's actions. A small
// service object gives sprites the camera, camera mode and objects of whichever scene is current.
Sprite* spriteOf(ObjectHandle handle) {
  return handle.isNull() ? nullptr : dynamic_cast<Sprite*>(handle.get());
}

// The sprites' view of the world while the scene is the scene: its
// camera, the application's camera mode as the render core sees it, and
// its models (it has no particles yet).
class SceneSpriteWorld : public SpriteWorldService {
 public:
  // The current scene is asked for at each call and not stored, so the service needs no
  // reconnecting when the scene changes.
  SceneCameraView* sceneCamera() override {
    Scene* scene = currentScene();
    return scene ? scene->currentCamera() : nullptr;
  }
  int32_t effectiveCameraMode() override {
    RenderApplicationService* application = renderCoreServices().application;
    return application ? application->effectiveCameraMode() : CAMERA_MODE_OBSERVER;
  }
  // With a scene, reporting a miss is left to it; the message here covers just the case of no
  // scene.
  ObjectHandle findObject(const char* name, bool report) override {
    if (Scene* scene = currentScene()) return scene->findObject(name, report);
    if (report) logError("Can't find game object with name [%s]", name ? name : "");
    return ObjectHandle();
  }
  ObjectHandle findParticle(const char* name, bool report) override {
    Scene* scene = currentScene();
    GameObject* particle = scene ? scene->findParticle(name ? name : "") : nullptr;
    if (!particle && report) logError("Can't find particle with name [%s]", name ? name : "");
    return particle ? ObjectHandle(particle) : ObjectHandle();
  }
};

SceneSpriteWorld g_sceneSpriteWorld;

}  // namespace

// The sprite is listed before it is initialized, so a failed initialize has to take it out again
// through removeSprite. When the scene is already pushed, a sprite that shows is pushed here. Null
// names are treated as empty, and each failure is logged and returns null.
Sprite* Scene::createSprite(const char* resource, const char* name, const Matrix34& placement) {
  const char* instance = name ? name : "";
  const char* source = resource ? resource : "";
  if (findSprite(instance)) {
    logError("Sprite with name [%s] already exist in scene [%s]", instance, m_name.c_str());
    return nullptr;
  }
  SpriteResource* item = nullptr;
  if (g_renderCore && g_renderCore->resources) {
    item = requestSceneContentResource<SpriteResource>(g_renderCore->spriteData(),
                                                       kSpriteResourceKind, source);
  }
  Sprite* sprite = item ? item->createSprite(this, instance) : nullptr;
  if (!sprite) {
    logError("Cannot create sprite instance [%s] ( model data [%s]) in scene [%s]", instance,
             source, m_name.c_str());
    return nullptr;
  }
  m_sprites.push_back(ObjectHandle(sprite));
  if (!sprite->initialize(placement)) {
    logError("---------------------- CRITICAL SCENE ERROR --------------------------------");
    logError("Fail to initialize sprite [%s](source [%s]) for scene [%s]", instance, source,
             m_name.c_str());
    removeSprite(sprite);
    return nullptr;
  }
  // A sprite is made hidden; it is pushed once it shows.
  if (pushed() && sprite->isShown()) sprite->push();
  progressStep();
  return sprite;
}

// Creates and lists the sprite and nothing more: it gets no instance name, no duplicate check, no
// initialize and no push, so those steps are left to the caller.
Sprite* Scene::createSpriteForLoading(const char* resource) {
  const char* source = resource ? resource : "";
  SpriteResource* item = requestSpriteResource(source);
  Sprite* sprite = item ? item->createSprite(this, nullptr) : nullptr;
  if (!sprite) {
    logError("Can't create sprite [%s] for loading", source);
    return nullptr;
  }
  m_sprites.push_back(ObjectHandle(sprite));
  return sprite;
}

Sprite* Scene::findSprite(const char* name) {
  int32_t index = 0;
  return findSprite(name, index);
}

// The selection is held as a name and looked up again at each call, so no sprite pointer is kept
// between calls.
Sprite* Scene::currentScreen() const {
  const std::string* screen = m_actions ? &m_actions->selectedScreen() : nullptr;
  if (!screen || screen->empty()) return nullptr;
  // The lookup reads the list only.
  return const_cast<Scene*>(this)->findSprite(screen->c_str());
}

void Scene::setCurrentScreen(Sprite* sprite) {
  if (m_actions) m_actions->setSelectedScreen(sprite ? sprite->instanceName() : nullptr);
}

// The screen lists what it hides, so a model absent from that list is allowed, and without a
// current screen every model is.
bool Scene::isObjectAllowedOnScreen(const Model& model) const {
  const Sprite* screen = currentScreen();
  if (!screen) return true;
  const ObjectHandle handle(const_cast<Model*>(&model));
  const std::vector<ObjectHandle>& hidden = screen->hiddenObjects;
  return std::find(hidden.begin(), hidden.end(), handle) == hidden.end();
}

bool Scene::pushSprites() {
  bool ok = true;
  for (size_t i = 0; i < m_sprites.size(); ++i) {
    Sprite* sprite = spriteOf(m_sprites[i]);
    if (!sprite) {
      logError("Sprite %i in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    // Hidden and already pushed sprites are skipped without counting as failures, so a repeated
    // pass does not push a sprite twice.
    if (!sprite->isShown() || sprite->pushed()) continue;
    bool pushedOne = false;
    // An exception leaves pushedOne false and is handled like a refused push, so the remaining
    // sprites still get their turn.
    try {
      pushedOne = sprite->push();
      if (!pushedOne) {
        logError(" Cannot push sprite [%s] to scene [%s]", sprite->instanceName(), m_name.c_str());
      }
    } catch (...) {
      logError("Exception Cannot push sprite [%s] to scene [%s]", sprite->instanceName(),
               m_name.c_str());
    }
    if (!pushedOne) {
      ok = false;
      continue;
    }
    progressStep();
  }
  return ok;
}

bool Scene::popSprites(bool flag) {
  bool ok = true;
  for (size_t i = 0; i < m_sprites.size(); ++i) {
    Sprite* sprite = spriteOf(m_sprites[i]);
    if (!sprite) {
      logError("POP: Sprite [%i] in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    // Visibility is not asked here, unlike in the push: a sprite hidden since it was pushed must
    // still be popped.
    if (!sprite->pushed()) continue;
    if (!sprite->pop(flag)) {
      logError("Fail pop sprite [%s] from  scene [%s]", sprite->instanceName(), m_name.c_str());
      ok = false;
    }
    progressStep();
  }
  return ok;
}

void Scene::releaseSprites() {
  std::vector<ObjectHandle> sprites;
  // The list is emptied first, so anything that reaches the scene while a sprite is released or
  // deleted no longer finds these sprites in it.
  sprites.swap(m_sprites);
  for (ObjectHandle handle : sprites) {
    Sprite* sprite = spriteOf(handle);
    if (!sprite) continue;
    if (sprite->pushed()) sprite->pop(false);
    sprite->release();
    delete sprite;
  }
}

bool pushSceneSprite(lua_State* state, Scene& scene, const char* name) {
  const char* text = name ? name : "";
  // An empty or null name means the current screen. If no sprite results, this function puts
  // nothing on the Lua stack.
  Sprite* sprite = *text ? scene.findSprite(text) : scene.currentScreen();
  if (!sprite) return logError("Can't find game sprite with name [%s]", text);
  pushSpriteScriptObject(state, sprite);
  return true;
}

void connectSceneSpriteServices() { setSpriteWorldService(&g_sceneSpriteWorld); }

void disconnectSceneSpriteServices() {
  // Clears the service just when it is still this one, so another that has been set since stays in
  // place.
  if (spriteWorldService() == &g_sceneSpriteWorld) setSpriteWorldService(nullptr);
}

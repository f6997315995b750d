// Script class "SceneSeam" and its global "scene_seam":
// scene_seam:create_model(resource, name, x, y, z) creates a model of the
// resource at that position in the current scene through the application
// and hands it back as an "Object" (nil when it cannot be made);
// scene_seam:create_sprite(resource, name) a hidden sprite of the resource;
// scene_seam:create_light(resource, name, x, y, z) a light of a registered
// light resource ("crate.lamp"), and scene_seam:light(name) hands a light
// of the scene to the script through the World's light lookup (the World's
// own "light" is its light-mode property).
// scene_seam:create_particle(resource, name, x, y, z) starts a particle
// effect of the resource ("sparks") at that position (running, scale 1);
// it answers whether the particle was made. scene_seam:model_lod(name) and
// scene_seam:model_drawn(name) tell at which level of detail a model is
// drawn and whether the last frame drew it. scene_seam:animation_event(name,
// text, leaving) hands an animation event ("footstep=left",
// "particle=bg_sparks") to a model as its animation would, and answers
// whether the model took it.
#include "app/scene_seam_script.h"

#include "app/application.h"
#include "core/game_time.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_script.h"
#include "world/scene.h"
#include "script/lua_binding.h"
#include "script/script_world_services.h"

namespace {

struct SceneSeamScript {};

SceneSeamScript g_sceneSeam;

const char* classOf(const SceneSeamScript&) { return "SceneSeam"; }

// The new model as a script "Object", nil when it cannot be made.
luabind::object createModel(lua_State* state, SceneSeamScript&, const char* resource,
                            const char* name, float x, float y, float z) {
  if (!g_app) return luabind::object();
  Matrix34 placement(1.0f);
  placement.t = Vector3(x, y, z);
  Model* model = g_app->createModel(resource ? resource : "", name ? name : "", placement, 0);
  if (!model) return luabind::object();
  pushModelScriptObject(state, model);
  luabind::object object(luabind::from_stack(state, -1));
  lua_pop(state, 1);
  return object;
}

bool createSprite(SceneSeamScript&, const char* resource, const char* name) {
  Scene* scene = currentScene();
  if (!scene) return false;
  return scene->createSprite(resource ? resource : "", name ? name : "", Matrix34(1.0f)) != nullptr;
}

bool createLight(SceneSeamScript&, const char* resource, const char* name, float x, float y,
                 float z) {
  if (!g_app) return false;
  Matrix34 placement(1.0f);
  placement.t = Vector3(x, y, z);
  return g_app->createLight(resource ? resource : "", name ? name : "", placement) != nullptr;
}

bool createParticle(SceneSeamScript&, const char* resource, const char* name, float x, float y,
                    float z) {
  if (!g_app) return false;
  Matrix34 placement(1.0f);
  placement.t = Vector3(x, y, z);
  return g_app->createParticleAt(resource ? resource : "", name ? name : "", placement) != nullptr;
}

luabind::object findLight(lua_State* state, SceneSeamScript&, const char* name) {
  ScriptWorldFacade* facade = scriptWorldServices().facade;
  if (!facade || !facade->pushSceneObject(state, SceneObjectKind::Light, name ? name : "")) {
    return luabind::object();
  }
  luabind::object light(luabind::from_stack(state, -1));
  lua_pop(state, 1);
  return light;
}

// The model of that instance name in the current scene, or null.
Model* seamModel(const char* name) {
  Scene* scene = currentScene();
  return scene && name ? scene->findModel(name) : nullptr;
}

// The level of detail the model's first element draws at; -1 without such a
// model or element.
int modelLod(SceneSeamScript&, const char* name) {
  Model* model = seamModel(name);
  if (!model || model->elements.empty()) return -1;
  return model->elements.front()->currentLod;
}

// Whether the model's render context filed it for drawing in the last frame.
bool modelDrawn(SceneSeamScript&, const char* name) {
  Model* model = seamModel(name);
  return model && (model->flags & Model::kVisible) != 0;
}

// An event raised at the current game time, without an animation instance
// (as the step driver raises footsteps).
bool animationEvent(SceneSeamScript&, const char* name, const char* text, bool leaving) {
  Model* model = seamModel(name);
  if (!model) return false;
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return model->handleAnimationEvent(nullptr, "scene_seam", text ? text : "", frame, leaving);
}

}  // namespace

void registerSceneSeamScript(lua_State* state) {
  using namespace luabind;
  module(state)[class_<SceneSeamScript>("SceneSeam")
                    .def("classof", &classOf)
                    .def("create_model", &createModel)
                    .def("create_sprite", &createSprite)
                    .def("model_lod", &modelLod)
                    .def("model_drawn", &modelDrawn)
                    .def("create_light", &createLight)
                    .def("light", &findLight)
                    .def("create_particle", &createParticle)
                    .def("animation_event", &animationEvent)];
  globals(state)["scene_seam"] = &g_sceneSeam;
}

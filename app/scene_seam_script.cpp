// Script class "SceneSeam" and its global "scene_seam":
// scene_seam:create_model(resource, name, x, y, z) creates a model of the
// resource at that position in the current scene through the application.
#include "app/scene_seam_script.h"

#include "app/application.h"
#include "script/lua_binding.h"

namespace {

struct SceneSeamScript {};

SceneSeamScript g_sceneSeam;

const char* classOf(const SceneSeamScript&) { return "SceneSeam"; }

bool createModel(SceneSeamScript&, const char* resource, const char* name, float x, float y,
                 float z) {
  if (!g_app) return false;
  Matrix34 placement(1.0f);
  placement.t = Vector3(x, y, z);
  return g_app->createModel(resource ? resource : "", name ? name : "", placement, 0) != nullptr;
}

}  // namespace

void registerSceneSeamScript(lua_State* state) {
  using namespace luabind;
  module(state)[class_<SceneSeamScript>("SceneSeam")
                    .def("classof", &classOf)
                    .def("create_model", &createModel)];
  globals(state)["scene_seam"] = &g_sceneSeam;
}

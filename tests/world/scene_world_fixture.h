// A world for the seam tests: a whole application object (its members as in
// a run, without the start-up stages) whose file database reads one package
// written here, holding small model files built in the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "animation/mesh_skeleton.h"
#include "app/world_connections.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "geometry/light_set.h"
#include "geometry/model_files.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model.h"
#include "geometry/zelk_model_sprite.h"
#include "render/sky_data.h"
#include "script/script_variables.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_resource.h"
#include "tests/support/package_roots.h"

namespace scene_world {

// A model of one element per name with empty levels of detail; the first
// element's most detailed mesh carries the bones, in the order given.
inline std::unique_ptr<ZelkModelDefault> makeModel(const std::vector<std::string>& elements,
                                                   const std::vector<std::string>& bones = {}) {
  auto model = std::make_unique<ZelkModelDefault>();
  for (const std::string& name : elements) {
    auto element = std::make_unique<ModelElementData>();
    element->name = name;
    for (ZelkMesh& mesh : element->meshes) mesh.flags |= ZelkMesh::kEmptyOrBad;
    model->elements.push_back(std::move(element));
  }
  float offset = 0.0f;
  for (const std::string& name : bones) {
    MeshBone bone;
    bone.name = name;
    bone.bind = Matrix34(1.0f);
    bone.bind.t = Vector3(0.0f, offset, 0.0f);
    bone.offset = Matrix34(1.0f);
    bone.offset.t = Vector3(offset, 0.0f, 0.0f);
    // A root carrying its bind matrix, resting where it is bound.
    bone.paletteSlot = mesh_skeleton::boneWord(1, -1, -1, 0);
    PoseTransform rest;
    rest.position[1] = offset;
    mesh_skeleton::setRestPose(bone, rest);
    offset += 1.0f;
    model->elements.front()->meshes[0].bones.push_back(bone);
  }
  return model;
}

// The ".mh4" and ".mx4" entries of a model of that name, and the bone map
// "default" that lets every model's skeleton in (it lists no bone).
inline std::vector<FixtureSection> modelSections(
    const std::vector<std::pair<std::string, ZelkModelDefault*>>& models) {
  std::vector<FixtureFile> headers;
  std::vector<FixtureFile> bodies;
  for (const auto& entry : models) {
    MemoryStream header;
    MemoryStream body;
    EXPECT_GE(writeModelHeader(*entry.second, header), 0);
    EXPECT_GE(entry.second->write(body, false), 0);
    headers.push_back(FixtureFile(entry.first, bytesOf(header)));
    bodies.push_back(FixtureFile(entry.first, bytesOf(body)));
  }
  const std::string emptyMap(4, '\0');
  return {FixtureSection(".mh4", headers), FixtureSection(".mx4", bodies),
          FixtureSection(".amap", {FixtureFile("default", emptyMap)})};
}

// The ".sprite" entry of a sprite of these elements; element "x" shows the
// texture "tex_x".
inline FixtureSection spriteSection(const std::string& name,
                                    const std::vector<std::string>& elements) {
  ZelkModelSprite sprite;
  for (const std::string& element : elements) {
    SpriteElementData data;
    data.name = element;
    data.texture = "tex_" + element;
    sprite.elements.push_back(data);
  }
  MemoryStream header;
  EXPECT_GE(writeModelHeader(sprite, header), 0);
  return FixtureSection(".sprite", {FixtureFile(name, bytesOf(header))});
}

// A placement at a point, unturned.
inline Matrix34 at(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// What a scene data file places: a model by its instance name, its model
// data name and its position; a sprite by its instance name and its sprite
// data name, at the origin; a point light by its name, position and
// radius (its instance in the scene is "<scene>.<name>").
struct PlacedModel {
  std::string name;
  std::string model;
  Vector3 position;
};
struct PlacedSprite {
  std::string name;
  std::string sprite;
};
struct PlacedLight {
  std::string name;
  Vector3 position;
  float radius;
};

// The scene data file of a scene of that name, field by field: the models
// (each with a property block without light or animation rules: magic,
// texture set 0, four empty rule names, no rules), the sprites, the point
// lights as their own records, no volumes and an empty visibility block.
inline std::string sceneDataBytes(const std::string& name,
                                  const std::vector<PlacedModel>& models = {},
                                  const std::vector<PlacedSprite>& sprites = {},
                                  const std::vector<PlacedLight>& lights = {}) {
  LeBytes b;
  b.u32(0x9A70DE16u).text8(name);
  b.u32(uint32_t(models.size()));
  for (const PlacedModel& model : models) {
    const Vector3& p = model.position;
    b.text8(model.name).text8(model.model).matrix(1, 1, 1, p.x, p.y, p.z);
    b.u32(0x983FFA05u).u32(0).text8("").text8("").text8("").text8("").u32(0);
  }
  b.u32(uint32_t(sprites.size()));
  for (const PlacedSprite& sprite : sprites) {
    b.text8(sprite.name).text8(sprite.sprite).matrix(1, 1, 1, 0, 0, 0);
  }
  b.u32(uint32_t(lights.size()));
  for (const PlacedLight& placed : lights) {
    std::unique_ptr<ZelkLight> light(createZelkLight(0));
    light->name = placed.name;
    light->setWorldMatrix(at(placed.position.x, placed.position.y, placed.position.z));
    light->setRadius(placed.radius);
    MemoryStream record;
    EXPECT_GT(light->write(record), 0);
    b.raw(bytesOf(record));
  }
  b.u32(0);         // volumes
  b.u32(0).u32(0);  // visibility areas, portals
  return b.str();
}

// The data of a scene of that name as the saved-game loader makes it: a
// scene data file without records and with an empty visibility block, and
// the compiled sky of the built-in records.
inline std::vector<FixtureSection> sceneSections(const std::string& name) {
  ZelkSkyDataInstance sky;
  MemoryStream skyBytes;
  EXPECT_GT(sky.write(skyBytes), 0);
  return {FixtureSection(".ms4", {FixtureFile(name, sceneDataBytes(name))}),
          FixtureSection(".sky", {FixtureFile(name, bytesOf(skyBytes))})};
}

// The sections of a scene that `game:load(name)` loads: its data file
// placing these models, sprites and point lights, its sky, and its default
// light set "<name>_default" (without entries).
inline std::vector<FixtureSection> loadableSceneSections(
    const std::string& name, const std::vector<PlacedModel>& models,
    const std::vector<PlacedSprite>& sprites = {}, const std::vector<PlacedLight>& lights = {}) {
  std::vector<FixtureSection> sections = sceneSections(name);
  sections[0] = FixtureSection(".ms4", {FixtureFile(name, sceneDataBytes(name, models, sprites,
                                                                         lights))});
  const std::string setName = name + "_default";
  LightSet set(setName.c_str());
  MemoryStream setBytes;
  EXPECT_GT(set.write(setBytes), 0);
  sections.push_back(FixtureSection(".ls", {FixtureFile(setName, bytesOf(setBytes))}));
  return sections;
}

// Appends the sections of the scene "game".
inline std::vector<FixtureSection> withGameScene(std::vector<FixtureSection> sections) {
  for (FixtureSection& section : sceneSections("game")) sections.push_back(section);
  return sections;
}

// Saves the application's state (with the default script variables) and
// loads it back; `log` sees the load. Fails when either side does not move
// the whole body.
inline ::testing::AssertionResult saveAndReload(Application& app, LogCapture& log) {
  app.scriptVariables->loadDefaults();
  MemoryStream saved;
  const int32_t written = app.savedBody.saveState(saved);
  if (written <= 0) return ::testing::AssertionFailure() << "save gave " << written;
  const std::string body = bytesOf(saved);
  MemoryStream stream(body.data(), int32_t(body.size()));
  const int32_t read = app.savedBody.loadState(stream);
  if (read != int32_t(body.size())) {
    return ::testing::AssertionFailure() << "load gave " << read << " of " << body.size() << ": "
                                         << ::testing::PrintToString(log.texts());
  }
  return ::testing::AssertionSuccess();
}

// Releases and deletes a scene made through its resource.
struct SceneRelease {
  void operator()(Scene* scene) const {
    if (!scene) return;
    scene->release();
    delete scene;
  }
};
using ScenePtr = std::unique_ptr<Scene, SceneRelease>;

// The scene of that name made by its scene resource, as the game core
// makes it (null when the resource refuses it).
inline ScenePtr makeScene(const char* name) {
  ZelkSceneDataInstance* resource = requestSceneResource(name);
  return ScenePtr(resource ? resource->createScene() : nullptr);
}

// The scene "game" made by its resource, pushed and made current from
// outside the game core, as a saved game's scene is; the next saved-game
// load or releaseScene (app/world_connections.h) releases it. Null when
// the resource refuses it.
inline Scene* startOutsideScene(const char* name = "game") {
  ZelkSceneDataInstance* resource = requestSceneResource(name);
  Scene* scene = resource ? resource->createScene() : nullptr;
  if (!scene) return nullptr;
  scene->push();
  setCurrentScene(scene);
  return scene;
}

// The scene made from outside, and those a saved game's load handed to the
// game core, which owns them until they are released.
inline void releaseAllScenes(Application& app) {
  releaseScene();
  if (app.saveGame && !app.saveGame->loadedScenes().empty()) app.saveGame->releaseScenes();
}

}  // namespace scene_world

class SeamWorldTest : public ::testing::Test {
 protected:
  // "crate": elements box and lid, bones root, hinge and lamp (stored
  // unsorted); "broken": the same header without a body.
  SeamWorldTest() {
    crate = scene_world::makeModel({"box", "lid"}, {"root", "hinge", "lamp"});
    setPackageRoots(*app.paths, root.engine());
    // The scene the saved-game loader makes.
    app.paths->set(PATH_SCENE_NAME, "game");
    std::vector<FixtureSection> sections =
        scene_world::modelSections({{"crate", crate.get()}, {"broken", crate.get()}});
    // "broken" has its header but no body.
    sections[1].files.pop_back();
    root.writeFile("art.dat", makePackageFile("art.dat", scene_world::withGameScene(sections)));
    databaseReady = app.fileDatabase->init(false);
  }
  ~SeamWorldTest() override {
    scene_world::releaseAllScenes(app);
    crate->release();
  }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  bool databaseReady = false;
};

// A world for the seam tests: a whole application object (its members as in
// a run, without the start-up stages) whose file database reads one package
// written here, holding small model files built in the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "geometry/model_files.h"
#include "geometry/zelk_model.h"
#include "geometry/zelk_model_sprite.h"
#include "script/script_variables.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"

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
    offset += 1.0f;
    model->elements.front()->meshes[0].bones.push_back(bone);
  }
  return model;
}

// The ".mh4" and ".mx4" entries of a model of that name.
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
  return {FixtureSection(".mh4", headers), FixtureSection(".mx4", bodies)};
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

// Saves the application's state (with the default script variables) and
// loads it back; `log` sees the load. Fails when either side does not move
// the whole body.
inline ::testing::AssertionResult saveAndReload(Application& app, LogCapture& log) {
  app.scriptVariables->loadDefaults();
  MemoryStream saved;
  const int32_t written = app.saveState(saved);
  if (written <= 0) return ::testing::AssertionFailure() << "save gave " << written;
  const std::string body = bytesOf(saved);
  MemoryStream stream(body.data(), int32_t(body.size()));
  const int32_t read = app.loadState(stream);
  if (read != int32_t(body.size())) {
    return ::testing::AssertionFailure() << "load gave " << read << " of " << body.size() << ": "
                                         << ::testing::PrintToString(log.texts());
  }
  return ::testing::AssertionSuccess();
}

}  // namespace scene_world

class SeamWorldTest : public ::testing::Test {
 protected:
  // "crate": elements box and lid, bones root, hinge and lamp (stored
  // unsorted); "broken": the same header without a body.
  SeamWorldTest() {
    crate = scene_world::makeModel({"box", "lid"}, {"root", "hinge", "lamp"});
    for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_ROOT,
                     PATH_RULES_ALT_ROOT}) {
      app.paths->set(slot, root.engine());
    }
    app.paths->set(PATH_LANGUAGE, "en");
    std::vector<FixtureSection> sections =
        scene_world::modelSections({{"crate", crate.get()}, {"broken", crate.get()}});
    // "broken" has its header but no body.
    sections[1].files.pop_back();
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    databaseReady = app.fileDatabase->init(false);
  }
  ~SeamWorldTest() override { crate->release(); }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  bool databaseReady = false;
};

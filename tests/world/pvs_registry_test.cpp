// The object registry of a scene's visibility areas: what the scene camera's
// walk shows, the excluded and hidden lists, portals opened by a model's
// animation, the refusals, the saved state with its golden bytes and the
// mutation loop over it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/scene_camera.h"
#include "core/config_store.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "tests/world/switched_animation.h"
#include "world/pvs_areas.h"

namespace {

using scene_world::at;

// Two rooms along the camera's view (-z): "yard" around the origin and
// "hall" further on, joined by portal "gate" at z = -10.
void addRooms(PvsAreas& pvs) {
  PvsAreaSet& yard = pvs.addArea();
  yard.name = "yard";
  yard.boxes.push_back(boxAround(Vector3(0, 0, 0), Vector3(5, 5, 5)));
  yard.portals.append(0);
  PvsAreaSet& hall = pvs.addArea();
  hall.name = "hall";
  hall.boxes.push_back(boxAround(Vector3(0, 0, -20), Vector3(5, 5, 5)));
  hall.portals.append(0);
  PvsPortal& gate = pvs.addPortal();
  gate.name = "gate";
  gate.box = boxAround(Vector3(0, 0, -10), Vector3(2, 2, 0.5f));
  gate.sideA.area = 0;
  gate.sideB.area = 1;
}

PvsObjectRef ref(const char* name) {
  PvsObjectRef r;
  r.name = name;
  return r;
}

class PvsRegistryTest : public SeamWorldTest {
 protected:
  // A two-element crate whose element boxes lie around the point; the
  // registry recomputes its areas.
  Model* place(Scene& scene, const char* name, const Vector3& point) {
    Model* model = scene.createModel("crate", name, at(point.x, point.y, point.z), 0);
    if (!model) return nullptr;
    move(scene, *model, point);
    return model;
  }
  void move(Scene& scene, Model& model, const Vector3& point) {
    for (auto& element : model.elements) {
      element->current().box = boxAround(point, Vector3(0.5f, 0.5f, 0.5f));
    }
    scene.markAreaActive(model.areaIndex);
  }
  // The scene's camera "walker" (made with the scene's first look) at the
  // point, looking down -z, walks the scene's areas.
  void look(Scene& scene, const Vector3& point) {
    if (scene.cameras().count() == 0) {
      ASSERT_NE(nullptr, scene.cameras().add("walker"));
    }
    SceneCamera* camera = sceneCameraOf(scene.cameras().at(0)->camera());
    ASSERT_NE(nullptr, camera);
    camera->applyPose(at(point.x, point.y, point.z), TimeFrame());
    camera->updateVisibility();
  }
  static std::string shown(Scene& scene, const Model& model) {
    std::string flags;
    for (int32_t e = 0; e < int32_t(model.elements.size()); ++e) {
      flags += scene.areaShowsElement(model.areaIndex, e) ? '1' : '0';
    }
    return flags;
  }
};

TEST_F(PvsRegistryTest, WhatTheCameraWalkShows) {
  ASSERT_TRUE(databaseReady);
  const Vector3 inYard(0, 0, 0), inHall(0, 0, -20), nowhere(0, 0, -100), behind(0, 0, 60);
  struct Case {
    const char* what;
    bool rooms;
    Vector3 model;
    std::vector<Vector3> camera;  // the walks, in order
    const char* shown;
  };
  const Case cases[] = {
      {"a scene without areas shows every element", false, inYard, {inYard}, "11"},
      {"no area and a camera without area information", true, nowhere, {behind}, "11"},
      {"no area while the camera stands in one", true, nowhere, {inYard}, "00"},
      {"the camera keeps its last areas when it leaves them", true, nowhere, {inYard, behind}, "00"},
      {"in the camera's area", true, inYard, {inYard}, "11"},
      {"through the portal the camera sees", true, inHall, {inYard}, "11"},
      {"the portal lies behind the camera", true, inYard, {inHall}, "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("game");
    if (c.rooms) addRooms(scene.pvs());
    Model* model = place(scene, "crate_1", c.model);
    ASSERT_NE(nullptr, model);
    for (const Vector3& point : c.camera) look(scene, point);
    EXPECT_EQ(c.shown, shown(scene, *model));
    scene.release();
  }
}

TEST_F(PvsRegistryTest, BeforeAnyWalkEveryElementShows) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  addRooms(scene.pvs());
  Model* far = place(scene, "far", Vector3(0, 0, -100));
  ASSERT_NE(nullptr, far);
  EXPECT_EQ("11", shown(scene, *far));
  // Indices and elements the registry does not hold show too.
  look(scene, Vector3(0, 0, 0));
  EXPECT_EQ("00", shown(scene, *far));
  EXPECT_TRUE(scene.areaShowsElement(-1, 0));
  EXPECT_TRUE(scene.areaShowsElement(far->areaIndex, 2));
  scene.release();
}

TEST_F(PvsRegistryTest, AnExcludedObjectNeverGainsTheArea) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  addRooms(scene.pvs());
  scene.pvs().area(0).excluded = {ref("statue"), ref("statue")};
  Model* statue = place(scene, "statue", Vector3(0, 0, 0));
  Model* plain = place(scene, "plain", Vector3(0, 0, 0));
  ASSERT_TRUE(statue && plain);
  // Only the first record of a name takes the index.
  EXPECT_EQ(statue->areaIndex, scene.pvs().area(0).excluded[0].index);
  EXPECT_EQ(-1, scene.pvs().area(0).excluded[1].index);
  const PvsObjectEntry* entry = scene.pvs().registry().entry(statue->areaIndex);
  ASSERT_NE(nullptr, entry);
  for (const PvsElementAreas& element : entry->elements) EXPECT_TRUE(element.areas.empty());
  EXPECT_EQ(0, scene.pvs().registry().entry(plain->areaIndex)->elements[0].areas[0]);
  // Hidden while the camera has areas, since it is in none.
  look(scene, Vector3(0, 0, 0));
  EXPECT_EQ("00", shown(scene, *statue));
  EXPECT_EQ("11", shown(scene, *plain));

  // Unregistering clears the index it gave.
  const int32_t index = statue->areaIndex;
  EXPECT_TRUE(scene.removeModel(statue));
  EXPECT_EQ(-1, scene.pvs().area(0).excluded[0].index);
  EXPECT_EQ(nullptr, scene.pvs().registry().entry(index));
  scene.release();
}

TEST_F(PvsRegistryTest, AHiddenObjectIsHiddenWholeWhileTheCameraStandsThere) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  addRooms(scene.pvs());
  scene.pvs().area(0).hidden = {ref("npc")};
  // The npc stands in the hall, which the yard sees through the gate.
  Model* npc = place(scene, "npc", Vector3(0, 0, -20));
  ASSERT_NE(nullptr, npc);
  EXPECT_EQ(npc->areaIndex, scene.pvs().area(0).hidden[0].index);
  look(scene, Vector3(0, 0, 0));
  EXPECT_EQ("00", shown(scene, *npc));
  look(scene, Vector3(0, 0, -20));
  EXPECT_EQ("11", shown(scene, *npc));
  // A move recomputes the areas and, with a camera view, the flags.
  look(scene, Vector3(0, 0, 0));
  Model* walker = place(scene, "walker", Vector3(0, 0, -100));
  ASSERT_NE(nullptr, walker);
  EXPECT_EQ("00", shown(scene, *walker));
  move(scene, *walker, Vector3(0, 0, -20));
  EXPECT_EQ("11", shown(scene, *walker));
  scene.release();
}

TEST_F(PvsRegistryTest, APortalLinkedToAModelPassesWhileItAnimates) {
  ASSERT_TRUE(databaseReady);
  setModelAnimationFactory(&makeSwitchedAnimation);
  SwitchedAnimation::allPlay = false;
  Scene scene("game");
  addRooms(scene.pvs());
  scene.pvs().portal(0).linked = ref("door");
  // Linked to a name no registered object bears: it passes.
  EXPECT_TRUE(scene.pvs().isAreaVisible(0));
  EXPECT_FALSE(scene.pvs().isAreaVisible(1));
  Model* door = place(scene, "door", Vector3(0, 0, -10));
  Model* chest = place(scene, "chest", Vector3(0, 0, -20));
  ASSERT_TRUE(door && chest);
  EXPECT_EQ(door->areaIndex, scene.pvs().portal(0).linked.index);
  EXPECT_FALSE(scene.pvs().isAreaVisible(0));
  look(scene, Vector3(0, 0, 0));
  EXPECT_EQ("00", shown(scene, *chest));
  SwitchedAnimation::allPlay = true;
  EXPECT_TRUE(scene.pvs().isAreaVisible(0));
  look(scene, Vector3(0, 0, 0));
  EXPECT_EQ("11", shown(scene, *chest));
  // The model gone, the portal passes again.
  EXPECT_TRUE(scene.removeModel(door));
  EXPECT_EQ(-1, scene.pvs().portal(0).linked.index);
  SwitchedAnimation::allPlay = false;
  EXPECT_TRUE(scene.pvs().isAreaVisible(0));
  scene.release();
  setModelAnimationFactory(nullptr);
}

TEST_F(PvsRegistryTest, RefusalsAndSlotsThatAreNeverGivenTwice) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* first = place(scene, "first", Vector3(0, 0, 0));
  ASSERT_NE(nullptr, first);
  PvsObjectRegistry& registry = scene.pvs().registry();
  LogCapture log;
  EXPECT_FALSE(registry.add(*first));
  EXPECT_TRUE(log.has("Can't register object [first] in PVS: already exist"));
  EXPECT_FALSE(registry.add(scene));
  EXPECT_TRUE(log.has("Invalid object type for PVS: [scene(game)]"));
  EXPECT_EQ(1, registry.count());

  const int32_t old = first->areaIndex;
  EXPECT_TRUE(scene.removeModel(first));
  Model* second = place(scene, "second", Vector3(0, 0, 0));
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(old + 1, second->areaIndex);
  EXPECT_EQ(nullptr, registry.entry(old));
  // A field that names another object's slot does not delete that entry.
  Model* third = place(scene, "third", Vector3(0, 0, 0));
  ASSERT_NE(nullptr, third);
  const int32_t own = third->areaIndex;
  third->areaIndex = second->areaIndex;
  registry.remove(*third);
  EXPECT_EQ(-1, third->areaIndex);
  EXPECT_EQ(nullptr, registry.entry(own));
  ASSERT_NE(nullptr, registry.entry(second->areaIndex));
  EXPECT_TRUE(registry.entry(second->areaIndex)->handle.refersTo(second));
  // Out-of-range indices do nothing.
  registry.setAreaState(-1, true);
  registry.setAreaState(99, true);
  scene.release();
}

TEST_F(PvsRegistryTest, EntriesKeepTheirAddressesWhileMoreRegister) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  PvsObjectRegistry& registry = scene.pvs().registry();
  // Enough models to fill more than one block of entries.
  std::vector<Model*> models;
  std::vector<const PvsObjectEntry*> entries;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "crate_" + std::to_string(i);
    Model* model = place(scene, name.c_str(), Vector3(0, 0, 0));
    ASSERT_NE(nullptr, model) << name;
    models.push_back(model);
    entries.push_back(registry.entry(model->areaIndex));
    ASSERT_NE(nullptr, entries.back()) << name;
  }
  ASSERT_EQ(150, registry.count());
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(models[i]->instanceName());
    EXPECT_EQ(int32_t(i), models[i]->areaIndex);
    EXPECT_EQ(entries[i], registry.entry(models[i]->areaIndex));
    EXPECT_TRUE(entries[i]->handle.refersTo(models[i]));
    EXPECT_EQ(models[i]->areaIndex, registry.indexOf(*models[i]));
    EXPECT_EQ(models[i]->elements.size(), entries[i]->elements.size());
  }
  // A second registration is found in whichever block the entry lies.
  LogCapture log;
  for (size_t i : {size_t(0), size_t(70), size_t(149)}) EXPECT_FALSE(registry.add(*models[i]));
  EXPECT_EQ(150, registry.count());
  // Emptied slots stay empty; the entries beside them keep their places.
  EXPECT_TRUE(scene.removeModel(models[64]));
  EXPECT_EQ(nullptr, registry.entry(64));
  EXPECT_EQ(entries[63], registry.entry(63));
  EXPECT_EQ(entries[65], registry.entry(65));
  scene.release();
}

// The saved state of a PVS of one area and no portals, whose first slot
// was emptied.
std::string goldenState() {
  MemoryStream out;
  FieldWriter w(out);
  w.u32(1);                                   // area count
  w.u8(4).bytes("yard", 4);                   // name
  w.u32(0).u32(0).u32(0).u32(0);              // boxes, portals, excluded, hidden
  w.u32(0);                                   // portal count
  w.u32(2);                                   // registry count
  w.u32(0);                                   // emptied slot
  w.u32(7);                                   // handle
  w.u32(2);                                   // elements
  w.u32(1).i32(0).u8(1);                      // element 0: area 0, visible
  w.u32(0).u8(0);                             // element 1: no area, hidden
  w.u32(1).i32(0);                            // hidden-in
  w.u32(0);                                   // shown-in
  return bytesOf(out);
}

TEST(PvsState, GoldenBytesWithAnEmptiedSlot) {
  const std::string golden = goldenState();
  PvsAreas pvs;
  MemoryStream in(golden.data(), int32_t(golden.size()));
  ASSERT_EQ(int32_t(golden.size()), pvs.readState(in));
  ASSERT_EQ(2, pvs.registry().count());
  EXPECT_EQ(nullptr, pvs.registry().entry(0));
  const PvsObjectEntry* entry = pvs.registry().entry(1);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(7u, entry->handle.value());
  ASSERT_EQ(2u, entry->elements.size());
  EXPECT_EQ(1, entry->elements[0].visible);
  EXPECT_EQ(0, entry->elements[1].visible);
  EXPECT_EQ(1, entry->hiddenIn.count());

  MemoryStream out;
  EXPECT_EQ(int32_t(golden.size()), pvs.writeState(out));
  EXPECT_EQ(hexOf(golden), hexOf(bytesOf(out)));
}

TEST(PvsState, BadCountsAndAreaIndicesFailTheLoad) {
  std::string golden = goldenState();
  // Bytes 49..52 are element 0's area index; 9 names no area.
  const size_t areaAt = 4 + 1 + 4 + 16 + 4 + 4 + 4 + 4 + 4 + 4;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"area index outside the list", areaAt, 9},
      {"area index equal to the area count", areaAt, 1},
      {"negative area index", areaAt, 0xFFFFFFFFu},
      {"registry count past the end", 4 + 1 + 4 + 16 + 4, 0x10000000u},
      {"element count past the end", areaAt - 8, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = golden;
    for (int i = 0; i < 4; ++i) bytes[c.at + size_t(i)] = char((c.value >> (8 * i)) & 0xFF);
    PvsAreas pvs;
    LogCapture log;
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(-1, pvs.readState(in));
  }
}

TEST(PvsState, MutatedStatesReadCleanlyOrFail) {
  const std::string golden = goldenState();
  const size_t countAt = 4 + 1 + 4 + 16 + 4;
  LogCapture log;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    StreamMutator mutator(seed);
    const std::string bytes = mutator.mutate(golden, countAt);
    PvsAreas pvs;
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    const int32_t result = pvs.readState(in);
    ASSERT_TRUE(result == -1 || (result > 0 && result <= int32_t(bytes.size()))) << seed;
    if (result < 0) continue;
    // Whatever was read is safe to use and to write again.
    for (int32_t i = 0; i < pvs.registry().count(); ++i) {
      if (const PvsObjectEntry* entry = pvs.registry().entry(i)) {
        for (const PvsElementAreas& element : entry->elements) {
          for (int32_t area : element.areas) EXPECT_LT(area, pvs.areaCount());
        }
      }
    }
    PvsView view;
    view.cameraAreas.append(0);
    pvs.registry().refreshAll(view);
    MemoryStream out;
    EXPECT_GT(pvs.writeState(out), 0) << seed;
  }
}

TEST(PvsSettings, TheDebugAreaNameIsReadWithAnEmptyDefault) {
  ConfigStore* saved = g_config;
  ConfigStore config;
  g_config = &config;
  readPvsSettings();
  EXPECT_EQ("", pvsDebugAreaName());
  config.parseText({"[debug]", "debug_area_name = yard_2"}, true, true);
  readPvsSettings();
  EXPECT_EQ("yard_2", pvsDebugAreaName());
  g_config = saved;
  readPvsSettings();
}

}  // namespace

// The camera's walk in a scene with models: doors that hide what lies
// behind them, the sample scene's yard and far field with the model the far
// field hides, and the walk's record through a saved game, where the scene's
// areas are read after its cameras.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/world_connections.h"
#include "camera/camera_visibility.h"
#include "camera/scene_camera.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "tests/camera/scene_camera_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/world/scene_world_fixture.h"
#include "tests/world/switched_animation.h"
#include "world/pvs_areas.h"
#include "world/scene.h"

namespace {

using scene_world::at;

void visibilitySceneArea(PvsAreas& pvs, const char* name, const Vector3& centre,
                         const Vector3& half) {
  PvsAreaSet& area = pvs.addArea();
  area.name = name;
  area.boxes.push_back(boxAround(centre, half));
}

PvsPortal& visibilityScenePortal(PvsAreas& pvs, const char* name, int32_t a, int32_t b,
                                 const Vector3& centre, const Vector3& half) {
  const int32_t index = pvs.portalCount();
  PvsPortal& portal = pvs.addPortal();
  portal.name = name;
  portal.box = boxAround(centre, half);
  portal.sideA.area = a;
  portal.sideB.area = b;
  pvs.area(a).portals.append(index);
  pvs.area(b).portals.append(index);
  return portal;
}

class CameraVisibilitySceneTest : public SeamWorldTest {
 protected:
  CameraVisibilitySceneTest() { setModelAnimationFactory(&makeSwitchedAnimation); }
  ~CameraVisibilitySceneTest() override {
    setModelAnimationFactory(nullptr);
    SwitchedAnimation::listed.clear();
  }

  // A crate whose two element boxes lie around the point.
  Model* place(Scene& scene, const char* name, const Vector3& point) {
    Model* model = scene.createModel("crate", name, at(point.x, point.y, point.z), 0);
    if (!model) return nullptr;
    for (auto& element : model->elements) {
      element->current().box = boxAround(point, Vector3(0.5f, 0.5f, 0.5f));
    }
    scene.markAreaActive(model->areaIndex);
    return model;
  }
  static SceneCamera* cameraOf(Scene& scene) {
    if (scene.cameras().count() == 0 && !scene.cameras().add("walker")) return nullptr;
    return sceneCameraOf(scene.cameras().at(0)->camera());
  }
  // The scene's first camera at the point, looking along `forward`, walks
  // the scene's areas.
  static void look(Scene& scene, const Vector3& point, const Vector3& forward) {
    SceneCamera* camera = cameraOf(scene);
    ASSERT_NE(nullptr, camera);
    camera->applyPose(cameraLookingAlong(point, forward), TimeFrame());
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

const Vector3 kVisibilityAhead(0, 0, -1);
const Vector3 kVisibilityBack(0, 0, 1);

TEST_F(CameraVisibilitySceneTest, AClosedDoorHidesWhatLiesBehindIt) {
  ASSERT_TRUE(databaseReady);
  // Yard, hall and cellar in a row down -z; the gate and the hatch between
  // them each have a door model.
  struct Case {
    const char* what;
    bool gateOpen, hatchOpen;
    const char* hall;    // the hall chest's elements
    const char* cellar;  // the cellar chest's elements
  } cases[] = {
      {"both doors open", true, true, "11", "11"},
      {"the gate closed", false, true, "00", "00"},
      {"the hatch closed", true, false, "11", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("game");
    PvsAreas& pvs = scene.pvs();
    visibilitySceneArea(pvs, "yard", Vector3(0, 0, 0), Vector3(5, 5, 5));
    visibilitySceneArea(pvs, "hall", Vector3(0, 0, -20), Vector3(5, 5, 9));
    visibilitySceneArea(pvs, "cellar", Vector3(0, 0, -40), Vector3(5, 5, 9));
    const Vector3 half(2, 2, 0.5f);
    visibilityScenePortal(pvs, "gate", 0, 1, Vector3(0, 0, -10), half).linked.name = "gate_door";
    visibilityScenePortal(pvs, "hatch", 1, 2, Vector3(0, 0, -30), half).linked.name = "hatch_door";
    Model* gate = place(scene, "gate_door", Vector3(0, 8, -10));
    Model* hatch = place(scene, "hatch_door", Vector3(0, 8, -30));
    Model* hallChest = place(scene, "hall_chest", Vector3(0, 0, -20));
    Model* cellarChest = place(scene, "cellar_chest", Vector3(0, 0, -40));
    ASSERT_TRUE(gate && hatch && hallChest && cellarChest);
    if (c.gateOpen) SwitchedAnimation::listed.push_back(gate->animation());
    if (c.hatchOpen) SwitchedAnimation::listed.push_back(hatch->animation());
    look(scene, Vector3(0, 0, 0), kVisibilityAhead);
    EXPECT_EQ(c.hall, shown(scene, *hallChest));
    EXPECT_EQ(c.cellar, shown(scene, *cellarChest));
    const CameraVisibility& visibility = cameraOf(scene)->visibility();
    EXPECT_EQ(c.gateOpen, visibility.portalState(0).visible != 0);
    EXPECT_EQ(c.gateOpen && c.hatchOpen, visibility.portalState(1).visible != 0);
    SwitchedAnimation::listed.clear();
    scene.release();
  }
}

TEST_F(CameraVisibilitySceneTest, TheSampleYardAndFarField) {
  ASSERT_TRUE(databaseReady);
  // The sample scene's areas: the yard holds the camera's start, the far
  // field lies beyond one gap and hides visitor while the camera stands
  // in it.
  struct Case {
    const char* what;
    Vector3 camera, forward;
    const char* nearCrate;
    const char* visitor;
    const char* farCrate;
  } cases[] = {
      {"from the yard towards the gap", Vector3(0, 0, 0), kVisibilityAhead, "11", "11", "11"},
      {"from the yard away from the gap", Vector3(0, 0, 0), kVisibilityBack, "11", "11", "00"},
      {"in the far field, looking back", Vector3(0, 2, -50), kVisibilityBack, "11", "00", "11"},
      {"in the far field, looking on", Vector3(0, 2, -50), kVisibilityAhead, "00", "00", "11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("game");
    PvsAreas& pvs = scene.pvs();
    visibilitySceneArea(pvs, "yard", Vector3(0, 2, -14), Vector3(10, 4, 16));
    visibilitySceneArea(pvs, "far_field", Vector3(0, 2, -55), Vector3(10, 4, 25));
    PvsObjectRef hidden;
    hidden.name = "visitor";
    pvs.area(1).hidden.push_back(hidden);
    visibilityScenePortal(pvs, "gap", 0, 1, Vector3(0, 2, -30), Vector3(10, 4, 0.5f));
    Model* nearCrate = place(scene, "crate_1", Vector3(0, 0, -4));
    Model* visitor = place(scene, "visitor", Vector3(2, 0, -5));
    Model* farCrate = place(scene, "crate_far", Vector3(0, 0, -60));
    ASSERT_TRUE(nearCrate && visitor && farCrate);
    look(scene, c.camera, c.forward);
    EXPECT_EQ(c.nearCrate, shown(scene, *nearCrate));
    EXPECT_EQ(c.visitor, shown(scene, *visitor));
    EXPECT_EQ(c.farCrate, shown(scene, *farCrate));
    scene.release();
  }
}

// The record of a camera that stood in the yard of a yard and a hall and
// then stepped out of both: both areas and the gate seen, the yard kept.
std::string visibilitySavedRecord() {
  return hex("00 01") +                   // allVisible 0, sized 1
         hex("02 00 00 00") +             // two area states
         hex("01 00 00 00 00") +          //   yard: visible, no list
         hex("01 00 00 00 00") +          //   hall: visible, no list
         hex("01 00 00 00") +             // one portal state
         hex("01 00 00 00 00") +          //   gate: visible, no list
         hex("01 00 00 00 00 00 00 00");  // camera areas: the yard
}

std::string visibilityRecordOf(const CameraVisibility& visibility) {
  MemoryStream out;
  EXPECT_GT(visibility.write(out), 0);
  return streamBytes(out);
}

TEST_F(CameraVisibilitySceneTest, TheWalkComesBackWithASavedGame) {
  ASSERT_TRUE(databaseReady);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  PvsAreas& pvs = scene->pvs();
  visibilitySceneArea(pvs, "yard", Vector3(0, 0, 0), Vector3(5, 5, 5));
  visibilitySceneArea(pvs, "hall", Vector3(0, 0, -20), Vector3(5, 5, 9));
  visibilityScenePortal(pvs, "gate", 0, 1, Vector3(0, 0, -10), Vector3(2, 2, 0.5f));
  look(*scene, Vector3(0, 0, 0), kVisibilityAhead);
  // Out of every area: the camera keeps the yard.
  const Vector3 outside(0, 0, 60);
  look(*scene, outside, kVisibilityAhead);
  SceneCamera* camera = cameraOf(*scene);
  ASSERT_NE(nullptr, camera);
  ASSERT_EQ(hexOf(visibilitySavedRecord()), hexOf(visibilityRecordOf(camera->visibility())));

  LogCapture log;
  ASSERT_TRUE(scene_world::saveAndReload(app, log));
  Scene* loaded = currentScene();
  ASSERT_NE(nullptr, loaded);
  ASSERT_EQ(2, loaded->pvs().areaCount());
  SceneCamera* back = cameraOf(*loaded);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(hexOf(visibilitySavedRecord()), hexOf(visibilityRecordOf(back->visibility())));
  // Still out of every area after the load, it walks on from the yard.
  look(*loaded, outside, kVisibilityAhead);
  EXPECT_FALSE(back->visibility().allVisible());
  EXPECT_EQ(1, back->visibility().cameraAreas().count());
  EXPECT_EQ(hexOf(visibilitySavedRecord()), hexOf(visibilityRecordOf(back->visibility())));
}

}  // namespace

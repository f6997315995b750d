// The scene's payload in a saved game, with the saved forms of the scene's
// own parts (light areas, cameras, triggers, screen actions) and the
// controller-record factory. The content objects are saved by the object
// repository under their handles; the scene stores only the handles.
#include <algorithm>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/record_refusal.h"
#include "core/text_fields.h"
#include "geometry/zelk_pose.h"
#include "objects/handle_list_fields.h"
#include "script/timer_core.h"
#include "world/scene.h"
#include "world/scene_companion_trail.h"
#include "world/scene_lightsets.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"
#include "world/scene_triggers.h"
#include "world/screen_action_data.h"
#include "world/soft_shadows.h"

namespace {

// The least each element of a counted list takes in the payload, so that
// a count is checked against the bytes left before anything is sized.
constexpr int32_t kMinAreaBytes = 5 * 2 + 112;
// The first two fours are the magic and the type that loadDynamicWaypoints reads itself; the rest
// is the least the pose body takes. That makes 57 bytes, so a count of 100 needs at least 5700
// bytes left in the payload.
constexpr int32_t kMinPoseBytes = 4 + 4 + 1 + 48;

// The sky's saved form for a scene that has no sky: offsets, flags,
// weather and light mode, all zero.
constexpr int32_t kSkyBytes = 4 + 4 + 4 + 4 + 4;

// A null name is written as an empty one, so the record keeps the same fields in the same order.
// The readers use readCutText with the same 2.
void writeName(FieldWriter& w, const char* name) {
  writeCutText(w, 2, name ? std::string(name) : std::string());
}

}  // namespace

int32_t SceneCameraObject::save(DataStream& stream) {
  FieldWriter w(stream);
  writeName(w, name());
  SceneCameraView* view = camera();
  // A camera object without a view still writes a matrix, so the record has the same layout in
  // both cases.
  writeMatrix34(w, view ? view->transform() : Matrix34(1.0f));
  return w.result();
}

int32_t SceneTriggers::write(DataStream& stream) const {
  FieldWriter w(stream);
  writeHandleList(w, m_triggers);
  return w.result();
}

int32_t SceneTriggers::read(DataStream& stream) {
  FieldReader r(stream);
  std::vector<ObjectHandle> handles;
  readHandleList(r, handles);
  // The handles are read into a local list and moved over once all of them have arrived, so a
  // failed read leaves the present triggers alone.
  if (r) m_triggers = std::move(handles);
  return r.result();
}

int32_t SceneScreenActions::write(DataStream& stream) const {
  FieldWriter w(stream);
  writeName(w, m_selected.c_str());
  w.u32(flags).i32(cursor).i32(reserved[0]).i32(reserved[1]);
  return w.result();
}

// Reads into locals and changes the object after the last field has arrived. A record that breaks
// off leaves flags, selection and cursor as they were.
int32_t SceneScreenActions::read(DataStream& stream) {
  FieldReader r(stream);
  std::string selected;
  readCutText(r, 2, selected);
  uint32_t loadedFlags = 0;
  int32_t loadedCursor = 0, first = -1, second = -1;
  r.u32(loadedFlags).i32(loadedCursor).i32(first).i32(second);
  if (!r) return r.result();
  // The pushed mark belongs to this run's registration, not to the save.
  flags = (loadedFlags & ~kPushed) | (flags & kPushed);
  m_selected = selected.substr(0, ScreenActionLayer::kMaxName);
  cursor = loadedCursor;
  reserved[0] = first;
  reserved[1] = second;
  return r.result();
}

// Stands in for write when the scene has no screen actions. The fields and their order must match
// write, because read and skipRecord take either record without knowing which one it is.
int32_t SceneScreenActions::writeEmpty(DataStream& stream) {
  FieldWriter w(stream);
  writeName(w, "");
  w.u32(0).i32(0).i32(-1).i32(-1);
  return w.result();
}

// Reads the record into a throwaway object, so the stream ends up exactly behind it even if the
// save held real screen actions and this scene has none.
int32_t SceneScreenActions::skipRecord(DataStream& stream) {
  SceneScreenActions skipped(nullptr, "", nullptr);
  return skipped.read(stream);
}

// Answers once for each handle noted by load: the handle is struck off and the object's present
// index in the visibility registry is returned. A null handle, one not noted, or a second call for
// the same one gives -1.
int32_t Scene::takeRestoredRegistryEntry(GameObject& object) {
  const ObjectHandle handle = object.handle();
  auto at = std::find(m_restoredRegistry.begin(), m_restoredRegistry.end(), handle);
  if (handle.isNull() || at == m_restoredRegistry.end()) return -1;
  m_restoredRegistry.erase(at);
  return m_pvs.registry().indexOf(object);
}

// Writes the parts in the order in which load reads them; the payload has no part markers to find
// a place again, so a change here needs the same change there. The two flag bits are brought up to
// date first because flags is the first word written.
int32_t Scene::save(DataStream& stream) {
  if (m_rain.shown())
    flags |= kRainShownSaved;
  else
    flags &= ~kRainShownSaved;
  if (m_controllerRecords.empty())
    flags &= ~kHasControllerRecords;
  else
    flags |= kHasControllerRecords;

  FieldWriter w(stream);
  w.u32(flags);
  // Light sets: the defaults, then each area with its box.
  SceneLightsets& sets = lightsets();
  for (const LightSetSlot& slot : sets.defaults) writeName(w, slot.name);
  w.u32(uint32_t(sets.areaCount()));
  for (int32_t i = 0; i < sets.areaCount() && w; ++i) {
    LightArea& area = sets.areaAtIndex(i);
    for (const LightSetSlot& slot : area.slots) writeName(w, slot.name);
    writeName(w, area.name());
    // The box writes to the stream directly, past the writer, so it is called only while the
    // writer is still good, and its result is handed back through add. The other parts that save
    // themselves are treated the same way.
    if (w) w.add(area.box.save(stream));
  }
  // The physics handle (none unless a loaded game brought one), and the
  // reserved word.
  w.u32(m_physicsHandle.value()).u32(0);
  writeMatrix34(w, m_pose);
  w.i32(m_cameras.currentIndex()).u32(m_mainCharacter.value());
  m_cameras.write(w);
  if (w) w.add(m_shadows->save(stream));
  if (w) w.add(timers().write(stream));
  if (w) w.add(m_triggers->write(stream));
  if (w) w.add(m_pvs.writeState(stream));
  if (w) w.add(m_companionTrail->save(stream));
  if (w) {
    if (m_sky) {
      w.add(m_sky->save(stream));
    } else {
      // Five fields of four bytes, 20 in all, which is kSkyBytes. A scene without a sky skips that
      // same number when it loads.
      w.f32(0.0f).f32(0.0f).u32(0).i32(0).i32(0);
    }
  }
  w.u32(uint32_t(m_dynamicWaypoints.poses.size()));
  for (const auto& pose : m_dynamicWaypoints.poses) {
    if (!w) break;
    w.add(pose->saveBinary(stream));
  }
  if (w) {
    if (m_actions) {
      w.add(m_actions->write(stream));
    } else {
      w.add(SceneScreenActions::writeEmpty(stream));
    }
  }
  writeName(w, m_reservedName.c_str());
  writeHandleList(w, m_grids.list);
  writeHandleList(w, m_models);
  writeHandleList(w, m_sprites);
  writeHandleList(w, m_lights.list);
  writeHandleList(w, m_particles.list);
  for (const auto& list : m_sounds.lists) writeHandleList(w, list);
  w.u32(m_dialogs.mainHandle.value());
  writeHandleList(w, m_dialogs.list);
  // Controller records come last and have no empty form. Their presence is told by the flag alone,
  // which was set from the same records at the top.
  if (flags & kHasControllerRecords) m_controllerRecords.write(w);
  return w.result();
}

// Works in two stages: first all names and boxes are read, then the named sets are looked up. The
// lookup is left out after a read error, so the reader keeps the first fault. The old sets are
// cleared at the start and do not come back if the load fails.
void Scene::loadLightsets(FieldReader& r) {
  SceneLightsets& sets = lightsets();
  sets.clear();
  std::string text;
  for (LightSetSlot& slot : sets.defaults) {
    readCutText(r, 2, text);
    slot.setName(r ? text.c_str() : "");
  }
  uint32_t count = 0;
  // An area takes at least 5 * 2 + 112 = 122 bytes, so a count of 1000 is refused when fewer than
  // 122000 bytes remain, before any area is added.
  r.count(count, kMinAreaBytes);
  for (uint32_t i = 0; i < count && r; ++i) {
    LightArea& area = sets.addArea();
    for (LightSetSlot& slot : area.slots) {
      readCutText(r, 2, text);
      if (r) slot.setName(text.c_str());
    }
    readCutText(r, 2, text);
    if (r) area.setName(text.c_str());
    if (r) r.add(area.box.load(r.stream()));
  }
  if (!r) return;
  // An empty name stands for no light set; every named one must still be
  // in the library.
  bool resolved = true;
  // A miss does not end the loops: the remaining slots are still resolved, and the load is failed
  // once at the end.
  for (LightSetSlot& slot : sets.defaults) {
    if (slot.name[0] && !slot.resolve()) resolved = false;
  }
  for (int32_t i = 0; i < sets.areaCount(); ++i) {
    for (LightSetSlot& slot : sets.areaAtIndex(i).slots) {
      if (slot.name[0] && !slot.resolve()) resolved = false;
    }
  }
  if (!resolved) {
    logError("Fail to restore lightset links for light areas");
    r.fail();
  }
}

void Scene::loadDynamicWaypoints(FieldReader& r) {
  m_dynamicWaypoints.poses.clear();
  uint32_t count = 0;
  r.count(count, kMinPoseBytes);
  for (uint32_t i = 0; i < count && r; ++i) {
    uint32_t magic = 0, type = 0;
    // The magic and the type are taken off here, ahead of readPoseBody, so that a pose of another
    // type is refused before its body is read as a point.
    r.u32(magic).u32(type);
    if (r && (magic != ZelkPose::kMagic || type != uint32_t(PoseType_POINT))) {
      logError("Scene [%s]: saved dynamic waypoint %u is not a point", m_name.c_str(),
               unsigned(i));
      r.fail();
      return;
    }
    auto pose = std::make_unique<ZelkPose_Point>();
    if (r) r.add(pose->readPoseBody(r.stream()));
    // Appended only after its body was read in full, so the list holds no half-read pose.
    if (r) m_dynamicWaypoints.poses.push_back(std::move(pose));
  }
}

// Reads the parts in the order of save. Each field() call names the part about to be read, for the
// message of a refusal. Once the reader has failed, the remaining parts are passed over and the
// single test near the end reports it. Parts read before the fault keep their new contents, while
// flags and the rain are not touched until all has succeeded.
int32_t Scene::load(DataStream& stream) {
  RecordRefusal refusal;
  FieldReader r(stream);
  uint32_t loadedFlags = 0;
  r.field("flags").u32(loadedFlags);
  loadLightsets(r.field("light sets"));
  uint32_t physics = 0, reserved = 0, mainCharacter = 0;
  int32_t currentCamera = -1;
  r.field("physics").u32(physics).field("reserved").u32(reserved);
  readMatrix34(r.field("pose"), m_pose);
  r.field("current camera").i32(currentCamera).field("main character").u32(mainCharacter);
  m_cameras.read(r.field("cameras"));
  // The index comes before the cameras in the payload but refers to their list, so it is held back
  // until that list has been read.
  if (r) m_cameras.setCurrentIndex(currentCamera);
  if (r) m_mainCharacter = ObjectHandle(mainCharacter);
  if (r) m_physicsHandle = ObjectHandle(physics);
  if (r) r.field("shadows").add(m_shadows->load(stream));
  if (r) r.field("timers").add(timers().read(stream));
  if (r) r.field("triggers").add(m_triggers->read(stream));
  m_restoredRegistry.clear();
  if (r) r.field("visibility areas").add(m_pvs.readState(stream));
  if (r) m_restoredRegistry.reserve(size_t(m_pvs.registry().count()));
  // Notes the handles of the restored registry, leaving out empty entries.
  // takeRestoredRegistryEntry strikes them off one by one as objects ask for their entries.
  for (int32_t i = 0; r && i < m_pvs.registry().count(); ++i) {
    if (const PvsObjectEntry* entry = m_pvs.registry().entry(i)) {
      m_restoredRegistry.push_back(entry->handle);
    }
  }
  if (r) r.field("companion trail").add(m_companionTrail->load(stream));
  if (r) {
    r.field("sky");
    if (m_sky) {
      r.add(m_sky->load(stream));
    } else {
      // The bytes must be consumed even without a sky, or the waypoints after them would be read
      // from the wrong place.
      uint8_t skipped[kSkyBytes];
      r.bytes(skipped, kSkyBytes);
    }
  }
  loadDynamicWaypoints(r.field("dynamic waypoints"));
  if (r) {
    r.field("screen actions");
    if (m_actions) {
      r.add(m_actions->read(stream));
    } else {
      r.add(SceneScreenActions::skipRecord(stream));
    }
  }
  m_reservedName.clear();
  readCutText(r.field("reserved name"), 2, m_reservedName);
  readHandleList(r.field("grids"), m_grids.list);
  readHandleList(r.field("models"), m_models);
  readHandleList(r.field("sprites"), m_sprites);
  readHandleList(r.field("lights"), m_lights.list);
  readHandleList(r.field("particles"), m_particles.list);
  for (auto& list : m_sounds.lists) readHandleList(r.field("sound lists"), list);
  uint32_t mainDialog = 0;
  r.field("main dialog").u32(mainDialog);
  if (r) m_dialogs.mainHandle = ObjectHandle(mainDialog);
  readHandleList(r.field("dialogs"), m_dialogs.list);
  // Asks the loaded flags, as the scene's own flags still hold the values from before the load.
  if (r && (loadedFlags & kHasControllerRecords)) {
    m_controllerRecords.read(r.field("controller records"));
  }
  if (!r) {
    return refusal.refuse(r.result(), "Can't load scene [%s] from saved game: %s", m_name.c_str(),
                          readFault(r).c_str());
  }
  // The saved pushed mark is dropped, and the full update and grid reload are requested whatever
  // the save says.
  flags = (loadedFlags & ~kPushed) | kFullUpdate | SceneGrids::kReloadGrid;
  if (loadedFlags & kRainShownSaved) m_rain.show(true);
  return r.result();
}

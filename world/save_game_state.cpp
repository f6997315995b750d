// The game core's section of a saved game and the push of the loaded scene.
#include "core/field_io.h"
#include "core/record_refusal.h"
#include "core/log.h"
#include "world/save_game.h"
#include "world/scene.h"

namespace {

// The scene name's field holds 2047 characters and a terminator.
constexpr uint32_t kSceneNameMax = 2047;

}  // namespace

int32_t SaveGame::writeState(DataStream& stream) const {
  FieldWriter w(stream);
  w.f64(storedTime).i32(m_currentIndex);
  w.text32(scene.size() > kSceneNameMax ? scene.substr(0, kSceneNameMax) : scene);
  w.u32(uint32_t(m_loadedScenes.size()));
  for (const ObjectHandle& handle : m_loadedScenes) w.u32(handle.value());
  return w.result();
}

int32_t SaveGame::readState(DataStream& stream) {
  FieldReader r(stream);
  double time = 0.0;
  int32_t index = -1;
  std::string name;
  r.field("time").f64(time).field("scene index").i32(index);
  r.field("scene name").text32(name, kSceneNameMax);
  if (!r) {
    if (r.fault() == FieldReader::Fault::TextTooLong) {
      logError("Invalid scene name length [%u] in saved game", unsigned(r.lastTextLength()));
    } else {
      logError("Can't load saved game section [game core]: %s", readFault(r).c_str());
    }
    return r.result();
  }
  storedTime = time;
  m_currentIndex = index;
  scene = name;
  m_loadedScenes.clear();
  uint32_t count = 0;
  r.count(count, 4);
  if (!r) {
    logError("Invalid loaded scene count in saved game");
    return r.result();
  }
  m_loadedScenes.reserve(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    uint32_t value = 0;
    r.u32(value);
    m_loadedScenes.push_back(ObjectHandle(value));
  }
  return r.result();
}

bool SaveGame::pushCurrentScene() {
  Scene* current = currentScene();
  if (!current || current->pushed()) return true;
  return current->push();
}

// The application's part of a saved game: its own section (the application
// flags and the camera mask), the subsystems' sections in their fixed order,
// and the steps around them that bring a loaded world back.
#include "app/saved_game_body.h"

#include <functional>
#include <string>

#include "app/game_world_cameras.h"
#include "app/world_connections.h"
#include "core/field_io.h"
#include "core/record_refusal.h"
#include "core/log.h"
#include "input/input_system.h"
#include "logic/quest_logic.h"
#include "objects/object_repository.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "ui/still_frame_system.h"
#include "world/save_game.h"
#include "world/scene.h"

namespace {

// The camera mask field holds 127 characters and its terminator.
constexpr size_t kCameraMaskMax = 127;

std::function<void(const std::string&)>& stateTrace() {
  static std::function<void(const std::string&)> trace;
  return trace;
}

void trace(const char* step) {
  if (stateTrace()) stateTrace()(step);
}

// The interface modules' section, through the 2D interface system; without
// one the section is empty and there is nothing to restore.
int32_t saveInterfaceModules(DataStream& stream) {
  StillFrameSystem* system = stillFrameSystem();
  return system ? system->saveModules(stream) : 0;
}
int32_t loadInterfaceModules(DataStream& stream) {
  StillFrameSystem* system = stillFrameSystem();
  return system ? system->loadModules(stream) : 0;
}
void restoreInterfaceModules(int32_t pass) {
  if (StillFrameSystem* system = stillFrameSystem()) system->restoreModules(pass);
}

// Every model's data back on the device, reporting the loading progress.
bool allocateModelDataWithProgress() {
  return !g_renderCore || g_renderCore->modelData().allocateAll(true);
}

}  // namespace

void SavedGameBody::setStateTrace(std::function<void(const std::string&)> trace) {
  stateTrace() = std::move(trace);
}

int32_t SavedGameBody::saveState(DataStream& stream) {
  FieldWriter w(stream);
  trace("write flags");
  w.u32(m_flags);
  trace("write camera mask");
  const std::string& mask = m_cameras.cameraMask;
  w.text16(mask.size() > kCameraMaskMax ? mask.substr(0, kCameraMaskMax) : mask);
  if (!w) return w.result();
  const struct {
    const char* name;
    std::function<int32_t()> write;
  } sections[] = {
      {"write game core", [&] { return g_saveGame->writeState(stream); }},
      {"write quest runtime", [&] { return g_questLogic->write(stream); }},
      {"write script engine", [&] { return g_scriptEngine->saveState(stream); }},
      {"write input", [&] { return g_input->write(stream); }},
      {"write clocks", [&] { return g_gameTime->write(stream); }},
      {"write script variables", [&] { return g_scriptVariables->save(stream); }},
      {"write game objects", [&] { return g_objects->save(stream); }},
      {"write interface modules", [&] { return saveInterfaceModules(stream); }},
  };
  for (const auto& section : sections) {
    trace(section.name);
    w.add(section.write());
    if (!w) return w.result();
  }
  return w.result();
}

int32_t SavedGameBody::loadState(DataStream& stream) {
  trace("release scenes");
  if (!g_saveGame->releaseScenes()) {
    logError("---------Fail to release current scenes data---------");
    g_log->flush(true);
    return -1;
  }
  trace("reset globals");
  g_scriptVariables->resetGlobals();
  m_cameras.cameraMode = CAMERA_MODE_STILLFRAME;

  FieldReader r(stream);
  trace("read flags");
  uint32_t savedFlags = 0;
  r.field("flags").u32(savedFlags);
  if (!r) {
    logError("Can't load saved game section [application]: %s", readFault(r).c_str());
    return r.result();
  }
  m_flags = savedFlags;
  trace("read camera mask");
  m_cameras.cameraMask.clear();
  std::string mask;
  r.field("camera mask").text16(mask, kCameraMaskMax);
  if (!r) {
    // Only a corrupt body holds a longer mask: the writer never makes one.
    if (r.fault() == FieldReader::Fault::TextTooLong) {
      logError("Invalid camera mask length [%u] in saved game", unsigned(r.lastTextLength()));
    } else {
      logError("Can't load saved game section [application]: %s", readFault(r).c_str());
    }
    return r.result();
  }
  m_cameras.cameraMask = mask;

  const struct {
    const char* name;
    std::function<int32_t()> read;
  } sections[] = {
      {"read game core", [&] { return g_saveGame->readState(stream); }},
      {"read quest runtime", [&] { return g_questLogic->read(stream); }},
      {"read script engine", [&] { return g_scriptEngine->loadState(stream); }},
      {"read input", [&] { return g_input->read(stream); }},
      {"read clocks", [&] { return g_gameTime->read(stream); }},
      {"read script variables", [&] { return g_scriptVariables->restore(stream); }},
  };
  for (const auto& section : sections) {
    trace(section.name);
    r.add(section.read());
    if (!r) return r.result();
  }
  trace("start progress");
  g_saveGame->startProgress();
  // From here on a failed load ends the progress it started, so that the
  // script queue is open again.
  auto failed = [](int32_t result) {
    if (g_saveGame->progressActive()) g_saveGame->finishProgress();
    return result;
  };
  trace("restore modules 1");
  restoreInterfaceModules(1);
  trace("read game objects");
  r.add(g_objects->load(stream));
  if (!r) return failed(r.result());
  trace("read interface modules");
  r.add(loadInterfaceModules(stream));
  if (!r) return failed(r.result());
  if (g_saveGame->currentScene()) {
    trace("push scene");
    if (!g_saveGame->pushCurrentScene()) {
      logError("Fail to push loaded scene");
      g_log->flush(true);
      return failed(-1);
    }
    if (!allocateModelDataWithProgress()) {
      logError("Fail to re-allocate model textures");
      return failed(-1);
    }
  }
  trace("restore modules 0");
  restoreInterfaceModules(0);
  trace("reset input and restore");
  if (!g_saveGame->resetInputAndRestore()) {
    logError("---------Fail to initialize new scenes data---------");
    return failed(-1);
  }
  return r.result();
}

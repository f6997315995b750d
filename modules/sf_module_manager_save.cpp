// The module manager's section of a saved game: the open modules' handles,
// the scene name, the flags, the queued signals and the shared variables.
#include <algorithm>

#include "core/field_io.h"
#include "core/log.h"
#include "core/record_refusal.h"
#include "core/text_fields.h"
#include "modules/sf_module_script_manager.h"
#include "objects/game_object_type.h"
#include "objects/object_repository.h"

namespace {

constexpr size_t kSmsNameMax = 127;
constexpr size_t kSmsTextMax = 0xFFFF;
// A signal: three empty texts.
constexpr int32_t kSmsSignalMinBytes = 3 * 2;

}  // namespace

int32_t SFModuleScriptManager::save(DataStream& stream) {
  FieldWriter w(stream);
  std::vector<uint32_t> handles;
  for (const SFModule* module : m_modules) {
    if (module && !module->isInstance() && !module->handle().isNull()) {
      handles.push_back(module->handle().value());
    }
  }
  w.u32(uint32_t(handles.size()));
  for (uint32_t handle : handles) w.u32(handle);
  writeCutText(w, 2, m_scene, kSmsNameMax);
  w.u32(m_flags);
  w.u32(uint32_t(m_signals.size() - m_signalHead));
  for (size_t i = m_signalHead; i < m_signals.size() && w; ++i) {
    const SFModuleSignal& s = m_signals[i];
    writeCutText(w, 2, s.module, kSmsNameMax);
    writeCutText(w, 2, s.signal, kSmsNameMax);
    writeCutText(w, 2, s.argument, kSmsTextMax);
  }
  if (w) w.add(m_variables.write(stream));
  return w.result();
}

int32_t SFModuleScriptManager::load(DataStream& stream) {
  m_signals.clear();
  m_signalHead = 0;
  m_variables.clear();
  // One line names the field of a refused section (or the variables' own).
  RecordRefusal refusal;
  const char* field = "module handles";
  FieldReader r(stream);
  uint32_t count = 0;
  r.count(count, 4);
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < count && r; ++i) {
    uint32_t value = 0;
    if (r.u32(value)) handles.push_back(value);
  }
  std::string scene;
  uint32_t savedFlags = 0;
  if (r) field = "scene name and flags";
  readCutText(r, 2, scene, kSmsNameMax);
  r.u32(savedFlags);
  uint32_t signals = 0;
  if (r) field = "signals";
  r.count(signals, kSmsSignalMinBytes);
  std::vector<SFModuleSignal> queued;
  for (uint32_t i = 0; i < signals && r; ++i) {
    SFModuleSignal s;
    readCutText(r, 2, s.module, kSmsNameMax);
    readCutText(r, 2, s.signal, kSmsNameMax);
    readCutText(r, 2, s.argument, kSmsTextMax);
    if (r) queued.push_back(std::move(s));
  }
  if (r) {
    field = "variables";
    r.add(m_variables.read(stream));
  }
  if (!r) {
    m_variables.clear();
    return refusal.refuse(r.result(), "Can't load sfmodules: save data is broken in its %s", field);
  }
  m_scene = scene;
  m_flags = savedFlags;
  m_signals.swap(queued);

  std::vector<SFModule*> loaded;
  for (uint32_t value : handles) {
    GameObject* object = g_objects ? g_objects->liveObject(ObjectHandle(value).index()) : nullptr;
    SFModule* module = object && object->objectType() == GameObjectType_SFMODULE
                           ? dynamic_cast<SFModule*>(object)
                           : nullptr;
    const char* why = nullptr;
    if (!object) {
      why = "no object";
    } else if (!module) {
      why = "not a module";
    } else if (std::find(loaded.begin(), loaded.end(), module) != loaded.end()) {
      why = "listed twice";
    } else if (indexOf(module) >= 0 || module->isInstance()) {
      why = "already open";
    } else if (SFModule* open = find(module->codeName().c_str())) {
      // Ending the old game closed every module but the instance ones, so
      // a module of this name that is open now and did not come from this
      // section was opened while the game objects came back (a particle
      // effect opens its frames' module as its header loads). The saved
      // module replaces it: its state and its handle are what the saved
      // game holds.
      if (open->isInstance() || std::find(loaded.begin(), loaded.end(), open) != loaded.end()) {
        why = "already open";
      } else {
        deleteModule(open);
      }
    }
    if (why) {
      logError("Saved sfmodule handle %u dropped: %s", value, why);
      continue;
    }
    loaded.push_back(module);
    m_modules.push_back(module);
    ++m_changes;
  }
  for (SFModule* module : loaded) module->script().dropBadHandles();
  return r.result();
}

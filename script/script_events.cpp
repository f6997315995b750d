#include "script/script_events.h"

#include <cstring>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/record_refusal.h"
#include "platform/text.h"
#include "script/script_engine.h"
#include "script/script_errors.h"

extern "C" {
#include <lua.h>
}

namespace {

const char* const kEventNames[S_EVENT_COUNT] = {
    "onMouseOver",      "onMouseOut",          "onMouseDown",         "onMouseDblDown",
    "onMouseUp",        "onMouse1Down",        "onMouse1DblDown",     "onMouse1Up",
    "onAction",         "onActionOver",        "onActionOut",         "onActionLayerOver",
    "onActionLayerOut", "onPickerOver",        "onPickerOut",         "onPlay",
    "onStop",           "onRelease",           "onScrollXShow",       "onScrollXHide",
    "onScrollYShow",    "onScrollYHide",       "onScrollXLimitEnter", "onScrollXLimitLeave",
    "onScrollYLimitEnter", "onScrollYLimitLeave"};

bool validEvent(int event) { return event >= 0 && event < S_EVENT_COUNT; }

std::string boundedName(const std::string& name) {
  return name.size() > ScriptEventTable::kNameMax ? name.substr(0, ScriptEventTable::kNameMax)
                                                   : name;
}

}  // namespace

const char* scriptEventName(int event) { return validEvent(event) ? kEventNames[event] : nullptr; }

int scriptEventCode(const char* name) {
  if (!name) return -1;
  std::string key = name;
  if (key.size() > 127) key.resize(127);
  key = platform::lowerAnsi(key);
  for (int i = 0; i < S_EVENT_COUNT; ++i) {
    if (platform::lowerAnsi(kEventNames[i]) == key) return i;
  }
  return -1;
}

bool checkScriptEventIndex(int event, const EventOwner& owner) {
  if (validEvent(event)) return true;
  return reportScriptError("Invalid script event [%i] for %s::[%s]: valid range is 0..%i", event,
                           owner.type, owner.name, S_EVENT_COUNT - 1);
}

bool ScriptEventTable::set(int event, const char* handler, const EventOwner& owner) {
  if (!checkScriptEventIndex(event, owner)) return false;
  if (!handler) {
    return logScriptError("Can't set event %s::[%s].%s to [%s]", owner.type, owner.name,
                          kEventNames[event], "(null)");
  }
  m_slots[event] = handler;
  return true;
}

std::string ScriptEventTable::get(int event) const {
  return validEvent(event) ? boundedName(m_slots[event]) : std::string();
}

bool ScriptEventTable::isEmpty(int event) const {
  return !validEvent(event) || m_slots[event].empty();
}

void ScriptEventTable::clear() {
  for (std::string& slot : m_slots) slot.clear();
}

int32_t ScriptEventTable::write(DataStream& stream) const {
  FieldWriter w(stream);
  for (const std::string& slot : m_slots) w.text16(slot);
  return w.result();
}

int32_t readStoredName16(DataStream& stream, std::string& out, size_t maxLength, const char* what,
                         const char* section) {
  // A reader of its own, so that the last text length is this name's.
  FieldReader r(stream);
  std::string text;
  r.field(what).text16(text, maxLength);
  if (r.fault() == FieldReader::Fault::TextTooLong) {
    logError("Invalid %s length [%u] in saved data", what, unsigned(r.lastTextLength()));
  } else if (!r && section) {
    logError("Can't load saved game section [%s]: %s", section, readFault(r).c_str());
  }
  if (r) out = text.c_str();  // a stored name ends at its first zero byte
  return r.result();
}

int32_t ScriptEventTable::read(DataStream& stream, const char* section) {
  clear();
  FieldReader r(stream);
  for (int i = 0; i < kSlots; ++i) {
    const std::string field = "handler name of event " + std::to_string(i);
    r.add(readStoredName16(stream, m_slots[i], 65535, field.c_str(), section));
    if (!r) break;
  }
  return r.result();
}

bool ScriptEventTable::operator==(const ScriptEventTable& other) const {
  for (int i = 0; i < kSlots; ++i) {
    if (m_slots[i] != other.m_slots[i]) return false;
  }
  return true;
}

bool fireScriptEvent(const ScriptEventTable& table, int event, const char* argument, void* object,
                     PushScriptObject push, const EventOwner& owner) {
  if (!validEvent(event)) {
    return logError("Invalid script event [%i] for %s::[%s]", event, owner.type, owner.name);
  }
  if (table.isEmpty(event)) return true;
  const std::string handler = table.get(event);
  if (!object) {
    return logError("Try to call NULL ptr event %s(%s NULL)", handler.c_str(), owner.type);
  }
  if (!g_scriptEngine || g_scriptEngine->disabled()) return true;
  ScriptContext& context = g_scriptEngine->context();
  if (!context.functionExists(handler.c_str())) return false;
  lua_State* state = context.state();
  const int top = lua_gettop(state);
  bool failed = false;
  try {
    context.clearError();
    lua_getglobal(state, handler.c_str());
    push(state, object);
    if (argument) lua_pushstring(state, argument);
    else lua_pushnil(state);
    if (context.protectedCall(2, 0, true) != 0) {
      context.takeError();
      failed = true;
    }
  } catch (...) {
    failed = true;
  }
  lua_settop(state, top);
  if (!failed) return true;
  return logScriptError("Exception %s(%s* [%s]): Unknown", handler.c_str(), owner.type,
                        owner.name);
}

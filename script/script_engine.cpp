#include "script/script_engine.h"

#include <utility>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/record_refusal.h"
#include "script/script_sources.h"
#include "script/script_world.h"

ScriptEngine* g_scriptEngine = nullptr;

namespace {

// The triggers' handler names are read into 2048-byte buffers.
constexpr uint32_t kHandlerNameMax = 2047;

int32_t readName32(DataStream& stream, std::string& name, const char* field) {
  // A reader of its own, so that the last text length is this name's.
  FieldReader r(stream);
  std::string text;
  r.field(field).text32(text, kHandlerNameMax);
  if (r.fault() == FieldReader::Fault::TextTooLong) {
    logError("Invalid trigger handler name length [%u] in saved data", r.lastTextLength());
  } else if (!r) {
    logError("Can't load saved game section [script engine]: %s", readFault(r).c_str());
  }
  if (r) name = text.c_str();  // stored up to its first zero byte
  return r.result();
}

}  // namespace

ScriptEngine::ScriptEngine() : m_context(std::make_unique<ScriptContext>()) {}

ScriptEngine::~ScriptEngine() = default;

bool ScriptEngine::open() {
  return m_context->open(m_bindings, m_reader ? *m_reader : fileDatabaseScriptReader());
}

void ScriptEngine::close() { m_context->close(); }

bool ScriptEngine::hasScripts() const {
  return m_context->state() && m_context->sources().connected() &&
         m_context->sources().count() > 0;
}

bool ScriptEngine::runFunction(const char* name, const char* argument) {
  return m_context->runFunction(name, argument);
}

bool ScriptEngine::callFunction(const char* name, intptr_t value) {
  if (!name || !*name) return true;
  if (value == 0) return m_context->runFunction(name, nullptr);
  return m_context->callEvent(name, value);
}

bool ScriptEngine::postCallText(const char* name) {
  if (name && *name) {
    ScriptCall call;
    call.initNoArgs(name, 0.0f);
    m_context->queueCall(std::move(call));
  }
  return true;
}

void ScriptEngine::advanceTime(const TimeFrame& frame) { m_context->advance(frame.real().delta); }

int32_t ScriptEngine::saveState(DataStream& stream) const {
  FieldWriter w(stream);
  w.text32(m_bindings.triggers().onEnter).text32(m_bindings.triggers().onLeave);
  if (!w) return w.result();
  w.add(m_bindings.world().events().write(stream));
  return w.result();
}

int32_t ScriptEngine::loadState(DataStream& stream) {
  FieldReader r(stream);
  TriggersScriptObject& triggers = m_bindings.triggers();
  r.add(readName32(stream, triggers.onEnter, "triggers onEnter"));
  if (!r) return r.result();
  r.add(readName32(stream, triggers.onLeave, "triggers onLeave"));
  if (!r) return r.result();
  r.add(m_bindings.world().events().read(stream, "world events"));
  return r.result();
}

bool ScriptEngine::raiseActionOver() { return m_bindings.world().fireEvent(ON_ACTION_OVER); }
bool ScriptEngine::raiseActionOut() { return m_bindings.world().fireEvent(ON_ACTION_OUT); }
bool ScriptEngine::raiseActionLayerOver() {
  return m_bindings.world().fireEvent(ON_ACTION_LAYER_OVER);
}
bool ScriptEngine::raiseActionLayerOut() {
  return m_bindings.world().fireEvent(ON_ACTION_LAYER_OUT);
}

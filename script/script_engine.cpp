#include "script/script_engine.h"

#include "core/data_stream.h"
#include "core/game_time.h"
#include "core/log.h"
#include "script/script_sources.h"
#include "script/script_world.h"

ScriptEngine* g_scriptEngine = nullptr;

namespace {

// The triggers' handler names are read into 2048-byte buffers.
constexpr uint32_t kHandlerNameMax = 2047;

int32_t writeName32(DataStream& stream, const std::string& name) {
  int32_t total = 0;
  if (!addCount(total, stream.writeValue(uint32_t(name.size())))) return total;
  addCount(total, stream.writeExact(name.data(), int32_t(name.size())));
  return total;
}

int32_t readName32(DataStream& stream, std::string& name) {
  uint32_t length = 0;
  int32_t total = 0;
  if (!addCount(total, stream.readValue(length))) return total;
  if (length > kHandlerNameMax) {
    logError("Invalid trigger handler name length [%u] in saved data", length);
    return -1;
  }
  std::string text(length, '\0');
  if (!addCount(total, stream.readExact(&text[0], int32_t(length)))) return total;
  name = text.c_str();  // stored up to its first zero byte
  return total;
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
    m_context->queueCall(call);
  }
  return true;
}

void ScriptEngine::advanceTime(const TimeFrame& frame) { m_context->advance(frame.real().delta); }

int32_t ScriptEngine::saveState(DataStream& stream) const {
  int32_t total = 0;
  if (!addCount(total, writeName32(stream, m_bindings.triggers().onEnter))) return total;
  if (!addCount(total, writeName32(stream, m_bindings.triggers().onLeave))) return total;
  addCount(total, m_bindings.world().events().write(stream));
  return total;
}

int32_t ScriptEngine::loadState(DataStream& stream) {
  int32_t total = 0;
  TriggersScriptObject& triggers = m_bindings.triggers();
  if (!addCount(total, readName32(stream, triggers.onEnter))) return total;
  if (!addCount(total, readName32(stream, triggers.onLeave))) return total;
  addCount(total, m_bindings.world().events().read(stream));
  return total;
}

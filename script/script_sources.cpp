#include "script/script_sources.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "files/file_database.h"
#include "script/script_memory.h"

extern "C" {
#include <lua.h>
}

namespace {

// Hands out a buffer in one piece: the whole buffer, then end of input.
struct ChunkBuffer {
  const char* bytes;
  size_t size;
  uint32_t* readFlag;
};

const char* readChunk(lua_State*, void* data, size_t* size) {
  auto* chunk = static_cast<ChunkBuffer*>(data);
  *size = 0;
  if (!chunk) {
    logError("Can't load lua file: source not defined");
    return nullptr;
  }
  if (*chunk->readFlag) return nullptr;
  *chunk->readFlag = 1;
  *size = chunk->size;
  return chunk->bytes;
}

const char* statusText(int status) {
  switch (status) {
    case LUA_ERRRUN:
      return "a runtime error.";
    case LUA_ERRMEM:
      return "memory allocation error. For such errors, Lua does not call the error handler "
             "function.";
    case LUA_ERRERR:
      return "error while running the error handler function. ";
    default:
      return "Unknown error";
  }
}

// Compiles a chunk onto the stack; false (with the error popped) on failure.
bool compileChunk(lua_State* state, const void* bytes, size_t size, uint32_t& readFlag) {
  readFlag = 0;
  ChunkBuffer chunk{static_cast<const char*>(bytes), size, &readFlag};
  ScriptMemory::LoadBound bound(state, size);
  if (lua_load(state, readChunk, &chunk, nullptr) != 0) {
    lua_pop(state, 1);
    return false;
  }
  return true;
}

// Runs the compiled chunk on the top of the stack.
bool runChunk(lua_State* state, const char* name) {
  int status = lua_pcall(state, 0, 0, 0);
  if (status == 0) return true;
  const char* message = lua_tostring(state, -1);
  std::string text = message ? message : "";
  lua_pop(state, 1);
  return logError("[%s]: %s: %s", name, statusText(status), text.c_str());
}

}  // namespace

bool loadScriptChunk(lua_State* state, const char* name, const void* bytes, size_t size) {
  uint32_t readFlag = 0;
  if (!compileChunk(state, bytes, size, readFlag)) {
    return logError("Fail to load Lua binary file :[%s]", name);
  }
  return runChunk(state, name);
}

ScriptSource::ScriptSource(const char* name) : m_name(name ? name : "") {
  if (m_name.size() > kNameMax) m_name.resize(kNameMax);
}

bool ScriptSource::load(lua_State* state, ScriptResourceReader& reader) {
  stream.releaseBuffer();
  if (!reader.read(m_name.c_str(), stream)) {
    stream.releaseBuffer();
    return logError("Can't load Lua resource binary code [%s]", m_name.c_str());
  }
  bool compiled = compileChunk(state, stream.buffer(), size_t(stream.size()), readFlag);
  stream.releaseBuffer();
  if (!compiled) return logError("Fail to load Lua binary file :[%s]", m_name.c_str());
  return runChunk(state, m_name.c_str());
}

ScriptSources::ScriptSources() = default;
ScriptSources::~ScriptSources() = default;

void ScriptSources::collect(ScriptResourceReader& reader) {
  const int n = reader.count();
  for (int i = 0; i < n; ++i) {
    const char* name = reader.nameAt(i);
    if (!name) continue;
    auto source = std::make_unique<ScriptSource>(name);
    auto place = std::lower_bound(
        m_sources.begin(), m_sources.end(), source->name(),
        [](const std::unique_ptr<ScriptSource>& s, const std::string& key) {
          return std::strcmp(s->name().c_str(), key.c_str()) < 0;
        });
    if (place != m_sources.end() && (*place)->name() == source->name()) continue;
    m_sources.insert(place, std::move(source));
  }
}

bool ScriptSources::loadAll(lua_State* state, ScriptResourceReader& reader, bool refresh) {
  if (connected() && !refresh) {
    return logError(
        "Lua sources already connected. Use refresh to re-load Lua source run-time");
  }
  m_state = state;
  bool ok = true;
  for (auto& source : m_sources) {
    if (!source->load(state, reader)) {
      logError("Can't load script resource [%s]", source->name().c_str());
      ok = false;
    }
  }
  return ok;
}

void ScriptSources::clear() {
  m_sources.clear();
  m_state = nullptr;
}

namespace {

// Sources are every ".lua" resource of any group; their bytes come from the
// group "bin" only.
class FileDatabaseScriptReader : public ScriptResourceReader {
 public:
  int count() override { return g_fileDatabase ? g_fileDatabase->countFiles(".lua", "") : 0; }
  const char* nameAt(int index) override {
    if (!g_fileDatabase) return nullptr;
    return g_fileDatabase->fileName(g_fileDatabase->fileIdAt(".lua", index, ""));
  }
  bool read(const char* name, MemoryStream& target) override {
    if (!g_fileDatabase) return false;
    return g_fileDatabase->readResource(target, g_fileDatabase->findFile(".lua", name, "bin"));
  }
};

}  // namespace

ScriptResourceReader& fileDatabaseScriptReader() {
  static FileDatabaseScriptReader reader;
  return reader;
}

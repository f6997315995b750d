// The script sources: every ".lua" resource, collected once by name, loaded
// and run in byte-wise name order when the script context opens. A chunk is
// Lua 5.1 bytecode of this platform or source text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"

struct lua_State;

// Where the sources come from: the ".lua" resources of every group, and the
// bytes of one by name from the group "bin". The engine reads the file
// database; tests and tools hand in their own.
class ScriptResourceReader {
 public:
  virtual ~ScriptResourceReader() = default;
  virtual int count() = 0;
  // The name of the n-th resource (no extension); null when there is none.
  virtual const char* nameAt(int index) = 0;
  // Reads the whole resource into `target`; false when it cannot be read.
  virtual bool read(const char* name, MemoryStream& target) = 0;
};

// The file database's ".lua" resources.
ScriptResourceReader& fileDatabaseScriptReader();

class ScriptSource {
 public:
  static constexpr size_t kNameMax = 127;

  explicit ScriptSource(const char* name);
  const std::string& name() const { return m_name; }

  // Reads the resource, loads its chunk and runs it; false (logged) on failure.
  bool load(lua_State* state, ScriptResourceReader& reader);

  // Set by the chunk reader once it has handed out the bytes.
  uint32_t readFlag = 0;
  MemoryStream stream;  // the bytes, held only while the chunk loads

 private:
  std::string m_name;
};

class ScriptSources {
 public:
  ScriptSources();
  ~ScriptSources();

  // Adds every name the reader lists that is not yet present, in sorted place.
  void collect(ScriptResourceReader& reader);
  // Loads every source in order; false when any failed (the others still
  // load) or when the sources are connected already and `refresh` is clear.
  bool loadAll(lua_State* state, ScriptResourceReader& reader, bool refresh);
  void clear();

  bool connected() const { return m_state != nullptr; }
  size_t count() const { return m_sources.size(); }
  const std::string& nameAt(size_t index) const { return m_sources[index]->name(); }

 private:
  lua_State* m_state = nullptr;
  std::vector<std::unique_ptr<ScriptSource>> m_sources;
};

// Loads one chunk (bytecode or source text) from memory and runs it, with
// the engine's messages; `name` names it in them.
bool loadScriptChunk(lua_State* state, const char* name, const void* bytes, size_t size);

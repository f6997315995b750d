#include "script/script_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"

extern "C" {
#include <lua.h>
}

namespace {

// A loaded chunk's largest vector holds one 16-byte value for every byte
// that describes it, and a compiled source chunk grows its vectors by
// doubling; the state's own string table can double too, which the
// current holding covers.
constexpr size_t kBytesPerChunkByte = 64;
constexpr size_t kLoadMargin = size_t(1) << 20;

// An error outside any protected call ends the program; it says why first,
// on the error output as the library's own state does, and in the log.
int panic(lua_State* state) {
  const char* message = lua_tostring(state, -1);
  if (!message) message = "";
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
  std::fflush(stderr);
  logError("PANIC: unprotected error in call to Lua API (%s)", message);
  return 0;
}

}  // namespace

void* ScriptMemory::allocate(void* memory, void* block, size_t oldSize, size_t newSize) {
  auto* self = static_cast<ScriptMemory*>(memory);
  const size_t held = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    self->m_inUse -= held;
    return nullptr;
  }
  if (self->m_loadLimit && newSize > held && newSize > self->m_loadLimit) {
    logError("Script chunk asks for a block of %zu bytes while it loads: refused", newSize);
    return nullptr;
  }
  void* grown = std::realloc(block, newSize);
  if (grown) self->m_inUse = self->m_inUse - held + newSize;
  return grown;
}

lua_State* ScriptMemory::newState() {
  m_inUse = 0;
  m_loadLimit = 0;
  lua_State* state = lua_newstate(&ScriptMemory::allocate, this);
  if (state) lua_atpanic(state, &panic);
  return state;
}

ScriptMemory::LoadBound::LoadBound(lua_State* state, size_t chunkBytes) {
  void* memory = nullptr;
  if (!state || lua_getallocf(state, &memory) != &ScriptMemory::allocate || !memory) return;
  m_memory = static_cast<ScriptMemory*>(memory);
  m_previous = m_memory->m_loadLimit;
  // Each term stays below a quarter of the range, so the sum cannot wrap.
  constexpr size_t kQuarter = SIZE_MAX / 4;
  const size_t chunkRoom =
      chunkBytes < kQuarter / kBytesPerChunkByte ? chunkBytes * kBytesPerChunkByte : kQuarter;
  const size_t held = m_memory->m_inUse < kQuarter ? m_memory->m_inUse : kQuarter;
  m_memory->m_loadLimit = chunkRoom + held + kLoadMargin;
}

ScriptMemory::LoadBound::~LoadBound() {
  if (m_memory) m_memory->m_loadLimit = m_previous;
}

// The script state's memory: the C library's allocator, counting what the
// state holds, and while a chunk is being loaded refusing any single block
// larger than that chunk could ever fill. A damaged precompiled chunk names
// its own vector and string sizes, and the loader asks for those before it
// finds that the chunk is too short for them.
#pragma once

#include <cstddef>

struct lua_State;

class ScriptMemory {
 public:
  ScriptMemory() = default;
  ScriptMemory(const ScriptMemory&) = delete;
  ScriptMemory& operator=(const ScriptMemory&) = delete;

  // A state whose memory comes from here; null when it cannot be made. The
  // memory must outlive the state.
  lua_State* newState();
  // What the state holds now.
  size_t inUse() const { return m_inUse; }

  // For as long as it lives, a load of `chunkBytes` bytes into `state` may
  // not ask for a single block beyond what the chunk could fill, the state's
  // current holding and a margin. Does nothing for a state whose memory is
  // not a ScriptMemory.
  class LoadBound {
   public:
    LoadBound(lua_State* state, size_t chunkBytes);
    ~LoadBound();
    LoadBound(const LoadBound&) = delete;
    LoadBound& operator=(const LoadBound&) = delete;

   private:
    ScriptMemory* m_memory = nullptr;
    size_t m_previous = 0;
  };

 private:
  static void* allocate(void* memory, void* block, size_t oldSize, size_t newSize);

  size_t m_inUse = 0;
  size_t m_loadLimit = 0;  // 0: no load under way
};

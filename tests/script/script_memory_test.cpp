// The script state's memory: a damaged precompiled chunk that names sizes it
// cannot fill is refused before anything that large is asked of the C
// library, while sound chunks, however many strings the state holds, load
// as before and a running script allocates freely.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "script/script_memory.h"
#include "script/script_sources.h"
#include "tests/support/test_support.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

struct ScriptState {
  ScriptState() : state(memory.newState()) {
    luaL_openlibs(state);
  }
  ~ScriptState() {
    if (state) lua_close(state);
  }
  ScriptMemory memory;
  lua_State* state;
};

int appendDump(lua_State*, const void* bytes, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return 0;
}

// "return 1" compiled under the chunk name "=t": the 12-byte header, then
// the main function's source name as a size_t length (3, with its zero) and
// its bytes, two ints of line numbers, four bytes of counts and sizes, and
// the int count of its instructions.
std::string compiledChunk(lua_State* state) {
  const char source[] = "return 1";
  std::string dump;
  if (luaL_loadbuffer(state, source, sizeof(source) - 1, "=t") != 0) return dump;
  lua_dump(state, appendDump, &dump);
  lua_pop(state, 1);
  return dump;
}
constexpr size_t kSourceLengthAt = 12;
constexpr size_t kCodeCountAt = 12 + 8 + 3 + 4 + 4 + 4;

}  // namespace

TEST(ScriptMemory, ADamagedCompiledChunkIsRefusedBeforeItsSizesAreAskedFor) {
  struct Case {
    const char* what;
    size_t at;
    uint64_t value;
    size_t width;
  };
  const Case cases[] = {
      {"a source name of nearly 2^48 bytes", kSourceLengthAt, 0xFFFF0000000Cull, 8},
      {"a source name of 2^40 bytes", kSourceLengthAt, 1ull << 40, 8},
      {"2^31 - 1 instructions", kCodeCountAt, 0x7FFFFFFF, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptState s;
    std::string chunk = compiledChunk(s.state);
    ASSERT_GT(chunk.size(), kCodeCountAt + 4);
    // The sound chunk loads and its layout is as the cases expect.
    uint64_t length = 0;
    std::memcpy(&length, &chunk[kSourceLengthAt], 8);
    ASSERT_EQ(3u, length);
    int32_t code = 0;
    std::memcpy(&code, &chunk[kCodeCountAt], 4);
    ASSERT_EQ(3, code);  // LOADK and RETURN, then the closing RETURN
    // The field's low bytes, as a little-endian chunk stores them.
    std::memcpy(&chunk[c.at], &c.value, c.width);
    const int top = lua_gettop(s.state);
    LogCapture log;
    EXPECT_FALSE(loadScriptChunk(s.state, "damaged", chunk.data(), chunk.size()));
    EXPECT_TRUE(log.contains("Script chunk asks for a block of"))
        << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(log.has("Fail to load Lua binary file :[damaged]"));
    EXPECT_EQ(top, lua_gettop(s.state));
    // The state goes on: a sound chunk loads and runs after it.
    const std::string next = "after = 7";
    EXPECT_TRUE(loadScriptChunk(s.state, "after", next.data(), next.size()));
    lua_getglobal(s.state, "after");
    EXPECT_EQ(7, lua_tointeger(s.state, -1));
    lua_pop(s.state, 1);
  }
}

TEST(ScriptMemory, SmallChunksLoadWhileTheStatesStringTableGrowsPastThem) {
  // Some 300,000 strings kept alive, fifty by every small chunk: the
  // state's string table doubles several times, each time during a load.
  ScriptState s;
  const std::string start = "T = {}";
  ASSERT_TRUE(loadScriptChunk(s.state, "start", start.data(), start.size()));
  LogCapture log;
  int next = 0;
  for (int chunk = 0; chunk < 6000; ++chunk) {
    std::string text = "local t = T ";
    for (int i = 0; i < 50; ++i) text += "t[#t+1]='s" + std::to_string(next++) + "' ";
    ASSERT_TRUE(loadScriptChunk(s.state, "strings", text.data(), text.size())) << chunk;
  }
  EXPECT_FALSE(log.contains("Script chunk asks for a block of"));
  lua_getglobal(s.state, "T");
  EXPECT_EQ(size_t(next), lua_objlen(s.state, -1));
  lua_pop(s.state, 1);
  EXPECT_GT(s.memory.inUse(), size_t(next) * 16);
}

TEST(ScriptMemory, ARunningScriptIsNotBoundByTheSizeOfItsChunk) {
  ScriptState s;
  const std::string text = "big = string.rep('x', 32 * 1024 * 1024)";
  LogCapture log;
  ASSERT_TRUE(loadScriptChunk(s.state, "big", text.data(), text.size()));
  lua_getglobal(s.state, "big");
  EXPECT_EQ(size_t(32) << 20, lua_objlen(s.state, -1));
  lua_pop(s.state, 1);
  EXPECT_GT(s.memory.inUse(), size_t(32) << 20);
  EXPECT_FALSE(log.contains("Script chunk asks for a block of"));
}

TEST(ScriptMemory, WhatTheStateHoldsIsGivenBackWhenItCloses) {
  ScriptMemory memory;
  lua_State* state = memory.newState();
  ASSERT_NE(nullptr, state);
  const size_t empty = memory.inUse();
  EXPECT_GT(empty, 0u);
  const std::string text = "t = {} for i = 1, 1000 do t[i] = i .. '' end";
  ASSERT_TRUE(loadScriptChunk(state, "fill", text.data(), text.size()));
  EXPECT_GT(memory.inUse(), empty);
  lua_close(state);
  EXPECT_EQ(0u, memory.inUse());
}

TEST(ScriptMemoryDeathTest, AnErrorOutsideAnyProtectedCallSaysWhyAndEndsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        // Kept where the leak check still reaches them once exit runs.
        static ScriptMemory memory;
        static lua_State* state = memory.newState();
        lua_pushstring(state, "no handler here");
        lua_error(state);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE),
      "PANIC: unprotected error in call to Lua API \\(no handler here\\)");
}

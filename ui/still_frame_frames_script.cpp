// Frame chains built from a script table.
#include "ui/still_frame_frames_script.h"

#include <string>

#include "script/lua_binding.h"
#include "script/script_errors.h"
#include "ui/still_frame_frames.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The number at `key` of the table at `table`, or `fallback`.
float chainNumber(lua_State* state, int table, const char* key, float fallback) {
  lua_getfield(state, table, key);
  // Only a real number counts: a numeric string such as "8" takes the fallback.
  const float value = lua_type(state, -1) == LUA_TNUMBER ? float(lua_tonumber(state, -1)) : fallback;
  lua_pop(state, 1);
  return value;
}

// Gives an empty string unless the value is a string, and keeps zero bytes inside it because the
// length comes from Lua.
std::string chainText(lua_State* state, int table, const char* key) {
  lua_getfield(state, table, key);
  std::string value;
  if (lua_type(state, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    // Copied before the pop, since Lua may collect the string once it is off the stack.
    value.assign(text, length);
  }
  lua_pop(state, 1);
  return value;
}

// The Image values under the numeric keys of the chain's "frames" table.
void chainFrames(lua_State* state, int table, StillFrameFrameChain& chain) {
  lua_getfield(state, table, "frames");
  if (lua_type(state, -1) == LUA_TTABLE) {
    const int frames = lua_gettop(state);
    lua_pushnil(state);
    while (lua_next(state, frames) != 0) {
      // The key's type is tested without converting it, because lua_next needs the key unchanged
      // to find the next pair.
      if (lua_type(state, -2) == LUA_TNUMBER) {
        if (StillFrameScriptDataItem* item = scriptItemAt(state, lua_gettop(state))) {
          chain.frames.push_back(item);
        } else {
          reportScriptError("Can't wrap frames anim slave child");
        }
      }
      // Drops the value and leaves the key for lua_next.
      lua_pop(state, 1);
    }
  }
  lua_pop(state, 1);
}

}  // namespace

void setupFramesAnim(StillFrameScriptDataItem& item, lua_State* state, int tableIndex) {
  StillFrameFrames& frames = item.frames;
  frames.releaseChains();
  if (state && lua_type(state, tableIndex) == LUA_TTABLE) {
    // With 5 values on the stack, index -2 becomes 5 - 2 + 1 = 4.
    const int top = lua_gettop(state);
    // A relative index would move with the values pushed below.
    const int table = tableIndex < 0 ? top + tableIndex + 1 : tableIndex;
    // The nested walks hold up to five values: key and chain table, the frames table, then its key
    // and value.
    lua_checkstack(state, 8);
    lua_pushnil(state);
    while (lua_next(state, table) != 0) {
      if (lua_type(state, -2) == LUA_TNUMBER && lua_type(state, -1) == LUA_TTABLE) {
        const int entry = lua_gettop(state);
        // This reference points into a vector that the next addChain may reallocate, so it is used
        // only within this pass.
        StillFrameFrameChain& chain = frames.addChain();
        chain.fps0 = chainNumber(state, entry, "fps0", 1.0f);
        chain.fps1 = chainNumber(state, entry, "fps1", 1.0f);
        chain.period0 = chainNumber(state, entry, "period0", 0.0f);
        chain.period1 = chainNumber(state, entry, "period1", 0.0f);
        chain.repeat0 = chainNumber(state, entry, "repeat0", 0.0f);
        chain.repeat1 = chainNumber(state, entry, "repeat1", 0.0f);
        chain.setSound(chainText(state, entry, "sound"));
        chain.drawValues();
        chainFrames(state, entry, chain);
        // Comes after the frames are filled in, because it marks the items listed at that moment.
        frames.startChain(chain);
      }
      lua_pop(state, 1);
    }
    lua_settop(state, top);
  }
  // Reached without a table too: the item then has no chains, does not run, and shows itself.
  frames.enable();
}

// The script class "Texture": its class name, the rectangle and scroll
// speeds that scripts read and write, and the animation values they only
// read.
#include "ui/still_frame_texture_script.h"

#include <gtest/gtest.h>

#include <string>

#include "render/dx_texture_handler.h"
#include "script/lua_binding.h"
#include "ui/still_frame_item_image.h"

namespace {

// Stands in as a pending layer; the read-only test needs just its address, and its texture name
// and rate are not checked there.
struct SlotScriptLayer : StillFrameAnimLayer {
  const char* animTextureName() const override { return "flames"; }
  float animFps() const override { return 10.0f; }
};

// A Lua state with the class registered and `slot` as the global "tex".
class StillFrameTextureScriptTest : public ::testing::Test {
 protected:
  StillFrameTextureScriptTest() : state(luaL_newstate()) {
    luabind::open(state);
    registerTextureClass(state);
    // Scripts get a pointer to the fixture's own slot, so an assignment in Lua shows up in the C++
    // field and the other way round.
    luabind::globals(state)["tex"] = &slot;
  }
  ~StillFrameTextureScriptTest() override {
    // The handlers a test stores here are locals of its body and have ended by now, so the array
    // is released before the slot's own destructor runs. The state closes while the slot it points
    // to still exists.
    slot.source.texture.frameHandlers.release();
    lua_close(state);
  }

  // Runs `chunk`; the error text, or empty when it ran.
  std::string run(const std::string& chunk) {
    if (luaL_dostring(state, chunk.c_str()) == 0) return std::string();
    // An error value that is not a string becomes "?", so the failure cannot be mistaken for the
    // empty text of success.
    std::string error = lua_tostring(state, -1) ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return error;
  }
  // lua_tonumber gives 0 for a value it cannot convert, so an unset global reads as 0.
  double number(const char* global) {
    lua_getglobal(state, global);
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
  }

  StillFrameItemImage slot;
  lua_State* state;
};

TEST_F(StillFrameTextureScriptTest, TheClassNameIsTexture) {
  ASSERT_EQ("", run("name = tex:classof()"));
  lua_getglobal(state, "name");
  EXPECT_STREQ("Texture", lua_tostring(state, -1));
  lua_pop(state, 1);
}

TEST_F(StillFrameTextureScriptTest, TheRectangleAndScrollSpeedsAreReadAndWritten) {
  const struct {
    const char* name;
    float StillFrameItemImage::*field;
  } fields[] = {
      {"x", &StillFrameItemImage::x},   {"y", &StillFrameItemImage::y},
      {"dx", &StillFrameItemImage::dx}, {"dy", &StillFrameItemImage::dy},
      {"sx", &StillFrameItemImage::sx}, {"sy", &StillFrameItemImage::sy},
      {"sdx", &StillFrameItemImage::sdx}, {"sdy", &StillFrameItemImage::sdy},
  };
  // The values 0.25, 0.75 and so on up to 3.75, and their doubles, are exact in binary and in the
  // six decimals of std::to_string, so the comparisons can be exact.
  float value = 0.25f;
  for (const auto& f : fields) {
    const std::string name = f.name;
    ASSERT_EQ("", run("tex." + name + " = " + std::to_string(value)));
    EXPECT_EQ(value, slot.*f.field) << name;
    // Doubling the field from C++ makes the read prove that the script sees the current field and
    // not the value it stored itself.
    slot.*f.field = value * 2.0f;
    ASSERT_EQ("", run("read = tex." + name));
    EXPECT_EQ(value * 2.0f, float(number("read"))) << name;
    value += 0.5f;
  }
}

TEST_F(StillFrameTextureScriptTest, TheAnimationIsReadOnly) {
  DXTextureHandler frames[3];
  // Four slots at 8 frames per second give 4 / 8 * 1000 = 500 ms. The three handlers set below
  // would give 375, so the size of the array is what counts.
  ASSERT_TRUE(slot.source.texture.frameHandlers.resize(4));
  for (int i = 0; i < 3; ++i) slot.source.texture.frameHandlers[i] = &frames[i];
  slot.anim.fps = 8.0f;
  slot.anim.pos = 0.625f;
  ASSERT_EQ("", run("duration = tex.anim_duration pos = tex.anim_uniform_pos "
                    "waiting = tex.anim_wait_sync"));
  EXPECT_EQ(500.0, number("duration"));
  EXPECT_EQ(0.625, number("pos"));
  lua_getglobal(state, "waiting");
  // lua_toboolean is also false for nil, so the type is checked first.
  EXPECT_TRUE(lua_isboolean(state, -1));
  EXPECT_FALSE(lua_toboolean(state, -1));
  lua_pop(state, 1);

  SlotScriptLayer layer;
  slot.anim.pendingLayer = &layer;
  // The four slots are still there, so the 0 ms expected below comes from the zero rate, which
  // must not end in a division.
  slot.anim.fps = 0.0f;
  ASSERT_EQ("", run("duration = tex.anim_duration waiting = tex.anim_wait_sync"));
  EXPECT_EQ(0.0, number("duration"));
  lua_getglobal(state, "waiting");
  EXPECT_TRUE(lua_toboolean(state, -1));
  lua_pop(state, 1);

  // Each assignment has to raise a Lua error; the checks after the loop show that the position and
  // the pending layer kept their values.
  for (const char* name : {"anim_duration", "anim_uniform_pos", "anim_wait_sync"}) {
    EXPECT_NE("", run(std::string("tex.") + name + " = 1")) << name;
  }
  EXPECT_EQ(0.625f, slot.anim.pos);
  EXPECT_EQ(&layer, slot.anim.pendingLayer);
}

}  // namespace

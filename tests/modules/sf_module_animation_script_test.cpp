// The animation methods of "SFModule" from Lua: the play table's fields and
// defaults, the end function with its arguments, the length and the
// failures named by id.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "script/lua_binding.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/script/script_host.h"

namespace {

using namespace sf_bytes;

// Module "anim" of class "cls": group "frames" with the layers 0 and walk1
// to walk9 (ten frames with the prefix "walk"), each with a texture.
std::string smaBytes() {
  // The group "frames" hangs under a root that carries the module's own name, so the scripts reach
  // it by the path 'frames' alone.
  Group root;
  root.name = "anim";
  Group frames;
  frames.name = "frames";
  frames.layers.push_back(frameLayer("0", "f0", 0, 0, 0, 0, 0));
  // Frame 0 is the layer "0" without the prefix, so this loop starts at 1; together they make the
  // ten frames 0 to 9.
  for (int i = 1; i <= 9; ++i) {
    frames.layers.push_back(frameLayer("walk" + std::to_string(i), "f", 0, 0, 0, 0, 0));
  }
  frames.index = identity(frames.layers.size());
  root.children = {frames};
  return file("anim", "cls", root);
}

// The constructor sets up Lua first and the module second, and leaves early when a step fails. A
// fatal assertion can't be used in a constructor, so each test begins by asserting opened and
// script before it touches either.
class SFModuleAnimationScriptTest : public SFModuleTest {
 protected:
  SFModuleAnimationScriptTest() {
    g_sfModules = &manager;
    opened = host.open();
    if (!opened) return;
    // The Lua name joins the class "cls" and the function "done" with two underscores. Absent
    // arguments are written as empty text, so a call without b still ends in a bar, as in
    // 'a.walk|walk|x|'.
    EXPECT_EQ(
        "",
        host.run("ended = ''\n"
                 "function cls__done(self, id, tail, a, b)\n"
                 "  ended = ended .. id .. '|' .. tail .. '|' .. (a or '') .. '|' .. (b or '')\n"
                 "  return true\n"
                 "end\n"));
    const std::string bytes = smaBytes();
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    SFModuleDataHeader data;
    // The read returns the number of bytes it used; equality with the size shows that nothing of
    // the module was left over.
    EXPECT_EQ(int32_t(bytes.size()), data.read(stream, "anim"));
    SFModule* module = manager.openWithData("anim", std::move(data));
    EXPECT_NE(nullptr, module);
    if (!module) return;
    script = &module->script();
    script->show(false, true);
    luabind::globals(host.state())["m"] = script;
  }
  // This body runs before the members are destroyed, so the modules go while the Lua host still
  // exists.
  ~SFModuleAnimationScriptTest() override { manager.deleteAll(); }

  // The value passes through tostring, so nil and booleans compare as text. A failed run returns
  // the error text instead of the global, which could still hold the value of an earlier call.
  std::string eval(const std::string& expression) {
    const std::string error = host.run("result = tostring(" + expression + ")");
    return error.empty() ? host.global("result") : "error: " + error;
  }

  ScriptHost host;
  LogCapture log;
  SFModuleScript* script = nullptr;
  bool opened = false;
};

TEST_F(SFModuleAnimationScriptTest, ThePlayTableGivesTheEntryItsFields) {
  ASSERT_TRUE(opened && script);
  EXPECT_EQ("true", eval("m:anim_create('a.walk', 'frames', 'Linear.EaseNone') ~= nil"));
  EXPECT_EQ("false", eval("m:anim_is_play('a.walk')"));
  // Only what the table names; loop -1, fps 5 and no smoothing otherwise.
  EXPECT_EQ("true", eval("m:anim_play({id = 'a.walk', path = 'frames', prefix = 'walk'})"));
  // The same pointer is read again after the later plays, so the test also relies on a play
  // changing the existing entry in place.
  const SFModuleAnimation* entry = script->findAnimation("a.walk");
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(-1, entry->loopStart);
  EXPECT_EQ(5.0f, entry->speed);
  EXPECT_FALSE(entry->smooth);
  EXPECT_EQ("walk", entry->prefix);
  EXPECT_EQ(10, entry->frameCount);
  EXPECT_EQ("", entry->endCall.function);
  EXPECT_EQ("true", eval("m:anim_is_play('a.walk')"));
  // Nine steps lie between ten frames, and 9 / 5 is 1.8 seconds. The format rounds to one decimal
  // so that float error doesn't show in the text.
  EXPECT_EQ("1.8", eval("string.format('%.1f', m:anim_length('a.walk'))"));

  EXPECT_EQ("true", eval("m:anim_play({id = 'a.walk', path = 'frames', prefix = 'walk', "
                         "loop = 2, fps = 10, smooth = true, func = {'done', 'x', 'y'}})"));
  EXPECT_EQ(2, entry->loopStart);
  EXPECT_EQ(10.0f, entry->speed);
  EXPECT_TRUE(entry->smooth);
  EXPECT_EQ("done", entry->endCall.function);
  EXPECT_EQ("x", entry->endCall.argument1);
  EXPECT_EQ("y", entry->endCall.argument2);
  // A plain string is the short form of func. The "x" of the play before must be gone, since a new
  // play replaces the whole end call.
  EXPECT_EQ("true", eval("m:anim_play({id = 'a.walk', path = 'frames', func = 'done'})"));
  EXPECT_EQ("done", entry->endCall.function);
  EXPECT_EQ("", entry->endCall.argument1);
}

TEST_F(SFModuleAnimationScriptTest, TheEndFunctionGetsTheIdAndItsLastPart) {
  ASSERT_TRUE(opened && script);
  ASSERT_EQ("true", eval("m:anim_create('a.walk', 'frames', 'Linear.EaseNone') ~= nil"));
  ASSERT_EQ("true", eval("m:anim_play({id = 'a.walk', path = 'frames', prefix = 'walk', "
                         "fps = 10, func = {'done', 'x'}})"));
  EXPECT_EQ("true", eval("m:anim_stop('a.walk')"));
  // At 10 fps a step of 0.1 s is one frame, so frame 9 is due after about nine steps. The limit of
  // 20 ends the loop even if the end function is not called.
  for (int i = 0; i < 20 && host.global("ended") == ""; ++i) script->stepAnimation("a.walk", 0.1);
  // The second part is the text after the last dot of the id: "walk" from "a.walk".
  EXPECT_EQ("a.walk|walk|x|", host.global("ended"));
  EXPECT_EQ("false", eval("m:anim_is_play('a.walk')"));
  EXPECT_EQ("true", eval("m:anim_visible('a.walk', false)"));
  EXPECT_EQ("true", eval("m:anim_delete('a.walk')"));
  EXPECT_EQ(nullptr, script->findAnimation("a.walk"));
}

TEST_F(SFModuleAnimationScriptTest, IdsWithoutEntryAndUnknownBlendsAreLogged) {
  ASSERT_TRUE(opened && script);
  struct Case {
    const char* expression;
    const char* value;
    const char* line;
  };
  // The refused create comes first and must leave no entry behind, because the cases after it need
  // "x" to be missing.
  const Case cases[] = {
      {"m:anim_create('x', 'frames', 'No.Such')", "nil",
       "Invalid blend function name [No.Such] for [x]"},
      {"m:anim_play({id = 'x', path = 'frames'})", "false",
       "Can't play module [anim] animation [x] : Create before play"},
      {"m:anim_stop('x')", "false", "Can't play module [anim] animation [x] : Create before play"},
      {"m:anim_length('x')", "0", "Can't get module [anim] animation [x] length: Create before"},
      {"m:anim_delete('x', 'fade')", "false",
       "Fail to delete module [anim] animation [x]: NOT FOUND"},
  };
  for (const Case& c : cases) {
    // Play and stop log the same line, so without this the stop case could pass on the line left
    // by the play case.
    log.clear();
    EXPECT_EQ(c.value, eval(c.expression)) << c.expression;
    EXPECT_TRUE(log.has(c.line)) << c.line;
  }
  ASSERT_EQ("true", eval("m:anim_create('y', 'frames', 'Linear.EaseNone') ~= nil"));
  log.clear();
  EXPECT_EQ("nil", eval("m:anim_create('y', 'frames', 'Linear.EaseNone')"));
  EXPECT_TRUE(log.has("Can't create module [anim] animation [y] : Already exist"));
}

}  // namespace

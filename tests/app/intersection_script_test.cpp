// Scripts test interface rectangles through the global "intersect": they
// write its two rectangles field by field or take one from an interface item
// with a margin, and ask whether the rectangles' boxes overlap. Items come
// from a small test function that places a new item of the interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/script_class_registrar.h"
#include "objects/intersection_helper.h"
#include "render/still_frame_services.h"
#include "script/lua_binding.h"
#include "script/script_engine.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"

namespace {

// "TestImage(x, y, width, height, angle)": a new item of the interface with
// that placement.
StillFrameScriptDataItem* makeTestImage(double x, double y, double w, double h, double angle) {
  StillFrameSystem* system = stillFrameSystem();
  StillFrameScriptDataItem* item = system ? system->data().create("$auto") : nullptr;
  if (!item) return nullptr;
  item->setItemRect(float(x), float(y), float(w), float(h));
  item->transform.angle = float(angle);
  return item;
}

void registerTestImage(lua_State* state, ScriptBindings&) {
  luabind::module(state)[luabind::def("TestImage", &makeTestImage)];
}

class IntersectionScriptRun : public ::testing::Test {
 protected:
  IntersectionScriptRun() {
    std::vector<ScriptClassRegistration> steps = scriptClassRegistrations();
    steps.push_back({26, "TestImage", &registerTestImage});
    app.scriptEngine->bindings().setRegistrations(std::move(steps));
  }

  // Runs `body` in game_start, with `item(x, y, w, h, angle)` at hand and
  // `show(r)` to log a rectangle's fields.
  int run(const std::string& body) {
    const std::string source =
        "function item(x, y, w, h, angle)\n"
        "  return TestImage(x, y, w, h, angle)\n"
        "end\n"
        "function show(r)\n"
        "  return r.x .. ' ' .. r.y .. ' ' .. r.width .. ' ' .. r.height .. ' ' .. r.angle\n"
        "end\n"
        "function game_start()\n" +
        body + "end\n";
    return runStartScript(app, scripts, source, 2, 0.02);
  }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

const char kNoItem[] = "Can't setup intersection helper: object pointer nul or invalid";

const ScriptCase kIntersectionCases[] = {
    {"classof",
     "  msg(intersect:classof(), ' ', intersect.box1:classof(), ' ', intersect.box2:classof())\n",
     {{"msg(): IntersectionHelper IntersectionHelperData2D IntersectionHelperData2D", 1}}},
    {"starts_zeroed",
     "  msg('zero ', show(intersect.box1), ' ', show(intersect.box2))\n",
     {{"msg(): zero 0 0 0 0 0 0 0 0 0 0", 1}}},
    // The boxes take the full sizes as half sizes: centres 25 apart miss,
    // 10 apart overlap although the rectangles do not touch.
    {"two_rectangles",
     "  local a, b = intersect.box1, intersect.box2\n"
     "  a.x, a.y, a.width, a.height = 0, 0, 10, 10\n"
     "  b.x, b.y, b.width, b.height = 25, 0, 10, 10\n"
     "  msg('apart ', tostring(intersect:testBox2Box()))\n"
     "  b.x = 15\n"
     "  msg('near ', tostring(intersect:testBox2Box()))\n"
     "  b.x, b.angle = 23, 45\n"
     "  msg('turned ', tostring(intersect:testBox2Box()))\n",
     {{"msg(): apart false", 1}, {"msg(): near true", 1}, {"msg(): turned true", 1}}},
    // The rectangles are the helper's own: writes through one reference are
    // seen through another.
    {"by_reference",
     "  local a = intersect.box1\n"
     "  a.width = 12.5\n"
     "  intersect.box2.angle = -30\n"
     "  msg('fields ', intersect.box1.width, ' ', intersect.box2.angle)\n",
     {{"msg(): fields 12.5 -30", 1}}},
    {"read_only_rectangles",
     "  local ok = pcall(function() intersect.box1 = intersect.box2 end)\n"
     "  msg('assigned ', tostring(ok))\n",
     {{"msg(): assigned false", 1}}},
    {"setup_from_item",
     "  local done = intersect.box1:setup(item(100, 50, 20, 10, 30), 5, 2)\n"
     "  msg('setup ', tostring(done), ' ', show(intersect.box1))\n",
     {{"msg(): setup true 95 48 30 14 30", 1}, {kNoItem, 0}}},
    {"setup_without_item",
     "  local r = intersect.box2\n"
     "  r.x, r.y, r.width, r.height, r.angle = 1, 2, 3, 4, 5\n"
     "  msg('nil ', tostring(r:setup(nil, 5, 2)), ' ', show(r))\n",
     {{"msg(): nil false 1 2 3 4 5", 1}, {kNoItem, 1}}},
    // Values that are not interface items are refused like a missing one.
    {"setup_with_other_values",
     "  local r = intersect.box1\n"
     "  msg('others ', tostring(r:setup({x = 1}, 0, 0)), ' ', tostring(r:setup(7, 0, 0)), ' ',\n"
     "      tostring(r:setup(intersect, 0, 0)), ' ', tostring(r:setup('image', 0, 0)), ' ',\n"
     "      show(r))\n",
     {{"msg(): others false false false false 0 0 0 0 0", 1}, {kNoItem, 4}}},
    // Numbers beyond the float range become infinities, never undefined
    // conversions; a rectangle out at infinity overlaps nothing.
    {"out_of_range_numbers",
     "  local a, b = intersect.box1, intersect.box2\n"
     "  a.x, a.width, a.height = 1e300, 10, 10\n"
     "  b.x, b.width, b.height = -1e300, 10, 10\n"
     "  msg('far ', a.x, ' ', b.x, ' ', tostring(intersect:testBox2Box()))\n",
     {{"msg(): far inf -inf false", 1}}},
    // A rectangle taken from a dragged item with a margin reaches a target
    // the bare item misses.
    {"margin_reaches_target",
     "  local dragged = item(0, 0, 10, 10, 0)\n"
     "  intersect.box2:setup(item(24, 0, 10, 10, 0), 0, 0)\n"
     "  intersect.box1:setup(dragged, 0, 0)\n"
     "  msg('bare ', tostring(intersect:testBox2Box()))\n"
     "  intersect.box1:setup(dragged, 3, 0)\n"
     "  msg('margin ', tostring(intersect:testBox2Box()))\n",
     {{"msg(): bare false", 1}, {"msg(): margin true", 1}}},
};

class IntersectionScriptTest : public IntersectionScriptRun,
                               public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(IntersectionScriptTest, ScriptsTestRectangles) {
  const ScriptCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(0, run(c.body));
  expectScriptCaseLines(c, log);
}

INSTANTIATE_TEST_SUITE_P(Intersect, IntersectionScriptTest, ::testing::ValuesIn(kIntersectionCases),
                         scriptCaseName);

// "intersect" is the helper the script bindings keep: what scripts wrote is
// there after the run.
TEST_F(IntersectionScriptRun, TheGlobalIsTheBindingsHelper) {
  EXPECT_EQ(0, run("  intersect.box1.x = 3\n"
                   "  intersect.box2:setup(item(100, 50, 20, 10, 30), 5, 2)\n"));
  const IntersectionHelper& helper = app.scriptEngine->bindings().member<IntersectionHelper>();
  EXPECT_EQ(3.0f, helper.box1.x);
  EXPECT_EQ(95.0f, helper.box2.x);
  EXPECT_EQ(14.0f, helper.box2.height);
  EXPECT_EQ(30.0f, helper.box2.angle);
}

}  // namespace

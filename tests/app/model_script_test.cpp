// Scripts drive models of the scene through the script class "Object":
// the models the loaded scene's data file places are listed and found by
// the World, shown and hidden behind a screen sprite, their elements shown
// and counted, given controllers, linked to another model's bone, asked
// about their action points, the scene's path grid and the camera's area;
// animation events reach a model and its scene; every refusal logs its own
// line, and a script object whose model is gone refuses every call.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "camera/scene_camera.h"
#include "characters/path_grid_data_manager.h"
#include "core/game_time.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_services.h"
#include "objects/world_ray_test.h"
#include "tests/animation/animation_fixture.h"
#include "tests/app/script_run.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

// The package of a run: the crate (elements box and a lid that starts
// hidden, bones root, hinge and lamp, action points "door" and "use_box"),
// the screen sprite, the scene "game" that places the crates "crate_1" at
// (0, 0, -4) and "crate_2" at (3, 0, -4) and the screen "screen_1", and the
// shaders.
std::string modelRunPackage() {
  std::unique_ptr<ZelkModelDefault> crate =
      scene_world::makeModel({"box", "lid_hide"}, {"root", "hinge", "lamp"});
  for (const char* name : {"door", "use_box"}) {
    ModelActionItemData item;
    item.name = name;
    item.size = Vector3(0.5f, 0.5f, 0.5f);
    crate->actionItems.push_back(item);
  }
  std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
  crate->release();
  sections.push_back(scene_world::spriteSection("screen", {"background", "door"}));
  for (FixtureSection& section : scene_world::loadableSceneSections(
           "game", {{"crate_1", "crate", {0, 0, -4}}, {"crate_2", "crate", {3, 0, -4}}},
           {{"screen_1", "screen"}})) {
    sections.push_back(section);
  }
  // The animations the sequence texts name, ten frames each.
  const std::string tenFrames = animation_fixture::ani4Bytes(10);
  sections.push_back(FixtureSection(".ani4@shared", {FixtureFile("idle", tenFrames),
                                                     FixtureFile("talk", tenFrames),
                                                     FixtureFile("a", tenFrames),
                                                     FixtureFile("b", tenFrames)}));
  sections.push_back(shaderPackageSection());
  return makePackage(sections);
}

// animation_event(name, text, leaving): hands the event to the current
// scene's model of that name as its animation would, at the current game
// time; whether the model took it (false without such a model).
int animationEvent(lua_State* state) {
  const char* name = luaL_checkstring(state, 1);
  const char* text = luaL_checkstring(state, 2);
  const bool leaving = lua_toboolean(state, 3) != 0;
  Scene* scene = currentScene();
  Model* model = scene ? scene->findModel(name) : nullptr;
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  lua_pushboolean(state,
                  model && model->handleAnimationEvent(nullptr, "test", text, frame, leaving));
  return 1;
}

// A controller that records the animation-set names it is given.
class NamedController : public ModelControllerService {
 public:
  explicit NamedController(ModelControllerType k) : type(k) {}
  ModelControllerType kind() const override { return type; }
  bool update(const TimeFrame&) override { return true; }
  void takeTransform(const Matrix34&, const TimeFrame&) override {}
  void resetPositionSmoother(const Vector3&) override {}
  void resetMotion() override {}
  bool isActive() const override { return false; }
  void deselectMainCharacter() override {}
  void selectMainCharacter() override {}
  void sequenceStarts() override {}
  void setAnimationSet(const char* name) override { sets().push_back(name); }
  void release() override {}
  void standStill() override {}
  bool follow(const char*, float, float) override { return false; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool push() override { return true; }
  bool pop() override { return true; }
  void scaleChanged(const Vector3&) override {}

  static std::vector<std::string>& sets() {
    static std::vector<std::string> names;
    return names;
  }
  ModelControllerType type;
};

std::unique_ptr<ModelControllerService> makeNamedController(int32_t kind, Model&) {
  if (kind < 1 || kind > 3) return nullptr;
  return std::make_unique<NamedController>(ModelControllerType(kind));
}

class ModelScriptRunTest : public ::testing::Test {
 protected:
  ModelScriptRunTest() { surroundings.program.writeFile("bin/game.dat", modelRunPackage()); }

  // Runs a start script that loads the scene "game", finds its crates
  // "crate_1" as `o` and "crate_2" as `o2` and its screen "screen_1" as
  // `s`, then runs `body`. The run ends itself after a few frames;
  // `atTheEnd` sees the scene in the last one.
  int run(const std::string& body, const std::function<void(Scene&)>& atTheEnd = {}) {
    const std::string source = inLoadedGameScene(
        "  o = world:object('crate_1')\n"
        "  o2 = world:object('crate_2')\n"
        "  s = world:sprite('screen_1')\n" +
        body);
    return runStartScript(app, scripts, source, 3, 0.02, atTheEnd, [](lua_State* state) {
      lua_register(state, "animation_event", animationEvent);
    });
  }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

const ScriptCase kModelCases[] = {
    // The World lists the scene's models in the order of the data file;
    // the name looked up is lower-cased first.
    {"enumeration",
     "  msg('models ', world:enum_obj(World.OBJ_OBJECT), ' [',\n"
     "      world:enum_obj_name(World.OBJ_OBJECT, 1), '] [',\n"
     "      world:enum_obj_name(World.OBJ_OBJECT, 3), '] at ',\n"
     "      world:enum_obj_find(World.OBJ_OBJECT, 'CRATE_2'))\n",
     {{"msg(): models 2 [crate_1] [INVALID] at 2", 1},
      {"Can't enum  obj name for index [3]: INDEX IS INVALID", 1}}},
    {"classof",
     "  msg('class ', o:classof(), ' ', world:object('crate_2'):object_name(), ' ',\n"
     "      o:model_name(), ' missing ', tostring(world:object('nothing')))\n",
     {{"msg(): class Object crate_2 crate missing nil", 1},
      {"Can't find game object with name [nothing]", 1}}},
    // Twice keeps one entry and logs twice.
    {"hide_sprite",
     "  msg('hide ', tostring(o:hide_sprite('screen_1')), ' ',\n"
     "      tostring(o:hide_sprite('screen_1')))\n"
     "  msg('listed ', s:object_count(), ' [', s:object_name(0), ']')\n"
     "  msg('nothing ', tostring(o:hide_sprite('nothing')))\n",
     {{"msg(): hide true true", 1},
      {"Script call: Hide object [crate_1] for sprite [screen_1]", 2},
      {"msg(): listed 1 [crate_1]", 1},
      {"Can't hide object [crate_1] for sprite [nothing]: Sprite NOT found", 1},
      {"msg(): nothing false", 1}}},
    // A sprite that does not hide the model answers true silently.
    {"show_sprite",
     "  msg('unlisted ', tostring(o:show_sprite('screen_1')))\n"
     "  o:hide_sprite('screen_1')\n"
     "  o2:hide_sprite('screen_1')\n"
     "  msg('show ', tostring(o:show_sprite('screen_1')), ' ', s:object_count(), ' [',\n"
     "      s:object_name(0), ']')\n"
     "  msg('nothing ', tostring(o:show_sprite('nothing')))\n",
     {{"msg(): unlisted true", 1},
      {"Script call: Show object [crate_1] for sprite [screen_1]", 1},
      {"msg(): show true 1 [crate_2]", 1},
      {"Can't show object [crate_1] for sprite [nothing]: Sprite NOT found", 1},
      {"msg(): nothing false", 1}}},
    // The lid starts hidden; showing it again changes nothing.
    {"elements",
     "  msg('lid ', tostring(o:element_visible('lid')), ' ', tostring(o:element_show('lid', 0)),\n"
     "      ' ', tostring(o:element_visible('LID')), ' ', tostring(o:element_show('lid', 0)))\n"
     "  msg('hide ', tostring(o:element_hide('box', 0)), ' ', tostring(o:element_visible('box')))\n"
     "  msg('window ', tostring(o:element_show('window', 0)), ' ',\n"
     "      tostring(o:element_hide('window', 0)), ' ', tostring(o:element_visible('window')))\n",
     {{"msg(): lid false true true false", 1},
      {"Script call: Show element [lid] for model [crate_1]", 2},
      {"Show object element [crate_1.lid] (crate)", 1},
      {"Script call: Hide element [box] for model [crate_1]", 1},
      {"msg(): hide true false", 1},
      {"ELEMENT_SHOW: Can't find element with name [window] in model [crate_1]", 1},
      {"ELEMENT_HIDE: Can't find element with name [window] in model [crate_1]", 1},
      {"ELEMENT_VISIBLE: Can't find element with name [window] in model [crate_1]", 1},
      {"msg(): window false false false", 1}}},
    // Indexes outside 0..element_count-1 read nothing.
    {"element_index",
     "  msg('count ', o:element_count(), ' [', o:element_name(0), '] [', o:element_name(1),\n"
     "      '] [', o:element_name(2), '] [', o:element_name(-1), ']')\n"
     "  msg('triangles ', o:element_triangles(0), ' ', o:element_triangles(2), ' ',\n"
     "      o:element_triangles(-1))\n"
     "  msg('materials ', o:element_materials(0), ' ', o:element_materials(2), ' ',\n"
     "      o:element_materials(-7))\n",
     {{"msg(): count 2 [box] [lid] [INVALID INDEX] [INVALID INDEX]", 1},
      {"msg(): triangles 0 0 0", 1},
      {"msg(): materials 0 0 0", 1}}},
    // Names compare without case: a character, then a boat in its place;
    // "none" removes the controller.
    {"add_control",
     "  msg('character ', tostring(o:add_control('Character')), ' ',\n"
     "      tostring(o:add_control('BOAT')))\n"
     "  msg('tank ', tostring(o:add_control('tank')))\n"
     "  msg('empty ', tostring(o:add_control('')))\n"
     "  msg('none ', tostring(o:add_control('NONE')), ' ', tostring(o:control()))\n",
     {{"msg(): character true true", 1},
      {"Invalid ModelControllerType map name [tank]", 1},
      {"Unsupported controller type [tank] for object [crate_1]", 1},
      {"Invalid ModelControllerType map name []", 0},
      {"Unsupported controller type [] for object [crate_1]", 1},
      {"Invalid ModelControllerType map name [Character]", 0},
      {"msg(): tank false", 1},
      {"msg(): empty false", 1},
      {"msg(): none true nil", 1}}},
    // Outside the action points the getters answer the configured defaults
    // and the setters do nothing; the properties work on point 0.
    {"action_ranges",
     "  msg('size ', o:get_action_size2D(-1), ' ', o:get_action_size2D(2), ' ',\n"
     "      o:get_action_size2D(0))\n"
     "  o:set_action_size2D(5, 9)\n"
     "  o:set_action_size2D(1, 12)\n"
     "  o.action_distance = 6\n"
     "  msg('set ', o:get_action_size2D(1), ' ', o:get_action_distance(0), ' ',\n"
     "      o.action_distance, ' ', o.action_size2D, ' ', o:get_action_distance(7))\n"
     "  msg('count ', o:action_count(), ' [', o:action_name(1), '] [', o:action_name(2), ']')\n",
     {{"msg(): size 32 32 32", 1},
      {"msg(): set 12 6 6 32 0", 1},
      {"msg(): count 2 [use_box] [INVALID INDEX]", 1}}},
    // A missing name tells where it would be inserted: -(position) - 1.
    {"action_index",
     "  msg('index ', o:action_index('door'), ' ', o:action_index('use_box'), ' ',\n"
     "      o:action_index('lever'), ' ', o:action_index('zone'), ' ', o:action_index('aa'),\n"
     "      ' ', o:action_index(''))\n",
     {{"msg(): index 0 1 -2 -3 -1 -1", 1},
      {"Can't find model [crate_1] actions with name [lever]", 1},
      {"Can't find model [crate_1] actions with name [zone]", 1},
      {"Can't find model [crate_1] actions with name []", 1}}},
    {"properties",
     "  o.look_distance = 7.5\n"
     "  o.walk_distance = 2\n"
     "  msg('distances ', o.look_distance, ' ', o.walk_distance, ' ', o2.walk_distance)\n"
     "  msg('texture ', o.texture, ' lightset [', o:current_lightset(), ']')\n",
     // The scene's default light set of the current mode, given to every
     // model created in it.
     {{"msg(): distances 7.5 2 -1", 1}, {"msg(): texture 0 lightset [game_default]", 1}}},
    // The seam animation holds no animations and no layer values.
    {"animation",
     "  msg('animations ', o:animation_count(), ' ', o:animation_name(0), ' ',\n"
     "      o:anim_period(), ' ', o:anim_position(), ' ', o:anim_direction(), ' ',\n"
     "      o:anim_speed(), ' ', tostring(o:test_open()), ' ', tostring(o:test_voice()))\n",
     {{"msg(): animations 0 INVALID 0 0 0 0 false false", 1}}},
    // No grid for the scene yet; the scene camera has no automatic camera
    // and so is in no area.
    {"grid_and_camera",
     "  msg('grid ', tostring(o:isOnPathGrid()), ' area ', tostring(o:isInCameraArea()))\n",
     {{"msg(): grid false area false", 1}, {"Can't find grid [grid_game]", 1}}},
    // An empty bone is the model's first mapped bone (hinge, lamp, root:
    // hinge); a model cannot follow itself.
    {"link_object",
     "  msg('lamp ', tostring(o:link_object('lamp', 'hinge')))\n"
     "  msg('link ', tostring(o:link_object('crate_2', '')))\n"
     "  msg('back ', tostring(o2:link_object('crate_1', 'root')))\n"
     "  msg('self ', tostring(o:link_object('crate_1', 'root')))\n"
     "  msg('unlink ', tostring(o:unlink()), ' ', tostring(o2:link_object('crate_1', 'root')))\n",
     {{"msg(): lamp false", 1},
      {"Can't find game object with name [lamp]", 1},
      {"Object  [crate_1] link: Can't find parent object [lamp] to link", 1},
      {"msg(): link true", 1},
      {"Object [crate_2] link: Fail link to [crate_1] bone [root]", 1},
      {"msg(): back false", 1},
      {"Object [crate_1] link: Fail link to [crate_1] bone [root]", 1},
      {"msg(): self false", 1},
      {"msg(): unlink true true", 1}}},
    // Sequences compile against the package's animations; an idle sequence
    // of one animation is played after its message.
    {"sequences",
     "  msg('play ', tostring(o:sequence('idle')), ' ', tostring(o:face_sequence('talk')), ' ',\n"
     "      tostring(o:sequence_idle('idle')), ' ', tostring(o:face_sequence_idle('[x* a][b]')))\n"
     "  msg('voice ', o:voice(''), ' ', tostring(o:test_voice()))\n"
     "  o:stop_voice()\n"
     "  msg('teleport ', tostring(o:teleport('', 1)), ' ', tostring(o:teleport('nowhere', 1)))\n",
     {{"msg(): play true true true true", 1},
      {"Animation idle must be at least 2 different animations or more. Don't use idle in case "
       "of single animation. (object [crate_1], model [crate]), animation {idle}",
       1},
      {"msg(): voice 0 false", 1},
      {"Fail teleport object to empty destination: [crate_1]->NULL", 1},
      {"Required waypoint with name [nowhere] to execute TELEPORT for object [crate_1]", 1},
      {"msg(): teleport false false", 1}}},
    // Names longer than a name field are cut at 127 characters.
    {"long_names",
     "  local long = string.rep('x', 300)\n"
     "  msg('long ', tostring(o:add_control(long)), ' ', o:action_index(long), ' ',\n"
     "      tostring(o:set_element_texture(long, 1)), ' ',\n"
     "      tostring(o:link_object('crate_2', long)))\n",
     {{"msg(): long false -3 false true", 1},
      {"Can't find model [crate_1] actions with name [" + std::string(127, 'x') + "]", 1},
      {"Unsupported controller type [" + std::string(300, 'x') + "] for object [crate_1]", 1}}},
    {"set_element_texture",
     "  msg('texture ', tostring(o:set_element_texture('BOX', 2)), ' ',\n"
     "      tostring(o:set_element_texture('window', 1)), ' ', o.texture)\n",
     {{"msg(): texture true false 2", 1},
      {"Can't find element with name [window] in model [crate_1]", 1}}},
};

class ModelScriptCaseTest : public ModelScriptRunTest,
                            public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ModelScriptCaseTest, TheScriptSeesWhatTheModelDid) {
  const ScriptCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(0, run(c.body));
  const std::string texts = ::testing::PrintToString(log.texts());
  expectScriptCaseLines(c, log);
  EXPECT_FALSE(log.contains("Object deleted")) << texts;
  EXPECT_FALSE(log.contains("lost references")) << texts;
}

INSTANTIATE_TEST_SUITE_P(Object, ModelScriptCaseTest, ::testing::ValuesIn(kModelCases),
                         scriptCaseName);

TEST_F(ModelScriptRunTest, LinkObjectWithoutABoneTakesTheFirstMappedBone) {
  LogCapture log;
  bool checked = false;
  EXPECT_EQ(0, run("  msg('link ', tostring(o:link_object('crate_2', '')))\n",
                   [&](Scene& scene) {
                     Model* crate = scene.findModel("crate_1");
                     Model* parent = scene.findModel("crate_2");
                     ASSERT_NE(nullptr, crate);
                     ASSERT_NE(nullptr, parent);
                     EXPECT_TRUE(crate->link().target().refersTo(parent));
                     EXPECT_STREQ("hinge", crate->link().boneName());
                     checked = true;
                   }));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(log.has("msg(): link true")) << ::testing::PrintToString(log.texts());
}

// With a controller factory, "character" in any case makes a character
// controller; linking tells it the combined animation-set name and
// unlinking the model's own.
TEST_F(ModelScriptRunTest, AControllerHearsTheAnimationSetOfTheLink) {
  LogCapture log;
  NamedController::sets().clear();
  int32_t kind = -1;
  EXPECT_EQ(0, run("  function add_character()\n"
                   "    msg('character ', tostring(o:add_control('ChArAcTeR')))\n"
                   "    o:link_object('crate_2', 'hinge')\n"
                   "    o:unlink()\n"
                   "  end\n",
                   [&](Scene& scene) {
                     setModelControllerFactory(&makeNamedController);
                     EXPECT_TRUE(app.runScriptFunction("add_character", nullptr));
                     setModelControllerFactory(nullptr);
                     Model* crate = scene.findModel("crate_1");
                     ASSERT_NE(nullptr, crate);
                     if (crate->controller()) kind = crate->controller()->kind();
                   }));
  EXPECT_TRUE(log.has("msg(): character true")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(ModelControllerType_CHARACTER, kind);
  EXPECT_EQ((std::vector<std::string>{"crate&crate", "crate"}), NamedController::sets());
}

// The cell found is under the position raised by 0.5; the raised height
// must lie less than 2.0 above the cell.
TEST_F(ModelScriptRunTest, OnThePathGridWithinTwoUnitsAboveTheRaisedCell) {
  LogCapture log;
  EXPECT_EQ(0, run("  function check_grid()\n"
                   "    msg('grid ', tostring(o:isOnPathGrid()), ' ', tostring(o2:isOnPathGrid()))\n"
                   "  end\n",
                   [&](Scene&) {
                     ASSERT_NE(nullptr, g_pathGrids);
                     // Unit cells around z -4: crate_1 (x 0) stands 1.4 above
                     // its cells, crate_2 (x 3) 1.5 above its cells.
                     PathGridLayout layout;
                     layout.firstRow = -5;
                     layout.heightBase = -1.5f;
                     layout.heightRange = 8.0f;
                     const std::vector<PathGridLayoutCell> row = {
                         {-1, -1.4f, false}, {0, -1.4f, false}, {2, -1.5f, false},
                         {3, -1.5f, false}};
                     layout.rows = {row, row};
                     auto grid = grid_fixture::loadedResource("grid_game", layout);
                     ASSERT_TRUE(g_pathGrids->insert(grid.get()));
                     grid.release();  // the manager's now
                     EXPECT_TRUE(app.runScriptFunction("check_grid", nullptr));
                   }));
  EXPECT_TRUE(log.has("msg(): grid true false")) << ::testing::PrintToString(log.texts());
  EXPECT_FALSE(log.contains("Can't find grid"));
}

// A camera whose automatic camera answers the in-area flag the test sets,
// and notes the transform it was asked about.
class AreaCamera : public SceneCameraView {
 public:
  const Matrix34& transform() const override { return placement; }
  float actionRange() const override { return 3.0f; }
  const Intersection& frustum() const override { return view; }
  int32_t placementKind() const override { return 10; }
  bool assignedToScreen() const override { return false; }
  bool evaluateArea(const Matrix34& transform, const TimeFrame&) override {
    asked.push_back(transform.t);
    return inArea;
  }

  Matrix34 placement{1.0f};
  IntersectionFrustum view;
  bool inArea = false;
  std::vector<Vector3> asked;
};

TEST_F(ModelScriptRunTest, TheCameraAreaFlagComesFromTheSceneCamera) {
  LogCapture log;
  AreaCamera area;
  EXPECT_EQ(0, run("  function check_area()\n"
                   "    msg('area ', tostring(o:isInCameraArea()))\n"
                   "  end\n"
                   "  check_area()\n",
                   [&](Scene& scene) {
                     // The start script asked the scene's own camera, which
                     // has no automatic camera yet; now a camera set from
                     // outside answers.
                     ASSERT_NE(nullptr, sceneCameraOf(scene.currentCamera()));
                     scene.setCamera(&area);
                     area.inArea = true;
                     EXPECT_TRUE(app.runScriptFunction("check_area", nullptr));
                     area.inArea = false;
                     EXPECT_TRUE(app.runScriptFunction("check_area", nullptr));
                     scene.setCamera(nullptr);
                   }));
  EXPECT_EQ(2, log.count("msg(): area false")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("msg(): area true")) << ::testing::PrintToString(log.texts());
  // The camera is asked about the model's own place: crate_1 at (0, 0, -4).
  ASSERT_EQ(2u, area.asked.size());
  for (const Vector3& place : area.asked) EXPECT_EQ(Vector3(0, 0, -4), place);
}

// Nothing stands between the camera and any point.
class ClearRays : public WorldRayTest {
 public:
  float firstObstacle(const Vector3&, const Vector3&, float length, uint32_t) override {
    return length;
  }
};

// A point counts as valid only once enabled, and then when its outline on
// the screen can be built; other indexes never.
TEST_F(ModelScriptRunTest, AnActionIsValidWhenEnabledAndOnTheScreen) {
  LogCapture log;
  ClearRays rays;
  bool outlined = false;
  EXPECT_EQ(0, run("  function check_actions()\n"
                   "    msg('valid ', tostring(o:action_valid()), ' ', tostring(o:action_valid(0)),\n"
                   "        ' ', tostring(o:action_valid(1)), ' ', tostring(o:action_valid(2)), ' ',\n"
                   "        tostring(o:action_valid(-1)))\n"
                   "  end\n",
                   [&](Scene& scene) {
                     Model* crate = scene.findModel("crate_1");
                     ASSERT_NE(nullptr, crate);
                     ASSERT_EQ(2u, crate->actionPoints.entries.size());
                     // The scene camera at the origin, looking down -z.
                     SceneCamera* camera = sceneCameraOf(scene.currentCamera());
                     ASSERT_NE(nullptr, camera);
                     camera->applyPose(Matrix34(1.0f), TimeFrame());
                     setWorldRayTest(&rays);
                     EXPECT_TRUE(app.runScriptFunction("check_actions", nullptr));
                     crate->actionPoints.entries[0].flags |= ModelActionPoint::kEnabled;
                     // As after a frame that drew the crate: its points are
                     // placed in the world.
                     crate->flags |= Model::kVisible;
                     crate->actionPoints.update();
                     ActionOutline outline;
                     outlined = crate->actionPoints.screenOutline(0, outline);
                     EXPECT_TRUE(app.runScriptFunction("check_actions", nullptr));
                     setWorldRayTest(nullptr);
                   }));
  const std::string texts = ::testing::PrintToString(log.texts());
  // The crate stands 4 in front of the scene camera.
  EXPECT_TRUE(outlined);
  EXPECT_EQ(1, log.count("msg(): valid false false false false false")) << texts;
  EXPECT_EQ(1, log.count("msg(): valid true true false false false")) << texts;
}

// "hide" and "highlight" reach the model and every element.
TEST_F(ModelScriptRunTest, HideAndHighlightReachTheModel) {
  LogCapture log;
  bool checked = false;
  EXPECT_EQ(0, run("  o:hide(0)\n"
                   "  o:highlight(true)\n"
                   "  o2:highlight(true)\n"
                   "  o2:highlight(false)\n",
                   [&](Scene& scene) {
                     Model* crate = scene.findModel("crate_1");
                     Model* other = scene.findModel("crate_2");
                     ASSERT_NE(nullptr, crate);
                     ASSERT_NE(nullptr, other);
                     EXPECT_TRUE(crate->isHidden());
                     EXPECT_FALSE(other->isHidden());
                     ASSERT_EQ(2u, crate->elements.size());
                     for (const auto& element : crate->elements) {
                       EXPECT_TRUE(element->flags & (1u << 9));
                     }
                     for (const auto& element : other->elements) {
                       EXPECT_FALSE(element->flags & (1u << 9));
                     }
                     checked = true;
                   }));
  EXPECT_TRUE(checked);
  EXPECT_EQ(1, log.count("Hide object crate_1"));
}

// An animation event's sound is taken, its action reaches the script's
// callback, and a code without a name is refused.
TEST_F(ModelScriptRunTest, AnimationEventsReachTheModelAndItsScene) {
  LogCapture log;
  EXPECT_EQ(0, run("  function callback_animation_enter(name, argument)\n"
                   "    msg('animation callback ', name, ' ', argument)\n"
                   "  end\n"
                   "  msg('sound ', tostring(animation_event('crate_1', 'sound=bell', false)))\n"
                   "  msg('action ', tostring(animation_event('crate_1', 'action=open', false)))\n"
                   "  msg('bad ', tostring(animation_event('crate_1', '=x', false)))\n"));
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("msg(): sound true")) << texts;
  EXPECT_EQ(1, log.count("msg(): action true")) << texts;
  EXPECT_EQ(1, log.count("msg(): animation callback crate_1 open")) << texts;
  EXPECT_EQ(1, log.count("msg(): bad false")) << texts;
  EXPECT_EQ(1, log.count("Invalid animation event code [=x] with arg []")) << texts;
}

// A model deleted while a script holds it is refused, not used.
TEST_F(ModelScriptRunTest, ADeletedModelIsRefused) {
  LogCapture log;
  EXPECT_EQ(0, run("  function use_deleted()\n"
                   "    msg('deleted ', o2:element_count(), ' ', tostring(o2:hide_sprite('screen_1')),\n"
                   "        ' [', o2:object_name(), '] ', tostring(o2:link_object('crate_1', '')),\n"
                   "        ' ', o2:action_index('door'))\n"
                   "    o2:show(0)\n"
                   "  end\n",
                   [&](Scene& scene) {
                     Model* crate = scene.findModel("crate_2");
                     ASSERT_NE(nullptr, crate);
                     ASSERT_TRUE(scene.removeModel(crate));
                     EXPECT_TRUE(app.runScriptFunction("use_deleted", nullptr));
                   }));
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("msg(): deleted 0 false [] false -1")) << texts;
  for (const char* call :
       {"element_count", "hide_sprite", "object_name", "link_object", "action_index", "show"}) {
    EXPECT_TRUE(log.has(std::string("Object script call [") + call + "]: Object deleted"))
        << call << " in " << texts;
  }
  EXPECT_FALSE(log.contains("Script call: Hide object")) << texts;
}

}  // namespace

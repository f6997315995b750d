// The sample's start script in a whole run: it names the forward key's
// handlers, locks and unlocks the input, removes the splash, places two
// crates in the scene and lists them, shows its screen sprite and the
// sprite's door, gives the crate detail distances
// through the globals (a third crate stands beyond the last), holds the Stillframe camera for
// its interface and ends in the game camera, so frames are drawn until its timer ends the run;
// a W key posted to the window reaches its release handler. At the end the player's name is edited in the input box: keys posted then
// are typed into it, reach no button, and RETURN applies the edit.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "core/camera_modes.h"
#include "geometry/zelk_light.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "platform/clock.h"
#include "platform/dinput.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"
#include "sound/sound_system.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/files/package_fixture.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_resource.h"

namespace {

// The interface module "menu" whose items the start script makes: one
// button layer in "buttons" and the glow's frames in "glow".
std::string sampleMenuModule() {
  using namespace sf_bytes;
  Group buttons;
  buttons.name = "buttons";
  buttons.layers = {frameLayer("btn_start", "sample_checker", 0, 0, 0, 0, 0)};
  buttons.index = identity(1);
  Group glow;
  glow.name = "glow";
  glow.layers = {frameLayer("0", "sample_glass", 0, 0, 0, 0, 0),
                 frameLayer("glow1", "sample_glass", 0, 0, 0, 0, 0)};
  glow.index = identity(2);
  Group root;
  root.name = "menu";
  root.children = {buttons, glow};
  return file("menu", "menu", root);
}

// The story's screen "hud", which the menu's Start opens: its band.
std::string sampleHudModule() {
  sf_bytes::Group root;
  root.name = "hud";
  root.layers = {sf_bytes::frameLayer("band", "sample_band", 0, 0, 0, 0, 0)};
  root.index = sf_bytes::identity(1);
  return sf_bytes::file("hud", "hud", root);
}

std::string sampleStartScript() {
  const char* source = testSourceDir();
  return readHostFile(std::string(source ? source : ".") + "/sample/scripts/main.lua");
}

class SampleScriptTest : public ::testing::Test {
 protected:
  SampleScriptTest() {
    platform::test::resetDirectInput();
    // The packed crate the sample's models are made of.
    std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box", "lid_hide"});
    // Its lamp, as the sample's crate carries it.
    crate->lights.emplace_back(createZelkLight(0));
    crate->lights.back()->name = "lamp";
    crate->lights.back()->setRadius(4.0f);
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    crate->release();
    // The screen sprite the start script shows.
    sections.push_back(scene_world::spriteSection("screen", {"background", "bg-sky", "door"}));
    sections.push_back(shaderPackageSection());
    // The menu, and the story's screen "hud" that its Start opens.
    sections.push_back(FixtureSection(
        ".sf@ui", {FixtureFile("menu", sampleMenuModule()),
                   FixtureFile("hud", sampleHudModule())}));
    // The scene "game" the start script loads, with the sample's content,
    // its sky and its default light set.
    for (FixtureSection& section : scene_world::loadableSceneSections(
             "game",
             {{"crate_1", "crate", Vector3(0, 0, -4)},
              {"visitor", "crate", Vector3(2, 0, -5)},
              {"crate_far", "crate", Vector3(0, 0, -60)}},
             {{"screen_1", "screen"}}, {{"lamp", Vector3(0, 2.5f, -4), 6.0f}})) {
      sections.push_back(section);
    }
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }
  ~SampleScriptTest() override { platform::test::resetDirectInput(); }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

}  // namespace

TEST_F(SampleScriptTest, TheForwardKeyReachesItsHandlerAndTheTimerEndsTheRun) {
  const std::string text = sampleStartScript();
  ASSERT_FALSE(text.empty());
  const std::string chunk = compileLua(text, "main");
  ASSERT_FALSE(chunk.empty());
  scripts.add("main", chunk);
  // Its screens: the menu that begins the story, the story's words.
  const char* source = testSourceDir();
  scripts.add("screens",
              compileLua(readHostFile(std::string(source ? source : ".") +
                                      "/sample/scripts/screens.lua"),
                         "screens"));
  app.scriptEngine->setResourceReader(&scripts);
  LogCapture log;
  int frames = 0;
  int clickFrame = -1;
  int rendered = 0;
  int framesWithScene = 0;
  float lod2Range = -1.0f;
  bool pushedAtLoad = false;
  bool loadedLamp = false;
  bool seenScene = false;
  app.mainLoop->setStepTrace([&](const char* step) {
    const std::string s = step;
    if (s == "render") ++rendered;
    if (Scene* scene = currentScene()) {
      // Pushed from its resource, whose render context files the sky.
      if (!seenScene) {
        pushedAtLoad = scene->pushed() && scene->resource() != nullptr &&
                       scene->resource()->context() != nullptr &&
                       scene->resource()->context()->scenes.count() == 1 &&
                       g_sound && g_sound->scene() == scene;
        loadedLamp = scene->findLight("game.lamp") != nullptr;
      }
      seenScene = true;
      if (Model* far = scene->findModel("crate_far")) {
        lod2Range = far->resource().ranges[ModelResource::kLod2];
      }
    }
    if (s != "config") return;
    ++frames;
    if (currentScene()) ++framesWithScene;
    // The fake clock moves 20 ms a frame, so the 0.25 s timer ends the run
    // after about a dozen frames; the cap only keeps a broken run finite.
    platform::test::advanceFakeClock(0.02);
    if (frames == 2 || frames == 3) {
      platform::PostMessageA(g_mainWindow->handle(),
                             frames == 2 ? platform::WM_KEYDOWN : platform::WM_KEYUP, 'W', 0);
    }
    // Once the interface answers the mouse, the pointer moves to the middle
    // of the window, over the sample's button, and the left button clicks.
    if (clickFrame < 0 && log.contains("log():the interface takes the mouse")) {
      clickFrame = frames;
    }
    if (clickFrame >= 0 && frames <= clickFrame + 2) {
      platform::RECT client{};
      platform::GetClientRect(g_mainWindow->handle(), &client);
      const uint32_t centre = uint32_t((client.right - client.left) / 2) |
                              uint32_t((client.bottom - client.top) / 2) << 16;
      const uint32_t message = frames == clickFrame       ? platform::WM_MOUSEMOVE
                               : frames == clickFrame + 1 ? platform::WM_LBUTTONDOWN
                                                          : platform::WM_LBUTTONUP;
      platform::PostMessageA(g_mainWindow->handle(), message, 0, centre);
    }
    // Then the keys of the name's edit, one message a frame.
    static const struct {
      uint32_t message;
      uint32_t key;
    } nameKeys[] = {{platform::WM_KEYDOWN, 'A'},
                    {platform::WM_KEYUP, 'A'},
                    {platform::WM_KEYDOWN, 'W'},
                    {platform::WM_KEYUP, 'W'},
                    {platform::WM_KEYDOWN, platform::VK_RETURN},
                    {platform::WM_KEYUP, platform::VK_RETURN}};
    const int nameStep = clickFrame >= 0 ? frames - clickFrame - 3 : -1;
    if (nameStep >= 0 && nameStep < 6) {
      platform::PostMessageA(g_mainWindow->handle(), nameKeys[nameStep].message,
                             nameKeys[nameStep].key, 0);
    }
    if (frames == kSampleFrameCap) app.exit(0);
  });
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_LT(frames, kSampleFrameCap) << "the timer never ended the run";
  EXPECT_TRUE(log.contains("log():game_start: the sample game has started"));
  EXPECT_EQ(1, log.count(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Locked"));
  EXPECT_TRUE(log.has("Delete system splash"));
  EXPECT_TRUE(log.contains("log():scene models: 3")) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.contains("log():scene model 1: crate_1"));
  EXPECT_TRUE(log.contains("log():scene model 2: visitor"));
  EXPECT_TRUE(log.contains("log():scene model 3: crate_far"));
  // crate_far is driven by a position controller as the main character.
  EXPECT_TRUE(log.contains("log():crate_far control: true"));
  EXPECT_TRUE(log.has("Select main character [crate_far]"));
  EXPECT_TRUE(log.contains("log():main character crate_far: 1"));
  EXPECT_TRUE(log.has("Controller NOT support getCUrrentState()"));
  EXPECT_TRUE(log.contains("log():crate_far state: []"));
  EXPECT_TRUE(log.has("Invalid controller type"));
  EXPECT_TRUE(log.contains("log():crate_far speed set: false"));
  // The first crate's hidden lid is shown through the Object class, which
  // also says where a missing action name would stand.
  EXPECT_TRUE(log.has("Script call: Show element [lid] for model [crate_1]"));
  EXPECT_TRUE(log.has("Show object element [crate_1.lid] (crate)"));
  EXPECT_TRUE(log.contains("log():crate_1 lid visible: true"));
  EXPECT_TRUE(log.has("Can't find model [crate_1] actions with name [nope]"));
  EXPECT_TRUE(log.contains("log():crate_1 action index of nope: -1"));
  // The scene was loaded by name from a delayed call, with the loading
  // events logged by the script's functions, and the scene's point light
  // came from its data file.
  EXPECT_TRUE(log.has("Start to load scene [game]"));
  EXPECT_TRUE(log.has("Success load scene [game]"));
  EXPECT_TRUE(log.contains("log():loading starts"));
  EXPECT_TRUE(log.contains("log():scene data allocated"));
  EXPECT_TRUE(log.contains("log():loading finished"));
  EXPECT_TRUE(log.contains("log():scene loaded: true, state 1, scene game"))
      << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(loadedLamp);
  // The globals' range 30, squared as models compare it; crate_far stands
  // 60 away from the camera.
  EXPECT_FLOAT_EQ(900.0f, lod2Range);
  // After its interface the story plays on in the game camera to its end.
  EXPECT_EQ(CAMERA_MODE_GAME, app.cameras.cameraMode);
  // The screen sprite is shown, then its door through the Sprite class.
  EXPECT_TRUE(log.has("Show sprite screen_1"));
  EXPECT_TRUE(log.has("Script call: Show element [door] for sprite [screen_1]"));
  EXPECT_TRUE(log.has("Show sprite element [screen_1.door] (screen)"));
  EXPECT_TRUE(log.contains("log():screen door visible: true"));
  // Two interface rectangles tested through "intersect".
  EXPECT_TRUE(log.contains("log():rectangles 15 apart overlap: true"));
  EXPECT_TRUE(log.contains("log():rectangles 25 apart overlap: false"));
  // The camera shot the script runs as the scene loads holds the player
  // view, in which the pointer owns the mouse: the key's press is refused,
  // its release still runs its handler.
  EXPECT_TRUE(log.contains("log():camera shot to cam1: true"));
  EXPECT_TRUE(log.has("Set camera mode to [Game]. Now camera in [Player]"));
  EXPECT_FALSE(log.contains("log():forward key pressed")) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.contains("log():forward key released"));
  EXPECT_TRUE(log.contains("log():timer [sample_quit] fired: quitting"));
  // The interface's button (whose splash image this run does not have)
  // named its handler and took the click.
  EXPECT_TRUE(log.contains(", handler: true"));
  EXPECT_GE(clickFrame, 0) << "the interface camera never came";
  EXPECT_TRUE(log.contains("log():sample button pressed: Image"))
      << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Called exit from script"));
  // The name's edit proposed the user's name, which the first key typed
  // replaced: "a" and "w" were typed (the W reached no button: its handlers
  // ran once, before) and RETURN applied them.
  char16_t user[1024];
  uint32_t userSize = 1024;
  const bool known = platform::GetUserNameW(user, &userSize);
  EXPECT_TRUE(log.contains("log():player name edit: true, user name: " +
                           std::string(known ? "true" : "false")));
  EXPECT_TRUE(log.has("Unicode Edit finished")) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("log():player name: aw")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("log():forward key released"));
  // The scene "game" was made from its resource and pushed when it loaded;
  // the script made its sky cloudy; its sky data went with the release.
  EXPECT_TRUE(pushedAtLoad);
  EXPECT_FALSE(log.contains("Can't create new scene"));
  EXPECT_TRUE(log.contains("log():weather 1"));
  // A shower came and went before the clouds: the rain was made from the
  // scene's rain map item, shown, then hidden (and so deleted).
  EXPECT_TRUE(log.has("<<Show Rain>>"));
  EXPECT_TRUE(log.has("<<Hide Rain>>"));
  EXPECT_TRUE(log.contains("log():rain shown: true"));
  EXPECT_TRUE(log.contains("log():rain hidden: true"));
  EXPECT_TRUE(log.contains("log():weather after the shower 0"));
  EXPECT_TRUE(log.contains("log():sky shown: true, light mode 1"));
  EXPECT_TRUE(log.has("Release sky data [game]"));
  // Every frame that began with a scene was drawn through its camera (a
  // frame whose delayed call loads the scene is drawn too).
  EXPECT_GT(framesWithScene, 0);
  EXPECT_GE(rendered, framesWithScene);
}

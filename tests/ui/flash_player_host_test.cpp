// The movie host playing hand-written movies through the kit: one
// definition per name, instances made by image sources and ended with
// them, textures given back with a movie's last instance and made again,
// device loss and restore, the messages of a missing movie, the game
// command's texts, the kit's log, and the item drawing's events and its
// guard against scripts that delete the item, close its module or change
// its source while its movie runs.
#include "ui/flash_player_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "files/image_buffer.h"
#include "input/input_system.h"
#include "modules/sf_module_script_manager.h"
#include "render/texture_manager.h"
#include "script/script_call.h"
#include "tests/files/package_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/flash_movie_bytes.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/ui/item_event_host.h"
#include "ui/flash_bitmap_info.h"
#include "ui/flash_render_handler.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_ui_services.h"

namespace {

// The movies are written with the kit tests' builders.
namespace fph = flash_test;

// A movie file: "FWS", version 8, a w x h twip frame at `fps` frames a
// second, then the tags and End.
std::string fphMovie(int32_t w, int32_t h, uint32_t fps, uint32_t frames, const std::string& tags) {
  // The rate is 8.8 fixed point, so 10 frames a second is stored as 2560. The End tag is added
  // here, so callers pass their tags without one.
  return fph::fws(fph::movie_body(tags + fph::end_tag(), w, h, fps * 256, frames));
}

// A DefineShape of a w x h twip rectangle from the origin with one fill.
std::string fphRectangle(int id, int32_t w, int32_t h, const std::string& fill) {
  return fph::one_fill_rect(2, id, 0, 0, w, h, fill, true);
}

// 200 x 150 pixels at 10 frames a second: the engine texture 1 on a shape
// placed at depth 1 and game("movie_started") in the first frame, a second
// frame, and a stop in the third.
std::string fphIntro() {
  // A pixel is 20 twips, so 4000 x 3000 is 200 x 150. The order of the tags matters: texture 1
  // comes before shape 2 that is filled with it, and the shape before its placing. Each action
  // belongs to the frame that the next show_frame ends, which puts the stop in frame three.
  return fphMovie(4000, 3000, 10, 3,
                  fph::engine_texture(1) + fphRectangle(2, 4000, 3000, fph::clipped_bitmap(1)) +
                      fph::place(2, 1) +
                      fph::do_action(fph::call_and_pop("game", {"movie_started"})) +
                      fph::show_frame() + fph::show_frame() + fph::do_action(fph::action_stop()) +
                      fph::show_frame());
}

// One frame: game("a", 5, "c", "d"), then a stop.
std::string fphCommand() {
  return fphMovie(
      2000, 2000, 10, 1,
      fphRectangle(1, 2000, 2000, fph::solid_rgb(0x336699)) + fph::place(1, 1) +
          fph::do_action(fph::call_and_pop("game", {"a", 5, "c", "d"}) + fph::action_stop()) +
          fph::show_frame());
}

// One frame of a solid rectangle.
std::string fphClip() {
  return fphMovie(
      2000, 1000, 12, 1,
      fphRectangle(1, 2000, 1000, fph::solid_rgb(0x336699)) + fph::place(1, 1) + fph::show_frame());
}

// The application's side: what a movie's command runs, noted, with a test
// action inside it.
class FphScripts : public StillFrameUiServices {
 public:
  uint32_t findObject(const char*) override { return 0; }
  void resetCursor() override {}
  bool activityFlag() override { return true; }
  // The call is noted before the test's action runs, so the notes are complete whatever the action
  // does to the item or its module. The action runs inside the movie's own script call, which is
  // how the tests reach the guards.
  bool callScriptNow(const ScriptCall& call, const char* label) override {
    calls.push_back(call);
    labels.push_back(label ? label : "");
    if (during) during();
    return true;
  }
  std::vector<ScriptCall> calls;
  std::vector<std::string> labels;
  // Empty unless a test sets it. It usually captures the test's locals, so it must not be run
  // after they are gone.
  std::function<void()> during;
};

// Each test starts with a package holding three movies in .flash, one in .swf and the shaders,
// with two imported textures, the script services replaced by scripts, and a scene already open.
class FlashPlayerHostMovieTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    start();
    folder.writeFile("game.dat",
                     makePackage({FixtureSection(".flash", {FixtureFile("intro", fphIntro()),
                                                            FixtureFile("cmd", fphCommand()),
                                                            FixtureFile("broken", "no movie")}),
                                  FixtureSection(".swf", {FixtureFile("clip", fphClip())}),
                                  shaderPackageSection()}));
    database.clear();
    ASSERT_TRUE(database.init(false));
    // This is the name under which the movie "intro" asks for its engine texture; "ring" is an
    // ordinary image for the tests that swap a movie for a texture.
    importTexture("intro_swf_000");
    importTexture("ring");
    savedServices = stillFrameUiServices();
    stillFrameUiServices() = &scripts;
    // Direct3D 9 wants its draws between BeginScene and EndScene, so the scene stays open for the
    // whole test and TearDown closes it.
    ASSERT_EQ(platform::D3D_OK, g_video->device.d3dDevice->BeginScene());
    // Drops what the set-up logged, so the tests see their own messages only.
    log.clear();
  }
  void TearDown() override {
    g_video->device.d3dDevice->EndScene();
    stillFrameUiServices() = savedServices;
  }

  void importTexture(const std::string& name) {
    folder.writeFile("assets/.keep", "");
    ImageBuffer image;
    ASSERT_TRUE(image.allocateForDecode(4, 2, 3));
    for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(i * 5);
    ASSERT_TRUE(
        image.saveToFile(folder.enginePath("assets/" + name + ".jpg"), ImageBuffer::SAVE_JPEG, 90));
    ASSERT_TRUE(core.textureManager->importExternalTexture("assets\\" + name + ".jpg"));
  }

  FlashPlayerHost& host() { return items->flashHost(); }

  // An item of order 1 showing the source.
  StillFrameScriptDataItem* movieItem(const char* name, const char* source) {
    // A refused name gives null, so callers check the result before using it.
    StillFrameScriptDataItem* item = items->data().create(name);
    if (!item) return nullptr;
    item->link.setOrder(1);
    item->setItemRect(10.0f, 10.0f, 200.0f, 150.0f);
    // EXPECT, because ASSERT needs a function returning void. With a source such as ":intro" the
    // movie's instance exists as soon as this returns.
    EXPECT_TRUE(item->setItemImage(source));
    return item;
  }

  // One drawn frame of `seconds` on the world clock.
  bool drawFrame(StillFrameScriptDataItem& item, double seconds) {
    TimeFrame frame;
    // Every clock moves by the same amount, so it doesn't matter which one the item follows.
    for (TimeFrameClock& clock : frame.clocks) clock.delta = seconds;
    items->data().update(frame, false);
    int64_t key = 512;
    return item.renderPass(key, frame);
  }

  // An unchecked cast that holds while the item's source is a movie; without an instance the
  // pointer is null and stays null.
  static gameswf::root* instanceOf(StillFrameScriptDataItem& item) {
    return static_cast<gameswf::root*>(item.image().source.flash);
  }

  // The cast is unchecked as well: it relies on the movie's bitmaps being of the host's own
  // bitmap_info_d3d type. The index has to be below get_bitmap_info_count().
  static const TextureSlot& bitmapSlot(gameswf::movie_definition* definition, int index) {
    return static_cast<gameswf::bitmap_info_d3d*>(definition->get_bitmap_info(index))->slot();
  }

  FphScripts scripts;
  StillFrameUiServices* savedServices = nullptr;
  LogCapture log;
};

TEST_F(FlashPlayerHostMovieTest, ANameOpenedTwiceGivesOneDefinitionAndOneEntry) {
  gameswf::movie_definition* first = host().openMovie("intro");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, host().openMovie("intro"));
  EXPECT_EQ(host().movieEntry(first), host().movieEntry(host().openMovie("intro")));
  // Four openings so far, still one entry.
  EXPECT_EQ(1, host().entryCount());
  EXPECT_EQ(3, first->get_frame_count());
  // Its bitmap is the engine texture named after the movie.
  ASSERT_EQ(1, first->get_bitmap_info_count());
  EXPECT_STREQ("intro_swf_000", bitmapSlot(first, 0).setupName);
}

TEST_F(FlashPlayerHostMovieTest, AMissingMovieIsReportedByTheOpenerAndTheHost) {
  EXPECT_EQ(nullptr, host().openMovie("outro"));
  const std::vector<std::string> texts = log.texts();
  // Gives the index of the first message with exactly this text, or -1. The match is exact, so the
  // newline that ends the host's line has to be in the text looked for.
  const auto at = [&texts](const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] == text) return int(i);
    }
    return -1;
  };
  const int opener = at("Can't open FLASH resource file [outro]");
  const int hostLine = at("Flash: can't open movie 'outro'\n");
  // Both have to be found before they are compared: a missing opener message would be -1 and would
  // pass as the earlier one.
  ASSERT_GE(opener, 0);
  ASSERT_GE(hostLine, 0);
  EXPECT_LT(opener, hostLine);
}

TEST_F(FlashPlayerHostMovieTest, AnExtensionOfItsOwnIsLookedUpAsGiven) {
  // The clip lies in the .swf section and is found by its full name. The bare name "clip" finds
  // nothing, although "intro", which lies in .flash, opens without an extension.
  EXPECT_NE(nullptr, host().openMovie("clip.swf"));
  log.clear();
  EXPECT_EQ(nullptr, host().openMovie("clip"));
  EXPECT_TRUE(log.has("Can't open FLASH resource file [clip]"));
}

TEST_F(FlashPlayerHostMovieTest, KitMessagesReachTheLogWithTheirLevel) {
  EXPECT_EQ(nullptr, host().openMovie("broken"));
  bool seen = false;
  // Searched rather than read at a fixed place, since a failed opening can log other lines around
  // the kit's.
  for (const LogMessage& m : log.messages()) {
    if (m.text ==
        "GAMESWF: gameswf::movie_def_impl::read() -- file does not start with a SWF header!\n") {
      seen = true;
      EXPECT_EQ(LOG_ERROR, m.level);
    }
  }
  EXPECT_TRUE(seen);
  log.clear();
  // Called through the kit's own log functions, so this covers the formatting and the route to the
  // program's log, not just the hook.
  gameswf::log_error("bad tag %d", 7);
  gameswf::log_msg("frame %d", 2);
  ASSERT_EQ(2u, log.messages().size());
  EXPECT_EQ("GAMESWF: bad tag 7", log.messages()[0].text);
  EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
  EXPECT_EQ("GAMESWF: frame 2", log.messages()[1].text);
  EXPECT_EQ(LOG_INFO, log.messages()[1].level);
}

TEST_F(FlashPlayerHostMovieTest, AnImageSourceMakesTheInstanceAndItsReleaseEndsIt) {
  StillFrameScriptDataItem* item = movieItem("screen", ":intro");
  ASSERT_NE(nullptr, item);
  StillFrameImageSource& source = item->image().source;
  ASSERT_TRUE(source.isFlash());
  gameswf::root* instance = instanceOf(*item);
  ASSERT_NE(nullptr, instance);
  // Opening the movie again only fetches the cached definition; the list below still holds the
  // item's single instance.
  FlashPlayerHost::Entry* entry = host().movieEntry(host().openMovie("intro"));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(std::vector<gameswf::root*>{instance}, entry->instances);
  // A new instance starts with 1.0 in its time remainder, more than the 0.1 seconds a frame takes
  // at 10 frames a second. So even a first draw of 0.01 seconds steps the movie.
  EXPECT_FLOAT_EQ(1.0f, instance->m_time_remainder);
  EXPECT_TRUE(source.allocate(*item, true));  // already there
  // A repeated allocate succeeds without making a second instance.
  EXPECT_EQ(1u, entry->instances.size());

  EXPECT_TRUE(source.release());
  EXPECT_EQ(nullptr, source.flash);
  // The release both clears the item's pointer and takes the instance out of the host's list; the
  // entry itself stays.
  EXPECT_TRUE(entry->instances.empty());
  // A texture name afterwards is a texture again.
  EXPECT_TRUE(source.setSource(*item, "ring", 0, nullptr));
  EXPECT_FALSE(source.isFlash());
  EXPECT_NE(nullptr, source.texture.mainHandler);
}

TEST_F(FlashPlayerHostMovieTest, TheMoviePlaysFiresOnPlayOnceAndOnStopWhenItStops) {
  ItemEventHost events;
  ASSERT_TRUE(events.opened);
  StillFrameScriptDataItem* item = movieItem("screen", ":intro");
  ASSERT_NE(nullptr, item);
  // Both events are handled, so one that fires too often or at the wrong time shows up in the
  // notes.
  ItemEventHost::handle(*item, {ON_PLAY, ON_STOP});
  gameswf::root* instance = instanceOf(*item);
  ASSERT_NE(nullptr, instance);

  // Forgets earlier device calls, so the draws counted below come from this frame.
  platform::test::clearD3D9Calls();
  drawFrame(*item, 0.01);
  // The first advance always steps a frame: the game command ran.
  EXPECT_NE(1.0f, instance->m_time_remainder);
  EXPECT_EQ(events.take(), std::vector<std::string>{"screen onPlay"});
  ASSERT_EQ(1u, scripts.calls.size());
  EXPECT_EQ("quest_flash_cmd", scripts.calls[0].args[0]);
  EXPECT_EQ("movie_started", scripts.calls[0].args[1]);
  EXPECT_EQ("Flash2Game>", scripts.labels[0]);
  // The shape drew with its bitmap's texture.
  const std::vector<platform::test::D3D9Draw> drawn = platform::test::d3d9Draws();
  ASSERT_FALSE(drawn.empty());
  EXPECT_NE(0, drawn[0].state->textures[0]);

  std::vector<std::string> later;
  // At 10 frames a second each draw of 0.1 seconds is worth one movie frame. Six are more than the
  // two still needed to reach the stop, so a second onStop or a repeated onPlay would be caught.
  for (int i = 0; i < 6; ++i) {
    drawFrame(*item, 0.1);
    for (const std::string& note : events.take()) later.push_back(note);
  }
  EXPECT_EQ(later, std::vector<std::string>{"screen onStop"});
  EXPECT_FALSE(host().isPlaying(instance));
  // The first frame's command didn't run again: the movie halted at its third frame instead of
  // looping.
  EXPECT_EQ(1u, scripts.calls.size());
}

TEST_F(FlashPlayerHostMovieTest, TheGameCommandGetsFourTextsANumberEmpty) {
  StillFrameScriptDataItem* item = movieItem("screen", ":cmd");
  ASSERT_NE(nullptr, item);
  drawFrame(*item, 0.01);
  ASSERT_EQ(1u, scripts.calls.size());
  // The number 5 arrives as an empty text in its own place, so "c" and "d" stay third and fourth.
  EXPECT_EQ(scripts.calls[0].args,
            (std::vector<std::string>{"quest_flash_cmd", "a", "", "c", "d"}));
  EXPECT_EQ("Flash2Game>", scripts.labels[0]);
}

TEST_F(FlashPlayerHostMovieTest, TheLastInstanceGivesTheTexturesBackAndANewOneMakesThemAgain) {
  StillFrameScriptDataItem* first = movieItem("first", ":intro");
  StillFrameScriptDataItem* second = movieItem("second", ":intro");
  ASSERT_TRUE(first && second);
  gameswf::movie_definition* definition = host().openMovie("intro");
  // Proves that index 0 exists before bitmapSlot uses it.
  ASSERT_EQ(1, definition->get_bitmap_info_count());
  drawFrame(*first, 0.01);
  drawFrame(*second, 0.01);
  EXPECT_NE(nullptr, bitmapSlot(definition, 0).mainHandler);

  // The second item still plays the same definition, so giving up the first instance must leave
  // the shared texture alone. Only when the second goes too is the slot emptied.
  EXPECT_TRUE(first->image().source.release());
  EXPECT_NE(nullptr, bitmapSlot(definition, 0).mainHandler);
  EXPECT_TRUE(second->image().source.release());
  EXPECT_EQ(nullptr, bitmapSlot(definition, 0).mainHandler);
  // The definition stays cached.
  EXPECT_EQ(definition, host().openMovie("intro"));

  StillFrameScriptDataItem* third = movieItem("third", ":intro");
  ASSERT_NE(nullptr, third);
  platform::test::clearD3D9Calls();
  // The slot was empty before the third item came, so a bound texture here shows it was made anew
  // for the cached definition.
  drawFrame(*third, 0.01);
  EXPECT_NE(nullptr, bitmapSlot(definition, 0).mainHandler);
  const std::vector<platform::test::D3D9Draw> drawn = platform::test::d3d9Draws();
  ASSERT_FALSE(drawn.empty());
  EXPECT_NE(0, drawn[0].state->textures[0]);
}

TEST_F(FlashPlayerHostMovieTest, AfterDeviceLossAndRestoreTheMovieDrawsAgain) {
  StillFrameScriptDataItem* item = movieItem("screen", ":intro");
  ASSERT_NE(nullptr, item);
  platform::test::clearD3D9Calls();
  drawFrame(*item, 0.01);
  EXPECT_FALSE(platform::test::d3d9Draws().empty());

  items->releaseDeviceResources();
  // The render handler itself survives the loss; only its mesh buffer is freed, and the item's
  // movie instance ends.
  ASSERT_NE(nullptr, host().renderHandler());
  EXPECT_FALSE(host().renderHandler()->meshBuffer().allocated());
  EXPECT_EQ(nullptr, item->image().source.flash);
  // The system's own resources come back first, then those of the items. The test doesn't set the
  // image again: allocateItems has to make the new instance from the source the item remembers.
  ASSERT_TRUE(items->allocate());
  ASSERT_TRUE(items->allocateItems());
  EXPECT_TRUE(host().renderHandler()->meshBuffer().allocated());
  ASSERT_NE(nullptr, item->image().source.flash);
  platform::test::clearD3D9Calls();
  drawFrame(*item, 0.01);
  EXPECT_FALSE(platform::test::d3d9Draws().empty());
}

TEST_F(FlashPlayerHostMovieTest, AnItemCannotBeDeletedWhileItsMovieRuns) {
  StillFrameScriptDataItem* item = movieItem("screen", ":cmd");
  ASSERT_NE(nullptr, item);
  // Starts as true, so the check for false fails if the action never ran.
  bool deleted = true;
  // The deletion is tried from inside the movie's script call, while the item's drawing is still
  // on the stack and would return into a freed item.
  scripts.during = [this, item, &deleted] { deleted = items->data().deleteItem(item); };
  drawFrame(*item, 0.01);
  ASSERT_EQ(1u, scripts.calls.size());
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(log.contains("**DELETING IGNORED** Image [screen]"));
  EXPECT_EQ(item, items->findByName("screen"));
  // Afterwards it can go.
  EXPECT_FALSE(item->flags2 & StillFrameScriptDataItem::kInOwnHandler);
  // The action holds the item's pointer, so it is taken out before the item is really deleted.
  scripts.during = nullptr;
  EXPECT_TRUE(items->data().deleteItem(item));
}

TEST_F(FlashPlayerHostMovieTest, ANewSourceEndsTheOldInstanceAfterItsDisplay) {
  StillFrameScriptDataItem* item = movieItem("screen", ":cmd");
  ASSERT_NE(nullptr, item);
  // Kept aside because the item's source changes during the draw and no longer leads to this
  // instance afterwards.
  gameswf::root* running = instanceOf(*item);
  ASSERT_NE(nullptr, running);
  FlashPlayerHost::Entry* entry = host().movieEntry(host().openMovie("cmd"));
  bool pendingDuringCall = false;
  scripts.during = [this, item, running, &pendingDuringCall] {
    // The swap is accepted at once, but the old instance is only marked to end, since its script
    // is the one making this call.
    EXPECT_TRUE(item->setItemImage("ring"));
    pendingDuringCall = host().endPending(running);
  };
  platform::test::clearD3D9Calls();
  drawFrame(*item, 0.01);
  ASSERT_EQ(1u, scripts.calls.size());
  EXPECT_TRUE(pendingDuringCall);
  // The movie was still displayed, then ended.
  EXPECT_FALSE(platform::test::d3d9Draws().empty());
  EXPECT_FALSE(host().endPending(running));
  // The entry outlives its last instance, so its list can still be read and has to be empty.
  EXPECT_TRUE(entry->instances.empty());
  EXPECT_FALSE(item->image().source.isFlash());
  EXPECT_STREQ("ring", item->image().source.texture.name);
}

// A module manager with what it needs, as the application has it, for one
// test.
class FphModules {
 public:
  // The globals are saved first, then g_input is set before the manager is built and g_sfModules
  // once it exists.
  FphModules() : m_savedInput(g_input), m_savedModules(g_sfModules) {
    g_input = &input;
    manager = std::make_unique<SFModuleScriptManager>();
    g_sfModules = manager.get();
  }
  // The manager goes first, while both globals still point at this object's members, and only then
  // do the old values return.
  ~FphModules() {
    manager.reset();
    g_sfModules = m_savedModules;
    g_input = m_savedInput;
  }
  // A copy would put the saved globals back a second time.
  FphModules(const FphModules&) = delete;
  FphModules& operator=(const FphModules&) = delete;

  RepositoryScope repository;
  InputSystem input;
  // Declared after repository and input, so these are built before any manager and outlive it.
  std::unique_ptr<SFModuleScriptManager> manager;

 private:
  InputSystem* m_savedInput;
  SFModuleScriptManager* m_savedModules;
};

TEST_F(FlashPlayerHostMovieTest, AModuleClosedByItsMovieLeavesTheItemToTheManager) {
  FphModules modules;
  SFModuleScriptManager& manager = *modules.manager;
  SFModuleDataHeader data;
  data.codeName = "menu";
  data.className = "cls";
  SFModule* module = manager.openWithData("menu", std::move(data));
  ASSERT_NE(nullptr, module);
  module->script().show(false, false);
  // Made through the module's script rather than by movieItem, so the item belongs to the module
  // and closing that would normally take it along.
  StillFrameScriptDataItem* item = module->script().createItem("screen");
  ASSERT_NE(nullptr, item);
  item->link.setOrder(1);
  item->setItemRect(10.0f, 10.0f, 200.0f, 150.0f);
  ASSERT_TRUE(item->setItemImage(":cmd"));
  FlashPlayerHost::Entry* entry = host().movieEntry(host().openMovie("cmd"));
  ASSERT_EQ(1u, entry->instances.size());
  bool closed = false;
  // Closes the module from inside the movie's script call, when its item is in the middle of being
  // drawn.
  scripts.during = [&] { closed = manager.deleteModule(module); };
  platform::test::clearD3D9Calls();
  drawFrame(*item, 0.01);
  ASSERT_EQ(1u, scripts.calls.size());
  // Unlike deleting the item directly, closing the module isn't refused; just the item's own end
  // is put off.
  EXPECT_TRUE(closed);
  // The item outlived its module's teardown and still drew its movie.
  EXPECT_FALSE(platform::test::d3d9Draws().empty());
  // The link to the module is cut, so the item doesn't keep a pointer to something gone, and the
  // manager holds it as its one pending item.
  EXPECT_EQ(nullptr, item->module);
  EXPECT_EQ(1u, manager.pendingItems());
  // Once its movie is over the manager deletes it, and its instance goes.
  TimeFrame frame;
  manager.update(frame);
  EXPECT_EQ(0u, manager.pendingItems());
  EXPECT_TRUE(entry->instances.empty());
}

}  // namespace

// The interface owner: its flag word through allocation and release, what
// it forwards to the input box, the module manager and the Flash host, the
// clocks its items run on, and the script classes it registers.
#include "ui/still_frame_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "script/lua_binding.h"
#include "tests/render/render_core_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "ui/flash_player_host.h"
#include "ui/flash_render_handler.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Members that note what the system hands them.
struct SystemNotes {
  // Both noting classes append to this one list, so a test can compare the calls and their order
  // as a whole.
  std::vector<std::string> calls;
  // A copy of the frame last given to update, so its clocks can still be read after the system's
  // update has returned.
  TimeFrame moduleFrame;
  // The answer the input box gives for keys and characters alike; a test flips it to see that the
  // system hands back the box's answer and not one of its own.
  bool boxTakes = false;
};

// Notes every call under a "modules." prefix and answers with fixed results. The two stream
// methods leave the stream untouched, since only the forwarding is under test.
class NotingModules : public StillFrameModules {
 public:
  explicit NotingModules(SystemNotes& notes) : m_notes(notes) {}
  bool update(const TimeFrame& frame) override {
    m_notes.moduleFrame = frame;
    m_notes.calls.push_back("modules.update");
    return true;
  }
  int32_t save(DataStream&) override {
    m_notes.calls.push_back("modules.save");
    // One result is positive and the load's is negative, so a system that turned either into a
    // plain success or failure would be noticed.
    return 12;
  }
  int32_t load(DataStream&) override {
    m_notes.calls.push_back("modules.load");
    return -3;
  }
  void restorePushed(int32_t pass) override {
    m_notes.calls.push_back("modules.restore " + std::to_string(pass));
  }

 private:
  // Refers to the fixture's notes, so the fixture has to outlive this object; its destructor sees
  // to that by resetting the system first.
  SystemNotes& m_notes;
};

class NotingInputBox : public StillFrameInputBox {
 public:
  explicit NotingInputBox(SystemNotes& notes) : m_notes(notes) {}
  bool inputChar(int32_t character) override {
    // The code is noted in decimal: 0x416 appears as "box.char 1046".
    m_notes.calls.push_back("box.char " + std::to_string(character));
    return m_notes.boxTakes;
  }
  bool inputKey(uint32_t id, bool pressed) override {
    m_notes.calls.push_back("box.key " + std::to_string(id) + (pressed ? " down" : " up"));
    return m_notes.boxTakes;
  }

 private:
  SystemNotes& m_notes;
};

// A started device beside the render core's own interface.
class StillFrameSystemTest : public RenderCoreTest {
 protected:
  // The makers are replaced before the system is constructed, so whatever it makes through them,
  // at once or later, is a noting object.
  StillFrameSystemTest() {
    EXPECT_TRUE(core.initialize(1, 0));
    StillFrameMakers& makers = stillFrameMakers();
    // The makers are reached by reference and shared beyond this fixture; this copy is what the
    // destructor puts back.
    saved = makers;
    // The lambda holds the fixture's address, so it must not stay installed once the fixture is
    // gone.
    makers.modules = [this] { return std::make_unique<NotingModules>(notes); };
    makers.inputBox = [this] { return std::make_unique<NotingInputBox>(notes); };
    system = std::make_unique<StillFrameSystem>();
  }
  // The system goes first, while the notes its members refer to still exist. Restoring the makers
  // then keeps the next test from calling lambdas that point at a destroyed fixture.
  ~StillFrameSystemTest() override {
    system.reset();
    stillFrameMakers() = saved;
  }

  // The host's render handler exists once a movie was asked for, found or
  // not.
  const render_handler_d3d& startMovies() {
    // The null result is expected: the call is made for its side effect of creating the render
    // handler.
    EXPECT_EQ(nullptr, system->flashHost().openMovie("absent"));
    EXPECT_NE(nullptr, system->flashHost().renderHandler());
    return *system->flashHost().renderHandler();
  }
  // A running total of the buffer calls recorded so far, so it is only useful as a difference from
  // a count taken earlier.
  static size_t buffersMade() { return platform::test::d3d9Calls("CreateVertexBuffer").size(); }

  using Calls = std::vector<std::string>;
  SystemNotes notes;
  StillFrameMakers saved;
  std::unique_ptr<StillFrameSystem> system;
};

TEST_F(StillFrameSystemTest, AllocatingTwiceIsRefusedUntilTheDeviceResourcesGo) {
  EXPECT_EQ(system->flags(), StillFrameSystem::kCreated);
  EXPECT_EQ(stillFrameSystem(), system.get());
  // The same reference is read again after the release and the second allocation, so releasing
  // must free the handler's buffers and keep the handler itself.
  const render_handler_d3d& movies = startMovies();
  // Counted after the movies were started, so that buffers made up to then do not enter the
  // difference of three.
  const size_t before = buffersMade();
  ASSERT_TRUE(system->allocate());
  // The item quad's buffer and the movie renderer's two.
  EXPECT_EQ(before + 3, buffersMade());
  EXPECT_TRUE(movies.meshBuffer().allocated() && movies.quadBuffer().allocated());
  EXPECT_TRUE(system->data().vertexBufferReady());
  ASSERT_TRUE(system->allocateItems());
  // The whole word is compared rather than single bits, so a stray flag fails the test as well.
  EXPECT_EQ(system->flags(), StillFrameSystem::kCreated | StillFrameSystem::kDeviceAllocated |
                                 StillFrameSystem::kItemsAllocated);
  // Emptied so that the message looked for below can only come from the second allocate.
  log.clear();
  EXPECT_FALSE(system->allocate());
  EXPECT_TRUE(log.has("Can't allocate stillframe twice"));
  EXPECT_TRUE(system->allocated());
  EXPECT_TRUE(notes.calls.empty());

  system->releaseDeviceResources();
  // One release drops both the device bit and the items bit, although the items were allocated by
  // a call of their own.
  EXPECT_EQ(system->flags(), StillFrameSystem::kCreated);
  EXPECT_FALSE(system->data().vertexBufferReady());
  EXPECT_FALSE(movies.meshBuffer().allocated() || movies.quadBuffer().allocated());
  EXPECT_TRUE(system->allocate());
  EXPECT_TRUE(movies.meshBuffer().allocated() && movies.quadBuffer().allocated());
}

TEST_F(StillFrameSystemTest, AMovieHostThatFailsLeavesTheDeviceObjectsUnallocated) {
  // The render handler has to exist before allocate runs, because its buffer request is the one
  // meant to fail.
  startMovies();
  // The item quad's buffer is made; the movie renderer's are refused.
  platform::test::D3D9Failure refused;
  refused.result = platform::D3DERR_OUTOFVIDEOMEMORY;
  // The first CreateVertexBuffer call passes and the second gets the error, which stops the
  // allocation halfway.
  refused.skip = 1;
  platform::test::d3d9Script().failures["CreateVertexBuffer"] = refused;
  EXPECT_FALSE(system->allocate());
  platform::test::d3d9Script().failures.clear();
  // One buffer was made, yet a partial allocation must not count as allocated.
  EXPECT_FALSE(system->allocated());
}

TEST_F(StillFrameSystemTest, WithoutADeviceNothingIsAllocated) {
  platform::IDirect3DDevice9* device = g_video->device.d3dDevice;
  // The check that follows is an EXPECT, which carries on after a failure; an ASSERT would leave
  // the test before the device is put back for the teardown.
  g_video->device.d3dDevice = nullptr;
  EXPECT_FALSE(system->allocate());
  g_video->device.d3dDevice = device;
  EXPECT_EQ(system->flags(), StillFrameSystem::kCreated);
  EXPECT_TRUE(notes.calls.empty());
}

TEST_F(StillFrameSystemTest, KeysAndCharactersGoToTheInputBox) {
  EXPECT_FALSE(system->inputKey(5, true));
  EXPECT_FALSE(system->inputChar(0x416));
  notes.boxTakes = true;
  EXPECT_TRUE(system->inputKey(5, false));
  EXPECT_EQ(notes.calls, (Calls{"box.key 5 down", "box.char 1046", "box.key 5 up"}));
}

TEST_F(StillFrameSystemTest, TheModuleSectionAndItsRestoreGoToTheModuleManager) {
  MemoryStream stream;
  EXPECT_EQ(system->saveModules(stream), 12);
  EXPECT_EQ(system->loadModules(stream), -3);
  // restorePushed returns nothing, so the true is the system's own answer. The pass number must
  // arrive unchanged, 0 included.
  EXPECT_TRUE(system->restoreModules(1));
  EXPECT_TRUE(system->restoreModules(0));
  EXPECT_EQ(notes.calls,
            (Calls{"modules.save", "modules.load", "modules.restore 1", "modules.restore 0"}));
}

TEST_F(StillFrameSystemTest, ModulesTakeTheFrameAsGivenItemsRunOnTheWorldClock) {
  StillFrameScriptDataItem* item = system->data().create("spinner");
  ASSERT_NE(item, nullptr);
  // Each clock below has a different delta, so the angle tells which one was used: 10 x 0.5 gives
  // 5 on clock 1, where clock 0 would give 10 and clock 2 would give 2.5.
  item->transform.angular = 10.0f;
  TimeFrame frame;
  frame.clocks[0] = {100.0, 1.0, 0.0};
  frame.clocks[1] = {50.0, 0.5, 0.0};
  frame.clocks[2] = {25.0, 0.25, 0.0};
  ASSERT_TRUE(system->update(frame));
  EXPECT_EQ(notes.calls, (Calls{"modules.update"}));
  EXPECT_DOUBLE_EQ(notes.moduleFrame.clocks[0].delta, 1.0);
  EXPECT_FLOAT_EQ(item->transform.angle, 5.0f);
  system->clearAll();
}

TEST_F(StillFrameSystemTest, ItemsAreMadeFoundAndDeletedThroughTheService) {
  // The calls go through the interface type, so they check what a caller that knows only the
  // service gets.
  StillFrameService& service = *system;
  StillFrameItemView* made = service.createItem("Layer");
  ASSERT_NE(made, nullptr);
  // Names are stored in lower case and looked up without regard to case, so "Layer", "layer" and
  // "LAYER" are one item.
  EXPECT_STREQ(made->itemName(), "layer");
  EXPECT_EQ(service.findItem("LAYER"), made);
  // A name already taken gives null, not the item that has it.
  EXPECT_EQ(service.createItem("layer"), nullptr);
  EXPECT_TRUE(service.deleteItem(made));
  EXPECT_EQ(service.findItem("layer"), nullptr);
  EXPECT_FALSE(service.deleteItem(nullptr));
  service.createItem("gone");
  service.deleteItemByName("GONE");
  EXPECT_EQ(system->data().itemCount(), 0u);
  // The selection's start forgets both presses.
  system->data().pressTime[1] = 4.0;
  EXPECT_TRUE(service.clearSelection());
  // -1 marks a press as forgotten; the 4.0 set before makes the change visible.
  EXPECT_EQ(system->data().pressTime[1], -1.0);
}

TEST_F(StillFrameSystemTest, TheRegisteredClassesHandOutItemsByReference) {
  lua_State* state = luaL_newstate();
  ASSERT_NE(state, nullptr);
  luaL_openlibs(state);
  // luabind has to be opened on a state before classes can be registered in it.
  luabind::open(state);
  ASSERT_TRUE(system->registerScriptClasses(state));
  StillFrameScriptDataItem* panel = system->data().create("panel");
  StillFrameScriptDataItem* left = system->data().create("left");
  ASSERT_TRUE(panel && left);
  left->setItemRect(110, 60, 20, 20);
  // A raw pointer gives the script the item itself without ownership, so the item must live as
  // long as the script uses it.
  luabind::globals(state)["left"] = left;
  const char* script =
      "count = stillframe:count()\n"
      "left_class = left:classof()\n"
      "left.alpha_test = true\n"
      "copy = left:clone('left_copy')\n"
      "copied = copy ~= nil\n"
      "copy.x = 400\n"
      "copied_twice = left:clone('left_copy') ~= nil\n"
      "after = stillframe:count()\n";
  ASSERT_EQ(luaL_dostring(state, script), 0) << lua_tostring(state, -1);
  // Globals are compared as text, so numbers and booleans are expected as "2" or "true".
  const auto global = [state](const char* name) { return luaGlobalText(state, name); };
  EXPECT_EQ(global("count"), "2");
  EXPECT_EQ(global("after"), "3");
  // The script's "Image" is the item itself: what its members change is the
  // item's, and its clone is another item, made once under its name.
  EXPECT_EQ(global("left_class"), "Image");
  EXPECT_TRUE(left->flags & StillFrameScriptDataItem::kAlphaTest);
  EXPECT_FALSE(panel->flags & StillFrameScriptDataItem::kAlphaTest);
  EXPECT_EQ(global("copied"), "true");
  EXPECT_EQ(global("copied_twice"), "false");
  StillFrameScriptDataItem* copy = system->data().findByName("left_copy");
  ASSERT_NE(copy, nullptr);
  // The script sets the flag before it clones, so the copy must carry it; the x set on the copy
  // afterwards must not reach the original.
  EXPECT_TRUE(copy->flags & StillFrameScriptDataItem::kAlphaTest);
  EXPECT_FLOAT_EQ(copy->transform.x, 400.0f);
  EXPECT_FLOAT_EQ(left->transform.x, 110.0f);
  EXPECT_FLOAT_EQ(copy->transform.width, 20.0f);
  system->data().clear();
  lua_close(state);
}

}  // namespace

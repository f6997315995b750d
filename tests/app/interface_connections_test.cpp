// The application connects the 2D interface: key transitions reach its
// input box first and then its mouse buttons, typed characters go to it, the
// buttons read its mouse-event lock, it learns the camera mode, and its
// module manager is the one the application's module services use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/game_time.h"
#include "input/input_system.h"
#include "modules/sf_module_script_manager.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_ui_services.h"

namespace {

// An input box that takes the key 7 and the character 'x'.
class TakingInputBox : public StillFrameInputBox {
 public:
  explicit TakingInputBox(std::vector<std::string>& seen) : m_seen(seen) {}
  bool inputChar(int32_t character) override {
    m_seen.push_back("char " + std::to_string(character));
    return character == 'x';
  }
  bool inputKey(uint32_t id, bool pressed) override {
    m_seen.push_back("key " + std::to_string(id) + (pressed ? " down" : " up"));
    return id == 7;
  }

 private:
  std::vector<std::string>& m_seen;
};

// An application whose interface is made with the taking input box; the
// makers go back to what they were afterwards.
class InterfaceConnections : public ::testing::Test {
 protected:
  InterfaceConnections() : saved(stillFrameMakers()) {
    stillFrameMakers().inputBox = [this] { return std::make_unique<TakingInputBox>(seen); };
  }
  ~InterfaceConnections() override { stillFrameMakers() = saved; }

  RunSurroundings surroundings;
  std::vector<std::string> seen;
  const StillFrameMakers saved;
};

TEST_F(InterfaceConnections, KeysAndCharactersReachTheInterfacesInputBox) {
  {
    Application app;
    ASSERT_NE(nullptr, g_input);
    ASSERT_NE(nullptr, stillFrameSystem());
    const TimeFrame frame;
    EXPECT_TRUE(g_input->interfaceHook().takesKey(7, true, frame));
    EXPECT_FALSE(g_input->interfaceHook().takesKey(8, false, frame));
    EXPECT_TRUE(app.stillFrameInputChar(u'x'));
    EXPECT_FALSE(app.stillFrameInputChar(u'y'));
    EXPECT_EQ(seen, (std::vector<std::string>{"key 7 down", "key 8 up", "char 120", "char 121"}));
    // The module manager the application's services use is the interface's.
    EXPECT_EQ(static_cast<StillFrameModules*>(g_sfModules), &stillFrameSystem()->modules());
  }
  EXPECT_EQ(nullptr, g_sfModules);
}

TEST_F(InterfaceConnections, TheMouseGetsWhatTheBoxLeavesAndTheButtonsReadItsLock) {
  {
    Application app;
    ASSERT_NE(nullptr, g_input);
    ASSERT_NE(nullptr, stillFrameSystem());
    StillFrameData& data = stillFrameSystem()->data();
    InputInterfaceHook& hook = g_input->interfaceHook();
    const TimeFrame frame;
    // The box takes the right button (7): the mouse never sees it.
    EXPECT_TRUE(hook.takesKey(7, true, frame));
    EXPECT_EQ(-1.0, data.pressTime[1]);
    // The left button goes on to the mouse, which records it; no item takes it.
    EXPECT_FALSE(hook.takesKey(6, true, frame));
    EXPECT_NE(-1.0, data.pressTime[0]);
    EXPECT_FALSE(hook.takesKey(6, false, frame));
    EXPECT_EQ(-1.0, data.pressTime[0]);

    data.lockMouseEvents(true);
    hook.setMouseLockCounter(0);
    EXPECT_EQ(1, hook.mouseLockCounter());
    data.lockMouseEvents(false);
    EXPECT_EQ(0, hook.mouseLockCounter());

    app.cameras.cameraMode = CAMERA_MODE_GAME;
    ASSERT_NE(nullptr, stillFrameUiServices());
    EXPECT_EQ(CAMERA_MODE_GAME, stillFrameUiServices()->cameraMode());
    app.flags |= APP_FLAG_FORCE_PLAYER_CAMERA;
    EXPECT_EQ(CAMERA_MODE_PLAYER, stillFrameUiServices()->cameraMode());
  }
}

}  // namespace

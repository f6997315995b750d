// The game core's loading frame reaches the interface held by the render
// core once the application connects it, and nothing after the disconnect.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/game_core_connections.h"
#include "core/game_time.h"
#include "platform/clock.h"
#include "render/render_core.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "world/game_core_services.h"
#include "world/save_game.h"

namespace {

TEST(GameCoreConnections, ALoadingFrameUpdatesTheInterfaceOfTheRenderCore) {
  platform::test::installFakeClock(50.0);
  {
    LogCapture log;
    Application app;
    auto* interface = dynamic_cast<StillFrameSystem*>(app.renderCore->stillFrame.get());
    ASSERT_NE(nullptr, interface);
    // An update pass marks every item of the interface as updated.
    StillFrameScriptDataItem* item = interface->data().create("watched");
    ASSERT_NE(nullptr, item);
    const auto updated = [item] { return (item->flags2 & StillFrameScriptDataItem::kUpdated) != 0; };
    app.gameTime->real3.update(1.0);
    const auto loadingFrame = [&app] {
      app.saveGame->startProgress();
      platform::test::advanceFakeClock(0.5);
      app.saveGame->progressStep(16, 0.0f);
      app.saveGame->finishProgress();
    };

    connectGameCoreServices();
    ASSERT_NE(nullptr, gameCoreServices().frame);
    EXPECT_FALSE(updated());
    loadingFrame();
    EXPECT_TRUE(updated());

    disconnectGameCoreServices();
    EXPECT_EQ(nullptr, gameCoreServices().frame);
    item->flags2 &= ~StillFrameScriptDataItem::kUpdated;
    loadingFrame();
    EXPECT_FALSE(updated());
  }
  platform::test::removeFakeClock();
}

}  // namespace

// The game core's loading frame reaches the interface held by the render
// core once the application connects it, and nothing after the disconnect.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/game_core_connections.h"
#include "core/game_time.h"
#include "platform/clock.h"
#include "render/render_core.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_registry.h"
#include "world/game_core_services.h"
#include "world/save_game.h"

namespace {

TEST(GameCoreConnections, ALoadingFrameUpdatesTheInterfaceOfTheRenderCore) {
  platform::test::installFakeClock(50.0);
  {
    LogCapture log;
    Application app;
    auto* registry = dynamic_cast<StillFrameRegistry*>(app.renderCore->stillFrame.get());
    ASSERT_NE(nullptr, registry);
    app.gameTime->real3.update(1.0);
    const auto loadingFrame = [&app] {
      app.saveGame->startProgress();
      platform::test::advanceFakeClock(0.5);
      app.saveGame->progressStep(16, 0.0f);
      app.saveGame->finishProgress();
    };

    connectGameCoreServices();
    ASSERT_NE(nullptr, gameCoreServices().frame);
    const int32_t before = registry->updates();
    loadingFrame();
    EXPECT_EQ(before + 1, registry->updates());

    disconnectGameCoreServices();
    EXPECT_EQ(nullptr, gameCoreServices().frame);
    loadingFrame();
    EXPECT_EQ(before + 1, registry->updates());
  }
  platform::test::removeFakeClock();
}

}  // namespace

// The application and its game core answer the resource managers' questions
// while they live: the debug exit, the game core's section and the progress.
#include <gtest/gtest.h>

#include <thread>

#include "app/application.h"
#include "render/resource_services.h"
#include "tests/support/test_support.h"
#include "world/save_game.h"

TEST(ApplicationResourceServices, TheManagersReachTheApplicationAndTheGameCore) {
  RunSurroundings surroundings;
  {
    Application app;
    ASSERT_EQ(&app, resourceServices().application);
    ASSERT_EQ(app.saveGame, resourceServices().gameCore);
    EXPECT_FALSE(resourcesInDebugExit());
    app.flags |= APP_FLAG_DEBUG_EXIT;
    EXPECT_TRUE(resourcesInDebugExit());
    app.flags &= ~APP_FLAG_DEBUG_EXIT;

    // The section the allocations spin on is the game core's own.
    app.saveGame->criticalSection.enter();
    bool otherThreadGotIt = true;
    std::thread other([&] {
      platform::CriticalSection& section = resourceServices().gameCore->loaderSection();
      otherThreadGotIt = section.tryEnter();
      if (otherThreadGotIt) section.leave();
    });
    other.join();
    app.saveGame->criticalSection.leave();
    EXPECT_FALSE(otherThreadGotIt);
  }
  EXPECT_EQ(nullptr, resourceServices().application);
  EXPECT_EQ(nullptr, resourceServices().gameCore);
  EXPECT_FALSE(resourcesInDebugExit());
}

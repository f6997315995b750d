// While the application lives, the render lists take the sound system's
// critical section; afterwards they fall back to one of their own.
#include <gtest/gtest.h>

#include <thread>

#include "app/application.h"
#include "render/render_list_services.h"
#include "sound/sound_system.h"
#include "tests/support/test_support.h"

TEST(ApplicationRenderListServices, TheListsTakeTheSoundSystemsSection) {
  RunSurroundings surroundings;
  platform::CriticalSection* during = nullptr;
  {
    Application app;
    ASSERT_NE(g_sound, nullptr);
    EXPECT_EQ(static_cast<RenderListSoundService*>(g_sound), renderListServices().sound);
    during = &renderListSection();
    EXPECT_EQ(during, &g_sound->soundSection());

    // Held by the sound side, it keeps the lists' thread out.
    g_sound->soundSection().enter();
    bool otherThreadGotIt = true;
    std::thread other([&] {
      otherThreadGotIt = renderListSection().tryEnter();
      if (otherThreadGotIt) renderListSection().leave();
    });
    other.join();
    g_sound->soundSection().leave();
    EXPECT_FALSE(otherThreadGotIt);
  }
  EXPECT_EQ(renderListServices().sound, nullptr);
  EXPECT_NE(&renderListSection(), during);
}

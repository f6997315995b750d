// The application gives the 2D interface the main window's cursor: a cursor
// made from an item's image becomes the window's, and none hides it.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/main_window.h"
#include "platform/window.h"
#include "ui/still_frame_ui_services.h"

TEST(StillFrameCursorConnection, TheInterfacesCursorIsTheMainWindows) {
  platform::test::clearMessageQueue();
  {
    Application app;
    ASSERT_TRUE(app.mainWindow->create());
    StillFrameUiServices* services = stillFrameUiServices();
    ASSERT_NE(nullptr, services);
    static const int pixels = 0;
    auto custom = reinterpret_cast<platform::HCURSOR>(&pixels);  // an opaque handle
    services->setCursor(custom);
    EXPECT_EQ(custom, platform::GetCursor());
    EXPECT_EQ(custom, platform::GetClassCursor(app.mainWindow->handle()));
    services->setCursor(nullptr);
    EXPECT_EQ(nullptr, platform::GetClassCursor(app.mainWindow->handle()));
  }
  platform::test::clearMessageQueue();
}

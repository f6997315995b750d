// The main window: activation and the start-up mode, the close paths, cursors,
// the full-screen refusals and size, and the device context with the release
// of the window and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "core/config_store.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/window.h"
#include "script/script_variable.h"
#include "script/script_variables.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// Each test gets a new Application whose window SetUp has already created, so tests that must
// choose the video mode or the display before creation use plain TEST instead. The message queue
// belongs to the test platform and outlives the Application, which is why it is cleared both
// before and after a test.
class MainWindowTest : public ::testing::Test {
 protected:
  // The queue is emptied before the window exists, so messages left by an earlier test cannot
  // reach this one. A failed creation is a fatal failure here, and GoogleTest then skips the test
  // body, so the tests can use the handle unchecked.
  void SetUp() override {
    test::clearMessageQueue();
    ASSERT_TRUE(window().create());
  }
  void TearDown() override { test::clearMessageQueue(); }
  AppMainWindow& window() { return *app.mainWindow; }
  // SendMessageA calls the window procedure directly and returns its answer, so the effects can be
  // checked on the next line without running a message loop.
  LRESULT send(uint32_t message, WPARAM w = 0, LPARAM l = 0) {
    return SendMessageA(window().handle(), message, w, l);
  }
  Application app;
};

}  // namespace

TEST_F(MainWindowTest, CreatesAWindowOfItsClassTitledLoading) {
  test::WindowState s = test::windowState(window().handle());
  EXPECT_EQ("GameDirect3D", s.className);
  EXPECT_EQ("Loading...", s.title);
  EXPECT_TRUE(s.style & WS_CAPTION);
  // A 1024 x 768 client area, centred in the work area.
  RECT client;
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  GetClientRect(window().handle(), &client);
  EXPECT_EQ(1024, client.right);
  EXPECT_EQ(768, client.bottom);
  EXPECT_TRUE(window().create());  // a second create keeps the window
}

TEST_F(MainWindowTest, TheTitleComesFromTheApplicationName) {
  window().setup(nullptr);
  window().setTitle(ansiToWide("Fenwold \xc8\xe3\xf0\xe0"));  // Cyrillic in Windows-1251
  // The title is kept as UTF-16 but read back from the window as Windows-1251 bytes. Both forms
  // are checked, so a loss in either direction shows: byte 0xC8 is U+0418, 0xE3 is U+0433.
  EXPECT_EQ("Fenwold \xc8\xe3\xf0\xe0", test::windowState(window().handle()).title);
  EXPECT_EQ(u"Fenwold \u0418\u0433\u0440\u0430", window().title());
}

TEST_F(MainWindowTest, UpdatingTheTitleAlsoStoresItForTheScripts) {
  ASSERT_TRUE(app.config->loadDefaults());
  ASSERT_TRUE(app.scriptVariables->loadDefaults());
  ScriptVariable* cell = app.scriptVariables->find(VAR_LOCALES, -1, "system.ApplicationName");
  ASSERT_NE(nullptr, cell);
  // A different text goes in first, so the final comparison can only pass if updateTitle
  // overwrites the variable.
  cell->setWString(u"something else");
  window().updateTitle();
  const std::string name = app.config->readString("game", "app_name", "");
  // An empty name would also match an empty title and prove nothing.
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name, test::windowState(window().handle()).title);
  std::u16string stored;
  ASSERT_TRUE(app.scriptVariables->getWString(VAR_LOCALES, "system.ApplicationName", stored));
  EXPECT_EQ(ansiToWide(name), stored);
}

TEST_F(MainWindowTest, TheStartupModeKeepsTheWindowActive) {
  test::activate(window().handle(), false);
  EXPECT_TRUE(window().isActive());  // loading frames go on
  // Ending the start-up mode makes the earlier deactivation count, with no further message sent.
  window().setStartupMode(false);
  EXPECT_FALSE(window().isActive());
  test::activate(window().handle(), true);
  EXPECT_TRUE(window().isActive());
  send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_FALSE(window().isActive());
  send(WM_ACTIVATE, WA_CLICKACTIVE);
  EXPECT_TRUE(window().isActive());
  // The three messages suspend the window in the same way, and WM_EXITMENULOOP resumes it after
  // each of them, not only after the menu loop. Every pass ends active, which is the state the
  // next one needs.
  for (uint32_t m : {WM_ENTERMENULOOP, WM_NCACTIVATE, WM_ENTERSIZEMOVE}) {
    send(m, 0);
    EXPECT_FALSE(window().isActive()) << m;
    send(WM_EXITMENULOOP);
    EXPECT_TRUE(window().isActive()) << m;
  }
  window().setStartupMode(true);
}

TEST(MainWindowClose, ClosingAsksTheScriptsInsteadOfEndingTheProgram) {
  // One close path: the message, its wParam and a log line expected besides the common one, or
  // null where no second line is checked.
  struct Case {
    uint32_t message;
    WPARAM wParam;
    const char* extra;
  } cases[] = {
      {WM_CLOSE, 0, nullptr},
      {WM_QUIT, 0, nullptr},
      {WM_QUERYENDSESSION, 0, "Found Window ShutDown..."},
      {WM_ENDSESSION, 1, "Found Window ShutDown..."},
      {WM_SYSCOMMAND, SC_CLOSE, "Game closed from Task manager..."},
  };
  for (const Case& c : cases) {
    // Closing is a state that stays set, so each case needs its own window; a shared one would
    // already be closing from the case before.
    Application fresh;
    ASSERT_TRUE(fresh.mainWindow->create());
    LogCapture log;
    // Zero is also the answer to WM_QUERYENDSESSION, where it tells Windows that the session may
    // not end.
    EXPECT_EQ(0, SendMessageA(fresh.mainWindow->handle(), c.message, c.wParam, 0));
    EXPECT_TRUE(log.has("Windows message close: Add script event game_close_window();"))
        << c.message;
    if (c.extra) {
      EXPECT_TRUE(log.has(c.extra)) << c.message;
    }
    EXPECT_TRUE(fresh.mainWindow->isClosing());
    EXPECT_TRUE(IsWindow(fresh.mainWindow->handle()));  // the window stays
    EXPECT_EQ(-1, fresh.exitCode);                      // the program goes on
  }
}

TEST_F(MainWindowTest, AltF4RunsTheScriptFunctionAtOnce) {
  LogCapture log;
  // Bit 29 of lParam is the context code, set while Alt is held down; it makes this F4 press an
  // Alt+F4.
  EXPECT_EQ(0, send(WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29));
  EXPECT_TRUE(window().isClosing());
  EXPECT_TRUE(IsWindow(window().handle()));
  EXPECT_EQ(-1, app.exitCode);
}

TEST_F(MainWindowTest, SystemCursorsAreChosenByName) {
  LogCapture log;
  EXPECT_TRUE(window().setSystemCursor(true, "Hand"));
  EXPECT_TRUE(window().systemCursorMode());
  EXPECT_EQ(32649u, systemCursorId(GetCursor()));
  // The class cursor has to change too, because Windows' default handling puts the class cursor
  // back when the mouse moves over the client area.
  EXPECT_EQ(32649u, systemCursorId(GetClassCursor(window().handle())));
  // An unknown name logs the error and leaves the cursor as it was.
  EXPECT_FALSE(window().setSystemCursor(true, "bogus"));
  EXPECT_TRUE(log.contains("bogus"));
  EXPECT_EQ(32649u, systemCursorId(GetCursor()));
  EXPECT_TRUE(window().setSystemCursor(false, nullptr));
  EXPECT_FALSE(window().systemCursorMode());
}

TEST_F(MainWindowTest, ACustomCursorIsShownAtOnceOutsideSystemCursorMode) {
  // Only the address matters: it gives a non-null handle value to compare, and the pixel itself is
  // never read here.
  static const int pixels = 0;
  HCURSOR custom = reinterpret_cast<HCURSOR>(&pixels);  // an opaque handle
  window().setCursor(custom);
  EXPECT_EQ(custom, GetCursor());
  EXPECT_EQ(custom, GetClassCursor(window().handle()));
  // Without a chosen cursor, deactivating shows the Windows cursor and
  // activating hides it (unless it is kept).
  window().setCursor(nullptr);
  window().refreshCursor(false, true);
  EXPECT_EQ(nullptr, GetCursor());
}

TEST(MainWindowFullscreen, RefusesMovingSizingAndPowerDown) {
  test::clearMessageQueue();
  Application app;
  // The mode is set before create, which picks the window style and size from it.
  app.mainWindow->setVideoMode(800, 600, true);
  ASSERT_TRUE(app.mainWindow->create());
  HWND w = app.mainWindow->handle();
  EXPECT_TRUE(GetWindowStyle(w) & WS_POPUP);
  EXPECT_EQ(0, SendMessageA(w, WM_SYSCOMMAND, SC_MOVE, 0));
  EXPECT_EQ(0, SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0));
  EXPECT_EQ(1, SendMessageA(w, WM_SYSCOMMAND, SC_MONITORPOWER, 0));
  // Even the corner counts as client area, so there is no caption or border to drag.
  EXPECT_EQ(HTCLIENT, SendMessageA(w, WM_NCHITTEST, 0, 0));
  float x = 0, y = 0;
  // With the 800 x 600 mode, 400 / 800 gives 0.5, while 900 / 600 gives 1.5 and is cut to 1.
  app.mainWindow->screenToNormalized(400, 900, &x, &y);
  EXPECT_FLOAT_EQ(0.5f, x);
  EXPECT_FLOAT_EQ(1.0f, y);  // clamped in full screen
}

TEST_F(MainWindowTest, WindowedPointsMapToTheClientArea) {
  RECT r;
  GetWindowRect(window().handle(), &r);
  RECT client;
  GetClientRect(window().handle(), &client);
  POINT origin{0, 0};
  ClientToScreen(window().handle(), &origin);
  float x = 0, y = 0;
  // The point is the middle of the 1024 x 768 client area, offset by the client origin on the
  // screen and not by the outer window corner, which lies beyond the border and caption.
  window().screenToNormalized(float(origin.x + 512), float(origin.y + 384), &x, &y);
  EXPECT_NEAR(0.5f, x, 0.01f);
  EXPECT_NEAR(0.5f, y, 0.01f);
  window().screenToNormalized(float(r.left - 500), float(r.top + 26), &x, &y);
  EXPECT_LT(x, 0.0f);  // not clamped when windowed
}

TEST(MainWindowSize, ATooWideWindowShrinksToTheWorkAreaKeepingTheAspect) {
  test::setWorkArea(RECT{0, 0, 800, 700});
  Application app;
  app.mainWindow->setVideoMode(1600, 900, false);
  ASSERT_TRUE(app.mainWindow->create());
  RECT r;
  GetWindowRect(app.mainWindow->handle(), &r);
  // The width is cut from 1600 to 800, so the height halves from 900 to 450. The window is then
  // centred: (700 - 450) / 2 puts its top at 125.
  EXPECT_EQ(800, r.right - r.left);
  EXPECT_EQ(450, r.bottom - r.top);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(125, r.top);
  // The work area is shared by all tests of the program, so the usual one is put back.
  test::setWorkArea(RECT{0, 0, 1920, 1040});
}

namespace {

// The system messages (SysError) of a capture, in order.
std::vector<std::string> windowSystemErrors(const LogCapture& log) {
  std::vector<std::string> out;
  for (const LogMessage& m : log.messages()) {
    // Other levels are dropped, so callers can compare the whole list and an unexpected system
    // error fails the test.
    if (m.level == LOG_SYSERROR) out.push_back(m.text);
  }
  return out;
}

}  // namespace

TEST(MainWindowFullscreen, TheWindowIsAsLargeAsItsMonitorOrElseTheVideoMode) {
  const struct {
    const char* what;
    bool monitor;
    RECT window;  // as origin and size, and so the work area
  } cases[] = {
      {"with the monitor", true, RECT{0, 0, 1280, 720}},
      {"without a monitor", false, RECT{0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::clearMessageQueue();
    test::resetDisplay();
    test::setScreenSize(1280, 720);
    test::setMonitorAbsent(!c.monitor);
    {
      // The inner block ends the Application, and its window with it, before the display is reset
      // below.
      Application app;
      app.mainWindow->setVideoMode(800, 600, true);
      ASSERT_TRUE(app.mainWindow->create());
      RECT r;
      GetWindowRect(app.mainWindow->handle(), &r);
      EXPECT_EQ(c.window.left, r.left);
      EXPECT_EQ(c.window.top, r.top);
      EXPECT_EQ(c.window.right, r.right - r.left);
      EXPECT_EQ(c.window.bottom, r.bottom - r.top);
      const RECT area = app.mainWindow->workArea();
      EXPECT_EQ(c.window.left, area.left);
      EXPECT_EQ(c.window.top, area.top);
      EXPECT_EQ(c.window.right, area.right);
      EXPECT_EQ(c.window.bottom, area.bottom);
      // Points still map through the video mode's rectangle.
      float x = 0, y = 0;
      // In the first case the window is 1280 wide, where 400 would map to 0.3125; 0.5 shows that
      // the 800 x 600 mode is the divisor.
      app.mainWindow->screenToNormalized(400, 300, &x, &y);
      EXPECT_FLOAT_EQ(0.5f, x);
      EXPECT_FLOAT_EQ(0.5f, y);
    }
    test::resetDisplay();
    test::setScreenSize(1920, 1080);
  }
}

TEST(MainWindowDeviceContext, CreateTakesItAndDestroyGivesItBackWithTheWindowAndClass) {
  const struct {
    const char* what;
    bool fullscreen;
    int restores;  // of the display mode
  } cases[] = {
      {"windowed", false, 0},
      {"full screen", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::clearMessageQueue();
    test::resetDisplay();
    Application app;
    AppMainWindow& window = *app.mainWindow;
    window.setVideoMode(800, 600, c.fullscreen);
    LogCapture log;
    ASSERT_TRUE(window.create());
    // The handle is copied because the window object forgets its own on destruction, and the
    // checks below still need it.
    HWND handle = window.handle();
    ASSERT_NE(nullptr, window.deviceContext());
    EXPECT_EQ(1, test::windowDcHeld(handle));
    EXPECT_TRUE(window.destroyWindow());
    EXPECT_EQ(0, test::windowDcHeld(handle));
    EXPECT_EQ(nullptr, window.deviceContext());
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(nullptr, window.handle());
    // Only a full-screen window has a display mode to give back. The count is absolute, hence the
    // display reset at the start of each case.
    EXPECT_EQ(c.restores, test::displayRestoreCount());
    EXPECT_TRUE(windowSystemErrors(log).empty()) << ::testing::PrintToString(log.texts());
    // The class went with it: the window can be made again.
    ASSERT_TRUE(window.create());
    EXPECT_EQ(1, test::windowDcHeld(window.handle()));
    test::resetDisplay();
  }
}

TEST(MainWindowDeviceContext, WithoutADeviceContextNoWindowIsLeft) {
  test::clearMessageQueue();
  Application app;
  AppMainWindow& window = *app.mainWindow;
  LogCapture log;
  // The first argument is the error for taking a device context, the second for releasing one;
  // zero lets that step succeed.
  test::setWindowDcFailures(ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_FALSE(window.create());
  test::setWindowDcFailures(0, 0);
  EXPECT_EQ(nullptr, window.handle());
  EXPECT_EQ(nullptr, window.deviceContext());
  // Comparing the whole list also shows that cleaning up the half-made window logs no further
  // system error.
  EXPECT_EQ(std::vector<std::string>{"Can't Create A Device Context."}, windowSystemErrors(log));
  // Destroyed with its class on the way out: the next creation works.
  ASSERT_TRUE(window.create());
  EXPECT_NE(nullptr, window.deviceContext());
}

TEST(MainWindowDeviceContext, AFailedReleaseIsLoggedWithTheSystemsErrorAndTheReleaseGoesOn) {
  const struct {
    const char* what;
    uint32_t error;
    const char* line;
  } cases[] = {
      {"a known error", ERROR_DC_NOT_FOUND, "System Error 1425: Invalid device context (DC) handle."},
      {"an error without a text", 0xDEADu, "Unknown System Error 57005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::clearMessageQueue();
    Application app;
    AppMainWindow& window = *app.mainWindow;
    ASSERT_TRUE(window.create());
    HWND handle = window.handle();
    LogCapture log;
    test::setWindowDcFailures(0, c.error);
    // A failed release of the device context does not make the result false.
    EXPECT_TRUE(window.destroyWindow());
    test::setWindowDcFailures(0, 0);
    // The system's error text comes first, then the line naming the step that failed.
    EXPECT_EQ((std::vector<std::string>{c.line, "Release Device Context Failed."}),
              windowSystemErrors(log));
    EXPECT_FALSE(IsWindow(handle));  // the window still went
    EXPECT_EQ(nullptr, window.deviceContext());
    ASSERT_TRUE(window.create());  // and so did the class
  }
}

TEST(MainWindowDeviceContext, AWindowGoneBeforeItsReleaseIsLogged) {
  test::clearMessageQueue();
  Application app;
  AppMainWindow& window = *app.mainWindow;
  ASSERT_TRUE(window.create());
  // The window is destroyed behind the object's back, so the object still holds a handle that is
  // no longer valid.
  ASSERT_TRUE(DestroyWindow(window.handle()));
  LogCapture log;
  EXPECT_TRUE(window.destroyWindow());
  // The list is exact: only the window release is reported, with no line about the device context.
  EXPECT_EQ((std::vector<std::string>{"System Error 1400: Invalid window handle.",
                                      "Could Not Release hWnd."}),
            windowSystemErrors(log));
  EXPECT_EQ(nullptr, window.handle());
  // The class was still unregistered.
  ASSERT_TRUE(window.create());
}

// The pump's observers (how the input devices see the window's messages)
// and the characters of a host's key message while it is dispatched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keyboard_input.h"
#include "platform/window.h"

using namespace platform;

namespace {

// What the observers and the window procedure saw, in order, while a test
// of this file has its window.
HWND g_window = nullptr;
std::vector<std::string> g_seen;

std::string nameOf(uint32_t message) {
  switch (message) {
    case WM_KEYDOWN: return "keydown";
    case WM_MOUSEMOVE: return "mousemove";
    case WM_USER: return "user";
    default: return std::to_string(message);
  }
}

void observeMessage(const MSG& msg) {
  if (g_window && msg.hwnd == g_window) g_seen.push_back("observer " + nameOf(msg.message));
}

void observeForeground() {
  if (g_window) g_seen.push_back("foreground");
}

// The window's side: what it saw, and for key downs what ToUnicodeEx
// answered, also from inside a message dispatched while it handles a key.
std::u16string g_typed;
std::u16string g_typedInside;
bool g_insideHadText = true;

LRESULT recordingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  if (w != g_window) return DefWindowProcA(w, m, wp, lp);
  if (m == WM_KEYDOWN || m == WM_MOUSEMOVE || m == WM_USER) g_seen.push_back("window " + nameOf(m));
  if (m == WM_USER) g_insideHadText = dispatchedKeyText() != nullptr;
  if (m == WM_KEYDOWN) {
    char16_t out[8];
    g_typed.assign(out, size_t(ToUnicodeEx(uint32_t(wp), 0, out, 8)));
    if (lp == 1) {
      MSG inner;
      inner.hwnd = w;
      inner.message = WM_USER;
      DispatchMessageA(&inner);
      g_typedInside.assign(out, size_t(ToUnicodeEx(uint32_t(wp), 0, out, 8)));
    }
  }
  return 0;
}

class WindowObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(addWindowObserver(WindowObserver{observeMessage, observeForeground}));
    test::clearMessageQueue();
    WNDCLASSA wc;
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "WindowObserverTest";
    ASSERT_TRUE(RegisterClassA(&wc));
    g_window = CreateWindowExA(0, "WindowObserverTest", "", WS_POPUP, 0, 0, 64, 64);
    ASSERT_NE(nullptr, g_window);
    g_seen.clear();
  }
  void TearDown() override {
    HWND w = g_window;
    g_window = nullptr;
    DestroyWindow(w);
    UnregisterClassA("WindowObserverTest");
    test::clearMessageQueue();
  }
  static void pumpAll() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
};

}  // namespace

TEST_F(WindowObserverTest, ObserversSeeEveryDispatchedMessageBeforeTheWindowOnce) {
  // A second registration of the same functions adds nothing.
  ASSERT_TRUE(addWindowObserver(WindowObserver{observeMessage, observeForeground}));
  PostMessageA(g_window, WM_KEYDOWN, 'A', 0);
  PostMessageA(g_window, WM_MOUSEMOVE, 0, 0x00050004);
  PostMessageA(g_window, WM_USER, 0, 0);
  pumpAll();
  EXPECT_EQ((std::vector<std::string>{"observer keydown", "window keydown", "observer mousemove",
                                      "window mousemove", "observer user", "window user"}),
            g_seen);
  // A message sent straight to the window is not dispatched by the pump.
  g_seen.clear();
  SendMessageA(g_window, WM_USER, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"window user"}), g_seen);
}

TEST_F(WindowObserverTest, ForegroundObserversHearEveryChangeOfTheForegroundWindow) {
  test::activate(g_window, true);
  ASSERT_EQ(g_window, GetForegroundWindow());
  EXPECT_EQ(1, std::count(g_seen.begin(), g_seen.end(), "foreground"));
  test::activate(g_window, false);
  EXPECT_EQ(2, std::count(g_seen.begin(), g_seen.end(), "foreground"));
  test::activate(g_window, true);
  g_seen.clear();
  // Destroying the foreground window changes the foreground too.
  DestroyWindow(g_window);
  EXPECT_EQ(nullptr, GetForegroundWindow());
  EXPECT_EQ(1, std::count(g_seen.begin(), g_seen.end(), "foreground"));
}

TEST_F(WindowObserverTest, AHostKeyMessageCarriesItsCharactersOnlyWhileItIsDispatched) {
  EXPECT_EQ(nullptr, dispatchedKeyText());
  // The host's layout typed a character the key's own layout does not give;
  // lParam 1 has the window dispatch another message while it handles it.
  ASSERT_TRUE(postKeyMessage(g_window, WM_KEYDOWN, 'A', 1, u"\u00e4"));
  pumpAll();
  EXPECT_EQ(u"\u00e4", g_typed);
  EXPECT_FALSE(g_insideHadText) << "a message dispatched inside has no characters of the key";
  EXPECT_EQ(u"\u00e4", g_typedInside) << "the key's characters come back after the inner one";
  EXPECT_EQ(nullptr, dispatchedKeyText());
  // A key message of the program's own has the layout's character.
  PostMessageA(g_window, WM_KEYDOWN, 'A', 0);
  pumpAll();
  EXPECT_EQ(u"a", g_typed);
}

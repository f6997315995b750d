// Desktop composition (absent here, or a registered stand-in) and the
// clipboard.
#include <gtest/gtest.h>

#include "app/clipboard.h"
#include "app/dwm.h"
#include "platform/clipboard.h"
#include "platform/dwm.h"
#include "platform/library.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

int g_compositionCalls = 0;
// Starts at 99, which is neither of the two policies expected below, so a policy that was never
// set cannot pass for one.
uint32_t g_policy = 99;

HRESULT isEnabled(int32_t* on) {
  *on = 1;
  return S_OK;
}
HRESULT enableComposition(uint32_t) {
  ++g_compositionCalls;
  return S_OK;
}
HRESULT setAttribute(HWND, uint32_t, const void* value, uint32_t) {
  g_policy = *static_cast<const uint32_t*>(value);
  return S_OK;
}
// Fails so that the FAILED line gets logged; the test still expects the NON-Client line, so one
// refused step must not end apply.
HRESULT blur(HWND, const DWM_BLURBEHIND*) { return E_FAIL; }

}  // namespace

TEST(Dwm, WithoutTheLibraryCompositionIsLeftAlone) {
  LogCapture log;
  Dwm::check();
  EXPECT_TRUE(log.has("DWM: Failed"));
  EXPECT_FALSE(Dwm::loaded());
  Dwm::apply(true);
  // The one message is the failure that check logged.
  EXPECT_EQ(1u, log.messages().size());  // apply did nothing
}

TEST(Dwm, WithTheLibraryEachDeviceCreationSwitchesCompositionOff) {
  // The library has to be registered before check looks for it.
  test::registerLibrary("DWMAPI.DLL",
                        {{"DwmIsCompositionEnabled", reinterpret_cast<FARPROC>(&isEnabled)},
                         {"DwmEnableComposition", reinterpret_cast<FARPROC>(&enableComposition)},
                         {"DwmSetWindowAttribute", reinterpret_cast<FARPROC>(&setAttribute)},
                         {"DwmEnableBlurBehindWindow", reinterpret_cast<FARPROC>(&blur)}});
  LogCapture log;
  Dwm::check();
  EXPECT_TRUE(log.has("DWM: check composition API..."));
  EXPECT_TRUE(log.has("DWM: Success. Initialize interface..."));
  Dwm::apply(true);
  EXPECT_TRUE(log.has("DWM: Disable composition: SUCESS"));
  EXPECT_TRUE(log.has("DWM: Disable blur window window: FAILED"));
  EXPECT_TRUE(log.has("DWM: Disable NON-Client render: SUCESS"));
  EXPECT_EQ(DWMNCRP_DISABLED, g_policy);
  Dwm::apply(false);
  EXPECT_TRUE(log.has("DWM: Enable NON-Client render: SUCESS"));
  EXPECT_EQ(DWMNCRP_USEWINDOWSTYLE, g_policy);
  EXPECT_EQ(2, g_compositionCalls);
  Dwm::release();
  EXPECT_TRUE(log.has("Release DWM interface"));
  EXPECT_EQ(0, test::loadedLibraryCount());
  // A library left registered would break the test that expects none.
  test::unregisterLibrary("dwmapi.dll");
}

TEST(Clipboard, RoundTripsTextAndRefusesAnImageOnlyClipboard) {
  std::string text;
  ASSERT_TRUE(clipboardSetText("copy \xc8\xe3\xf0\xe0"));
  ASSERT_TRUE(clipboardGetText(&text));
  EXPECT_EQ("copy \xc8\xe3\xf0\xe0", text);

  // Empty text is still text: the read succeeds and replaces the earlier string.
  ASSERT_TRUE(clipboardSetText(""));
  ASSERT_TRUE(clipboardGetText(&text));
  EXPECT_EQ("", text);

  // Emptying first drops the text format, so only the bitmap is left to find.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, "img", 3);
  CloseClipboard();
  EXPECT_FALSE(clipboardGetText(&text));

  // The busy state outlives the test unless it is switched back.
  test::setClipboardBusy(true);
  EXPECT_FALSE(clipboardSetText("x"));
  EXPECT_FALSE(clipboardGetText(&text));
  test::setClipboardBusy(false);
}

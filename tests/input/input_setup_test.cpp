// The input setup: the Windows mouse speed saved at start, changed with the
// mouse sensitivity and put back once.
#include "input/input_setup.h"

#include <gtest/gtest.h>

#include "platform/system_parameters.h"
#include "tests/support/test_support.h"

namespace {

// Checks how the setup handles the Windows mouse speed: the constructor reads and keeps it,
// setMouseSensitivity changes it together with the cursor sensitivity, and restoreMouseSpeed puts
// it back. A kept value of 0 means there is nothing to restore, which covers both a failed read
// and a restore already done.
class InputSetupTest : public ::testing::Test {
 protected:
  // The simulated system state is global, so it is reset before and after each test.
  InputSetupTest() { platform::test::resetSystemParameters(); }
  ~InputSetupTest() override { platform::test::resetSystemParameters(); }
  LogCapture log;
};

TEST_F(InputSetupTest, DefaultsOfTheTuning) {
  InputSetup setup;
  EXPECT_FLOAT_EQ(0.8f, setup.cursorSensitivityX);
  EXPECT_FLOAT_EQ(0.8f, setup.cursorSensitivityY);
  EXPECT_FLOAT_EQ(0.25f, setup.cameraSensitivityX);
  EXPECT_FLOAT_EQ(0.25f, setup.cameraSensitivityY);
  EXPECT_FLOAT_EQ(0.25f, setup.wheelSensitivity);
  EXPECT_EQ(0, setup.invertCamera);
  EXPECT_FLOAT_EQ(0.5f, setup.buttonHoldLimit);
  EXPECT_FLOAT_EQ(0.5f, setup.buttonRepeatPeriod);
}

TEST_F(InputSetupTest, TheSpeedIsSavedChangedAndRestoredOnce) {
  // Must come before the setup is built, because its constructor reads the speed.
  platform::test::setMouseSpeed(7);
  InputSetup setup;
  EXPECT_EQ(7, setup.savedMouseSpeed);
  EXPECT_TRUE(log.has("Save current windows mouse speed: 7"));
  setup.setMouseSensitivity(50.0f);
  EXPECT_FLOAT_EQ(0.8f, setup.cursorSensitivityX);
  EXPECT_FLOAT_EQ(0.8f, setup.cursorSensitivityY);
  EXPECT_EQ(10, platform::test::mouseSpeed());
  // 50 maps to 1 + 0.5 * 19 = 10.5, which ends up as speed 10. The setting is worked out from that
  // speed: 9 / 19 is 47.37 percent.
  EXPECT_NEAR(47.37f, setup.mouseSensitivitySetting(), 0.005f);
  setup.setMouseSensitivity(0.0f);
  EXPECT_EQ(1, platform::test::mouseSpeed());
  EXPECT_FLOAT_EQ(0.1f, setup.cursorSensitivityX);
  setup.setMouseSensitivity(100.0f);
  EXPECT_EQ(20, platform::test::mouseSpeed());
  EXPECT_NEAR(100.0f, setup.mouseSensitivitySetting(), 0.001f);

  setup.restoreMouseSpeed();
  setup.restoreMouseSpeed();
  EXPECT_EQ(7, platform::test::mouseSpeed());
  EXPECT_EQ(1, log.count("Restore windows mouse speed: 7"));
  EXPECT_EQ(0, setup.savedMouseSpeed);
  // Three changes and one restore; the second restore sets nothing.
  EXPECT_EQ(4, platform::test::mouseSpeedSetCount());
}

TEST_F(InputSetupTest, AFailingReadTurnsTheFeatureOff) {
  platform::test::setMouseSpeed(7);
  platform::test::setMouseSpeedReadFails(true);
  InputSetup setup;
  EXPECT_EQ(0, setup.savedMouseSpeed);
  ASSERT_EQ(1u, log.messages().size());
  EXPECT_EQ("Fail to get current cursor speed. Disable cursor speed feature",
            log.messages()[0].text);
  EXPECT_EQ(LOG_SYSERROR, log.messages()[0].level);
  setup.setMouseSensitivity(50.0f);
  EXPECT_EQ(7, platform::test::mouseSpeed());
  EXPECT_EQ(0, platform::test::mouseSpeedSetCount());
  // The setting comes back from the cursor sensitivity instead.
  EXPECT_NEAR(50.0f, setup.mouseSensitivitySetting(), 0.001f);
  setup.restoreMouseSpeed();
  EXPECT_FALSE(log.contains("Restore windows mouse speed"));
  EXPECT_EQ(0, platform::test::mouseSpeedSetCount());
}

}  // namespace

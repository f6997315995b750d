// The shell and process requests of the platform layer: each request is
// recorded as asked, arguments stay whole, nothing starts, and an
// unavailable shell refuses.
#include <gtest/gtest.h>

#include "platform/shell.h"
#include "platform/window.h"

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::clearShellRequests(); }
  void TearDown() override {
    platform::test::setShellUnavailable(false);
    platform::test::clearShellRequests();
  }
};

}  // namespace

TEST_F(ShellTest, ProcessArgumentsAreRecordedWholeAndNothingStarts) {
  const std::vector<std::string> arguments = {"C:\\game\\a folder", "x\" & calc", ""};
  EXPECT_TRUE(platform::startProcess("explorer", arguments, platform::SW_SHOWNORMAL));
  const auto requests = platform::test::shellRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(platform::test::ShellRequest::Process, requests[0].kind);
  EXPECT_EQ("explorer", requests[0].program);
  EXPECT_EQ(arguments, requests[0].arguments);
  EXPECT_EQ(platform::SW_SHOWNORMAL, requests[0].show);
  EXPECT_EQ(0, platform::test::processesStarted());
}

TEST_F(ShellTest, ShellOpenAnswersAboveThirtyTwoAndRecordsTheTarget) {
  const intptr_t result = platform::ShellExecuteA(nullptr, "open", "https://example.org", nullptr,
                                                  nullptr, platform::SW_SHOWNORMAL);
  EXPECT_GT(result, platform::SHELL_RESULT_OK_ABOVE);
  const auto requests = platform::test::shellRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(platform::test::ShellRequest::Shell, requests[0].kind);
  EXPECT_EQ("open", requests[0].verb);
  EXPECT_EQ("https://example.org", requests[0].program);
  EXPECT_TRUE(requests[0].arguments.empty());
  EXPECT_EQ(0, platform::test::processesStarted());
}

TEST_F(ShellTest, RequestsThatCannotBeMadeAreRefusedAndNotRecorded) {
  EXPECT_FALSE(platform::startProcess("", {"x"}, platform::SW_SHOWNORMAL));
  EXPECT_EQ(platform::SE_ERR_FNF,
            platform::ShellExecuteA(nullptr, "open", "", nullptr, nullptr, 1));
  EXPECT_EQ(platform::SE_ERR_FNF,
            platform::ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, 1));
  platform::test::setShellUnavailable(true);
  EXPECT_FALSE(platform::startProcess("explorer", {"x"}, platform::SW_SHOWNORMAL));
  EXPECT_LE(platform::ShellExecuteA(nullptr, "open", "https://example.org", nullptr, nullptr, 1),
            platform::SHELL_RESULT_OK_ABOVE);
  EXPECT_TRUE(platform::test::shellRequests().empty());
}

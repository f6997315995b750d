// The system's texts of error codes: known codes give their text without a
// line end, unknown codes and small buffers give nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"

TEST(ErrorText, KnownCodesGiveTheSystemsText) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {platform::ERROR_SUCCESS, "The operation completed successfully."},
      {platform::ERROR_ACCESS_DENIED, "Access is denied."},
      {platform::ERROR_NOT_ENOUGH_MEMORY,
       "Not enough memory resources are available to process this command."},
      {platform::ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
      {platform::ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
      {platform::ERROR_DC_NOT_FOUND, "Invalid device context (DC) handle."},
  };
  for (const auto& c : cases) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    const uint32_t length = platform::FormatMessageA(c.code, buffer, sizeof buffer);
    EXPECT_EQ(std::strlen(c.text), length) << c.code;
    EXPECT_STREQ(c.text, buffer) << c.code;
  }
}

TEST(ErrorText, UnknownCodesAndSmallBuffersGiveNothing) {
  char buffer[64];
  std::strcpy(buffer, "untouched");
  EXPECT_EQ(0u, platform::FormatMessageA(0xDEADu, buffer, sizeof buffer));
  EXPECT_STREQ("untouched", buffer);
  // "Access is denied." needs 18 bytes with its terminator.
  EXPECT_EQ(0u, platform::FormatMessageA(platform::ERROR_ACCESS_DENIED, buffer, 17));
  EXPECT_STREQ("untouched", buffer);
  EXPECT_EQ(17u, platform::FormatMessageA(platform::ERROR_ACCESS_DENIED, buffer, 18));
  EXPECT_EQ(0u, platform::FormatMessageA(platform::ERROR_ACCESS_DENIED, nullptr, 64));
}

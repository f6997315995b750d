// The user's name: the password entry's, else $USER, as UTF-16 into a
// buffer of the caller's capacity.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace {

class UserNameTest : public ::testing::Test {
 protected:
  UserNameTest() {
    const char* user = std::getenv("USER");
    m_hadUser = user != nullptr;
    if (user) m_user = user;
  }
  ~UserNameTest() override {
    platform::test::hidePasswordEntry(false);
    if (m_hadUser) {
      setenv("USER", m_user.c_str(), 1);
    } else {
      unsetenv("USER");
    }
  }

 private:
  bool m_hadUser = false;
  std::string m_user;
};

TEST_F(UserNameTest, WithoutAPasswordEntryTheEnvironmentNamesTheUser) {
  struct Case {
    const char* user;  // null: unset
    uint32_t capacity;
    bool result;
    std::u16string name;
    uint32_t size;
  };
  const Case cases[] = {
      {"ann", 16, true, u"ann", 4},
      {"\xD0\x97\xD0\xBE\xD1\x8F", 16, true, u"\u0417\u043E\u044F", 4},
      {"ann", 4, true, u"ann", 4},
      {"ann", 3, false, u"", 4},
      {"", 16, false, u"", 16},
      {nullptr, 16, false, u"", 16},
  };
  platform::test::hidePasswordEntry(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user ? c.user : "(unset)");
    if (c.user) {
      setenv("USER", c.user, 1);
    } else {
      unsetenv("USER");
    }
    char16_t buffer[16] = {u'x'};
    uint32_t size = c.capacity;
    EXPECT_EQ(c.result, platform::GetUserNameW(buffer, &size));
    EXPECT_EQ(c.size, size);
    if (c.result) {
      EXPECT_EQ(c.name, std::u16string(buffer));
    }
  }
  uint32_t size = 16;
  EXPECT_FALSE(platform::GetUserNameW(nullptr, &size));
}

TEST_F(UserNameTest, ThePasswordEntryComesBeforeTheEnvironment) {
  const struct passwd* entry = ::getpwuid(::getuid());
  if (!entry || !entry->pw_name || !entry->pw_name[0]) GTEST_SKIP() << "no password entry";
  setenv("USER", "someone-else", 1);
  char16_t buffer[256];
  uint32_t size = 256;
  ASSERT_TRUE(platform::GetUserNameW(buffer, &size));
  const std::string expected = entry->pw_name;
  // Account names are plain ASCII here.
  EXPECT_EQ(std::u16string(expected.begin(), expected.end()), std::u16string(buffer));
  EXPECT_EQ(uint32_t(expected.size() + 1), size);
}

}  // namespace

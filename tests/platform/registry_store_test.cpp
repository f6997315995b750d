// The registry store's file under names it cannot hold and writes that
// fail: neither may move or lose the values already stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;

class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    m_saved = old ? old : "";
    m_hadValue = old != nullptr;
    setenv("XDG_DATA_HOME", m_home.host().c_str(), 1);
  }
  void TearDown() override {
    if (m_hadValue) {
      setenv("XDG_DATA_HOME", m_saved.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  LONG setNumber(const char* keyPath, const char* name, uint32_t value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS, &key, nullptr);
    if (result != LONG(ERROR_SUCCESS)) return result;
    result = RegSetValueExA(key, name, REG_DWORD, &value, sizeof value);
    RegCloseKey(key);
    return result;
  }

  TempDir m_home;
  std::string m_saved;
  bool m_hadValue = false;
};

TEST_F(RegistryStoreTest, NamesWithControlCharactersAreRefused) {
  ASSERT_EQ(LONG(ERROR_SUCCESS), setNumber("Software\\A", "count", 1));
  const std::string before = m_home.readFile("registry.txt");
  struct Case {
    const char* keyPath;
    const char* name;
  };
  const Case cases[] = {{"Software\\A\n[HKEY_LOCAL_MACHINE\\Software\\B]", "count"},
                        {"Software\\A\r", "count"},
                        {"Software\\A", "count\"=dword:00000009\n\"x"},
                        {"Software\\A", "tab\there"}};
  for (const Case& c : cases) {
    EXPECT_EQ(LONG(ERROR_INVALID_PARAMETER), setNumber(c.keyPath, c.name, 9)) << c.name;
    HKEY key = nullptr;
    if (c.keyPath != std::string("Software\\A")) {
      EXPECT_EQ(LONG(ERROR_INVALID_PARAMETER),
                RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.keyPath, 0, KEY_READ, &key));
      EXPECT_EQ(nullptr, key);
    }
  }
  EXPECT_EQ(before, m_home.readFile("registry.txt"));
}

TEST_F(RegistryStoreTest, AFailedWriteKeepsThePreviousStore) {
  ASSERT_EQ(LONG(ERROR_SUCCESS), setNumber("Software\\A", "count", 1));
  const std::string before = m_home.readFile("registry.txt");
  // The file beside the store cannot be written: a folder holds its name.
  std::filesystem::create_directory(m_home.hostPath("registry.txt.tmp"));
  EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), setNumber("Software\\A", "count", 2));
  EXPECT_EQ(before, m_home.readFile("registry.txt"));
  std::filesystem::remove(m_home.hostPath("registry.txt.tmp"));
  EXPECT_EQ(LONG(ERROR_SUCCESS), setNumber("Software\\A", "count", 2));
  EXPECT_NE(std::string::npos, m_home.readFile("registry.txt").find("\"count\"=dword:00000002"));
  EXPECT_FALSE(std::filesystem::exists(m_home.hostPath("registry.txt.tmp")));
}

}  // namespace

/*
 * Checks reading, creating and writing registry keys that are kept in a text file, registry.txt.
 * The fixture points XDG_DATA_HOME at a temporary folder before each test body, so a key opened
 * there finds only what that test put in the store. Tests either write the text by hand and read
 * it through RegistryKey, or write through RegistryKey and look at the text. Where the exact error
 * code or size matters, they call the platform's Reg functions on the same store.
 */
#include "files/registry_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Each test has its own application-data folder and so its own store.
class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    // A std::string can't be built from null, and an unset variable differs from an empty one, so
    // m_hadValue records which it was for TearDown.
    m_saved = old ? old : "";
    m_hadValue = old != nullptr;
    setenv("XDG_DATA_HOME", m_home.host().c_str(), 1);
  }
  void TearDown() override {
    // Restores the process-wide variable, which would otherwise keep pointing at this test's
    // folder for whatever runs next.
    if (m_hadValue) {
      setenv("XDG_DATA_HOME", m_saved.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  void writeStore(const std::string& text) { m_home.writeFile("registry.txt", text); }
  std::string store() const { return m_home.readFile("registry.txt"); }

  TempDir m_home;
  std::string m_saved;
  bool m_hadValue = false;
};

}  // namespace

TEST_F(RegistryKeyTest, TheStoreFileLiesInTheApplicationDataFolder) {
  // The other tests rely on this: writeStore() and store() use the folder directly, so the
  // platform code must resolve to the same file.
  EXPECT_EQ(platform::test::registryFilePath(), m_home.hostPath("registry.txt"));
}

TEST_F(RegistryKeyTest, ReadsValuesAUserWrote) {
  writeStore(
      "; set by hand\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Fenwold\\Jarvik]\n"
      "\"lang\"=\"de\"\n"
      "\"Count\"=dword:0000002a\n"
      "\"quoted\"=\"a \\\"b\\\" \\\\ c\"\n"
      "garbage line\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n"
      "\"lang\"=\"fr\"\n");
  RegistryKey key;
  // Differs in case from the stored path on purpose: key names, like the value names below, match
  // without regard to case.
  ASSERT_TRUE(key.open(platform::HKEY_LOCAL_MACHINE, "software\\FENWOLD\\jarvik"));
  EXPECT_FALSE(key.created());
  std::string text;
  EXPECT_TRUE(key.readString("LANG", &text));
  EXPECT_EQ(text, "de");
  EXPECT_TRUE(key.readString("quoted", &text));
  // The stored text has a backslash before each inner quote and before the backslash itself;
  // reading removes one level of these.
  EXPECT_EQ(text, "a \"b\" \\ c");
  uint32_t count = 0;
  EXPECT_TRUE(key.readValue("count", &count));
  EXPECT_EQ(count, 42u);
  // A string longer than four bytes does not fit a 4-byte read.
  EXPECT_FALSE(key.readValue("quoted", &count));

  // Keys of other roots are not part of the store.
  RegistryKey other;
  EXPECT_FALSE(other.open(platform::HKEY_LOCAL_MACHINE, "Software\\Other"));
}

TEST_F(RegistryKeyTest, AbsentKeysAndValuesFailAsOnWindows) {
  RegistryKey key;
  EXPECT_FALSE(key.open(platform::HKEY_LOCAL_MACHINE, "Software\\Nobody"));
  EXPECT_FALSE(key.isOpen());
  std::string text = "kept";
  EXPECT_FALSE(key.readString("lang", &text));
  // A failed read leaves the caller's string alone, so a default set beforehand survives.
  EXPECT_EQ(text, "kept");

  // A header without values is enough to make the key exist.
  writeStore("[HKEY_LOCAL_MACHINE\\Software\\A\\B]\n");
  // A key above a stored key exists too.
  ASSERT_TRUE(key.open(platform::HKEY_LOCAL_MACHINE, "Software\\A"));
  EXPECT_FALSE(key.readString("lang", &text));
  uint32_t size = 0;
  platform::HKEY raw = nullptr;
  // Uses the raw calls because RegistryKey reports only true or false, and the code for a missing
  // value has to be told apart from other failures.
  ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, "Software\\A\\B", 0,
                                    platform::KEY_READ, &raw),
            platform::LONG(platform::ERROR_SUCCESS));
  EXPECT_EQ(platform::RegQueryValueExA(raw, "x", nullptr, nullptr, &size),
            platform::LONG(platform::ERROR_FILE_NOT_FOUND));
  platform::RegCloseKey(raw);
}

TEST_F(RegistryKeyTest, CreateAndWriteRoundTripThroughTheFile) {
  RegistryKey key;
  ASSERT_TRUE(key.create(platform::HKEY_LOCAL_MACHINE, "Software\\Fenwold\\Game"));
  EXPECT_TRUE(key.created());
  EXPECT_TRUE(key.writeValue("flags", 0xDEADBEEFu));
  EXPECT_TRUE(key.writeValue("flags", 7u));  // replaced, not added
  key.close();
  // Closing also clears the created flag, so a reused object doesn't report the earlier key's
  // state.
  EXPECT_FALSE(key.created());

  EXPECT_NE(store().find("\"flags\"=dword:00000007"), std::string::npos) << store();
  RegistryKey again;
  // A second object finds the key already stored, so create() opens it and created() is false.
  ASSERT_TRUE(again.create(platform::HKEY_LOCAL_MACHINE, "Software\\Fenwold\\Game"));
  EXPECT_FALSE(again.created());
  uint32_t value = 0;
  EXPECT_TRUE(again.readValue("FLAGS", &value));
  EXPECT_EQ(value, 7u);
}

TEST_F(RegistryKeyTest, QueriesTellSizesAndRefuseSmallBuffers) {
  writeStore("[HKEY_LOCAL_MACHINE\\K]\n\"s\"=\"hello\"\n");
  platform::HKEY raw = nullptr;
  ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, "K", 0, platform::KEY_READ, &raw),
            platform::LONG(platform::ERROR_SUCCESS));
  uint32_t size = 0;
  uint32_t type = 0;
  EXPECT_EQ(platform::RegQueryValueExA(raw, "s", &type, nullptr, &size), 0);
  // Five letters plus the terminating zero. A null buffer asks for the size alone.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, platform::REG_SZ);
  char small[3];
  size = sizeof small;
  EXPECT_EQ(platform::RegQueryValueExA(raw, "s", nullptr, small, &size),
            platform::LONG(platform::ERROR_MORE_DATA));
  // The size goes in as the buffer's capacity, 3, and comes back as the 6 bytes needed, so a
  // caller can allocate and retry.
  EXPECT_EQ(size, 6u);
  // A key opened for reading cannot be written.
  uint32_t v = 1;
  EXPECT_EQ(platform::RegSetValueExA(raw, "n", platform::REG_DWORD, &v, 4),
            platform::LONG(platform::ERROR_ACCESS_DENIED));
  platform::RegCloseKey(raw);
}

// A store file edited by hand may hold anything: mutated files never crash
// the reader, and what is readable still reads.
TEST_F(RegistryKeyTest, MutatedStoreFilesAreReadSafely) {
  const std::string seed =
      "[HKEY_LOCAL_MACHINE\\Software\\F\\J]\n\"lang\"=\"de\"\n\"n\"=dword:0000002a\n"
      "\"q\"=\"a\\\"b\\\\\"\n[HKEY_LOCAL_MACHINE\\X]\n";
  const std::string alphabet = "[]\\\"=:;\n dword0fZ";
  // A fixed start makes every run produce the same files, so a failure can be repeated. It must
  // not be 0, because these shifts and xors would then yield 0 forever.
  uint32_t state = 2463534242u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int round = 0; round < 400; ++round) {
    std::string text = seed;
    // Makes one to five edits per file; the count is drawn once, before the first edit.
    for (int m = 0, count = 1 + int(next() % 5); m < count; ++m) {
      size_t at = next() % text.size();
      switch (next() % 3) {
        case 0: text[at] = alphabet[next() % alphabet.size()]; break;
        case 1: text.erase(at, 1 + next() % 4); break;
        default: text.insert(at, 1, alphabet[next() % alphabet.size()]); break;
      }
      // The next edit takes a remainder by text.size(), which would divide by zero on an empty
      // text.
      if (text.empty()) text = "[";
    }
    writeStore(text);
    RegistryKey key;
    std::string value;
    uint32_t number = 0;
    // The edits may have damaged the header, so opening may fail, and the values read are not
    // checked.
    if (key.open(platform::HKEY_LOCAL_MACHINE, "Software\\F\\J")) {
      key.readString("lang", &value);
      key.readValue("n", &number);
      key.readString("q", &value);
    }
    // Whatever the edits left behind, creating the key, writing a value and reading it back must
    // work.
    ASSERT_TRUE(key.create(platform::HKEY_LOCAL_MACHINE, "Software\\F\\J"));
    ASSERT_TRUE(key.writeValue("w", 5));
    EXPECT_TRUE(key.readValue("w", &number));
    EXPECT_EQ(number, 5u);
  }
}

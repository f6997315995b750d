// The build stamp: the program file's time in local time as ctime writes it
// (without its line feed) between the rules of 44 dashes, or the error when
// the time cannot be read.
#include "app/build_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {

const std::string kStampRuleText(44, '-');

// The host's time zone for the test's lifetime.
class StampTimeZone {
 public:
  explicit StampTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~StampTimeZone() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  StampTimeZone(const StampTimeZone&) = delete;
  StampTimeZone& operator=(const StampTimeZone&) = delete;

 private:
  bool m_had = false;
  std::string m_old;
};

// A program file with that last-write time (a file time, UTC), named as
// the running program; the real one is named again afterwards.
class StampedProgramFile {
 public:
  explicit StampedProgramFile(uint64_t time) {
    m_dir.writeFile("bin/game", "program");
    const std::string path = m_dir.enginePath("bin\\game");
    platform::HANDLE file =
        platform::CreateFileA(path.c_str(), platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING, 0);
    EXPECT_NE(platform::INVALID_HANDLE_VALUE, file);
    platform::FILETIME stamp;
    stamp.dwLowDateTime = uint32_t(time);
    stamp.dwHighDateTime = uint32_t(time >> 32);
    EXPECT_TRUE(platform::SetFileTime(file, nullptr, nullptr, &stamp));
    platform::CloseHandle(file);
    platform::test::setModuleFileName(path);
  }
  ~StampedProgramFile() { platform::test::setModuleFileName(""); }
  StampedProgramFile(const StampedProgramFile&) = delete;
  StampedProgramFile& operator=(const StampedProgramFile&) = delete;

 private:
  TempDir m_dir;
};

// File times of instants in UTC.
constexpr uint64_t kStampChristmasEve = 134426188480000000ull;  // 2026-12-24 20:47:28
constexpr uint64_t kStampEarlyJanuary = 134119695090000000ull;  // 2026-01-04 03:05:09

}  // namespace

TEST(BuildStamp, TheProgramsTimeInLocalTimeBetweenTheRules) {
  const struct {
    const char* zone;
    uint64_t time;
    const char* text;
  } cases[] = {
      {"UTC0", kStampChristmasEve, "Thu Dec 24 20:47:28 2026"},
      {"EST5", kStampChristmasEve, "Thu Dec 24 15:47:28 2026"},
      // A day below 10 is padded with a blank, as ctime does.
      {"UTC0", kStampEarlyJanuary, "Sun Jan  4 03:05:09 2026"},
      // Five hours west it is still the evening before.
      {"EST5", kStampEarlyJanuary, "Sat Jan  3 22:05:09 2026"},
      {"JST-9", kStampChristmasEve, "Fri Dec 25 05:47:28 2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    StampTimeZone zone(c.zone);
    StampedProgramFile program(c.time);
    LogCapture log;
    EXPECT_TRUE(writeBuildStamp());
    const std::vector<std::string> expected = {
        kStampRuleText, std::string("Build from: [") + c.text + "]", kStampRuleText,
        "Data version base = 00000000, runtime = 00000023", kStampRuleText};
    EXPECT_EQ(expected, log.texts());
    for (const LogMessage& m : log.messages()) {
      EXPECT_EQ(LOG_KIND_SYSTEM, m.kind) << m.text;
      EXPECT_EQ(LOG_INFO, m.level) << m.text;
    }
  }
}

TEST(BuildStamp, WithoutTheProgramsTimeTheVersionIsUndefined) {
  TempDir dir;
  platform::test::setModuleFileName(dir.enginePath("bin\\missing"));
  LogCapture log;
  EXPECT_FALSE(writeBuildStamp());
  platform::test::setModuleFileName("");
  ASSERT_EQ(1u, log.messages().size());
  EXPECT_EQ("GAME VERSION UNDEFINED", log.messages()[0].text);
  EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
  EXPECT_EQ(LOG_KIND_ERRORS, log.messages()[0].kind);
}

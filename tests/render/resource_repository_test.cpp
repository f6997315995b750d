// The repository error line: the holder's kind label and name in front of
// the message, the message cut at 2047 characters, and always false.
#include <gtest/gtest.h>

#include <string>

#include "render/resource_repository.h"
#include "render/world_data_kinds.h"
#include "tests/support/test_support.h"

namespace {

// Reports errors through the repository while a LogCapture is alive, then checks the one captured
// entry against the text expected for the holder.
TEST(ResourceRepository, WritesKindLabelNameAndMessageAsAResourceSystemError) {
  ResourceHolderBase holder(kSkyResourceKind, "Harbour");
  LogCapture log;
  EXPECT_FALSE(ResourceRepository::reportError(holder, "Can't push %s [%s] twice", "sky", "dock"));
  ASSERT_EQ(1u, log.messages().size());
  const LogMessage& m = log.messages()[0];
  // The holder was named "Harbour"; the line carries the name in lower case.
  EXPECT_EQ("sky data[harbour]: Can't push sky [dock] twice", m.text);
  EXPECT_EQ(LOG_KIND_RESOURCES, m.kind);
  EXPECT_EQ(LOG_SYSERROR, m.level);
}

TEST(ResourceRepository, AMessageIsCutAt2047Characters) {
  struct Case {
    size_t length;
    size_t kept;
  };
  // The cut applies to the message without its prefix: a body of 2048 loses one character, and one
  // of 6000 gives a line of 16 + 2047 = 2063.
  const Case cases[] = {{0, 0}, {2046, 2046}, {2047, 2047}, {2048, 2047}, {6000, 2047}};
  ResourceHolderBase holder(kRainMapResourceKind, "bay");
  const std::string prefix = "rain data[bay]: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string body(c.length, 'x');
    // A new capture per case, so entry 0 belongs to this case.
    LogCapture log;
    ResourceRepository::reportError(holder, "%s", body.c_str());
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(prefix + std::string(c.kept, 'x'), log.messages()[0].text);
  }
}

}  // namespace

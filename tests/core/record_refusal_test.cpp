// The once-only refusal line of saved-record readers: said when nothing
// said why before it, left out when a nested reader did, and nested
// readers each counting what came out while they read.
#include "core/record_refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> errorTexts(const LogCapture& log) {
  std::vector<std::string> texts;
  for (const LogMessage& m : log.messages()) {
    if (m.level <= LOG_ERROR) texts.push_back(m.text);
  }
  return texts;
}

TEST(RecordRefusal, SaysWhyOnceWhateverTheNestedReadersLogged) {
  const struct {
    const char* what;
    void (*nested)();
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing before", [] {}, {"record: field 7 is broken"}},
      {"an information line does not say why", [] { logInfo("reading"); },
       {"reading", "record: field 7 is broken"}},
      {"nor does a warning", [] { logWarning("odd"); }, {"odd", "record: field 7 is broken"}},
      {"an error line does", [] { logError("cell: bad type"); }, {"cell: bad type"}},
      {"and so does a script error", [] { logScriptError("bad script value"); },
       {"bad script value"}},
      {"or a system error", [] { logResourceError("bad resource"); }, {"bad resource"}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    RecordRefusal refusal;
    c.nested();
    EXPECT_EQ(-3, refusal.refuse(-3, "record: field %i is broken", 7)) << c.what;
    std::vector<std::string> texts;
    for (const LogMessage& m : log.messages()) texts.push_back(m.text);
    EXPECT_EQ(c.lines, texts) << c.what;
  }
}

TEST(RecordRefusal, NestedRefusalsGiveOneLine) {
  LogCapture log;
  RecordRefusal outer;
  {
    RecordRefusal inner;
    EXPECT_FALSE(inner.explained());
    inner.refuse(-1, "inner: count too large");
    EXPECT_TRUE(inner.explained());
  }
  EXPECT_TRUE(outer.explained());
  outer.refuse(-1, "outer: item 2");
  EXPECT_EQ(std::vector<std::string>{"inner: count too large"}, errorTexts(log));
  // A refusal made after the line counts from its own start.
  RecordRefusal later;
  EXPECT_FALSE(later.explained());
  later.refuse(-1, "later: name");
  EXPECT_EQ((std::vector<std::string>{"inner: count too large", "later: name"}),
            errorTexts(log));
  EXPECT_EQ(LOG_KIND_ERRORS, log.messages().back().kind);
}

}  // namespace

// The once-only refusal line of saved-record readers: said when nothing
// said why before it, left out when a nested reader did, and nested
// readers each counting what came out while they read.
#include "core/record_refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "core/memory_stream.h"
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

namespace {

// What a failed reader says of its last named field, for each way to fail.
TEST(RecordRefusal, AReadFaultNamesTheFieldAndWhatBrokeThere) {
  const struct {
    const char* what;
    std::string bytes;
    void (*read)(FieldReader& r);
    const char* said;
  } cases[] = {
      {"a number cut short", std::string("\x01\x02", 2),
       [](FieldReader& r) { uint32_t v; r.field("flags").u32(v); },
       "its field [flags] runs past the end of the data"},
      {"a text's length cut short", std::string("\x05", 1),
       [](FieldReader& r) { std::string v; r.field("name").text16(v, 127); },
       "the length of its field [name] runs past the end of the data"},
      {"a text past its limit", std::string("\x2c\x01", 2) + std::string(300, 'x'),
       [](FieldReader& r) { std::string v; r.field("name").text16(v, 127); },
       "its field [name] declares [300] bytes, past its limit of [127]"},
      {"a text cut short", std::string("\x0a\x00" "abc", 5),
       [](FieldReader& r) { std::string v; r.field("name").text16(v, 127); },
       "its field [name] of [10] bytes runs past the end of the data"},
      {"a count past the bytes", std::string("\x09\x00\x00\x00\x01\x02", 6),
       [](FieldReader& r) { uint32_t n; r.field("items").count(n, 4); },
       "its field [items] counts more records than the data can hold"},
      {"a checked value", std::string("\x07", 1),
       [](FieldReader& r) { uint8_t v = 0; r.field("kind").u8(v).check(v < 4); },
       "its field [kind] holds an invalid value"},
      {"a nested record", std::string(),
       [](FieldReader& r) { r.field("shadows").add(-1); }, "its field [shadows] is broken"},
      // The field named after the failure does not move the blame.
      {"a name after the failure", std::string("\x01", 1),
       [](FieldReader& r) { uint16_t v; r.field("first").u16(v).field("second").u16(v); },
       "its field [first] runs past the end of the data"},
  };
  for (const auto& c : cases) {
    MemoryStream stream(c.bytes.data(), int32_t(c.bytes.size()));
    FieldReader r(stream);
    c.read(r);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(c.said, readFault(r)) << c.what;
  }
}

}  // namespace

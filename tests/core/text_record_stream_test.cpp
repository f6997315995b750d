// The record line reader over a memory stream: the same lines, results and
// messages as over a file, for the packaged copies of text sources.
#include "core/text_record.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/support/test_support.h"

namespace {

struct Read {
  int32_t result;
  std::string value;
  int32_t position;  // after the call
  int32_t line;
};

Read readFrom(MemoryStream& s, const char* field, const char* alternative, bool allowEmpty) {
  char out[32];
  int32_t r = readValidData(s, field, alternative, nullptr, out, int32_t(sizeof out), "mem",
                            allowEmpty);
  return {r, r >= 0 ? std::string(out) : std::string(), s.tell(), s.line};
}

}  // namespace

TEST(TextRecordStream, ReadsFieldsAndRefusesLikeTheFileReader) {
  LogCapture log;
  const std::string text = "\r\n\r\ntype Model\r\nid  crate\nbad\r\nsize 1\r\n";
  MemoryStream s(text.data(), int32_t(text.size()));
  struct Step {
    const char* field;
    const char* alternative;
    bool allowEmpty;
    int32_t result;
    const char* value;
    int32_t position;
    int32_t line;
  } steps[] = {
      {"type", nullptr, false, -2, "", 0, 0},     // an empty line where a field must stand
      {"type", nullptr, true, 10, "Model", 16, 3},  // empty lines passed over
      {"pose", nullptr, false, -3, "", 16, 3},    // another field: back where it began
      {"pose", "id", false, -4, "", 16, 3},       // the alternative: back before its line
      {"id", nullptr, false, 9, "crate", 26, 4},  // blanks before the value are skipped
      {"size", nullptr, false, 9, "1", 39, 6},   // a line without a blank is passed over
      {"size", nullptr, false, -2, "", 39, 6},    // the end
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.field);
    Read r = readFrom(s, step.field, step.alternative, step.allowEmpty);
    EXPECT_EQ(step.result, r.result);
    EXPECT_EQ(step.value, r.value);
    EXPECT_EQ(step.position, r.position);
    EXPECT_EQ(step.line, r.line);
  }
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{
                "[mem] line 1: readValidData: Unexpected empty line. Expected field [type]",
                "[mem] line 4: readValidData: Expected [pose] field, but found [id]."}));
}

TEST(TextRecordStream, LongLinesAreCutAndTheirRestPassedOver) {
  const std::string text = "data " + std::string(3000, 'x') + "\r\nnext 1\r\n";
  MemoryStream s(text.data(), int32_t(text.size()));
  std::string line;
  EXPECT_EQ(2047, readTextLine(s, line));
  EXPECT_EQ(1, s.line);
  EXPECT_EQ(6, readTextLine(s, line));
  EXPECT_EQ("next 1", line);
}

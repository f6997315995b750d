// Host programs run to their end: the input reaches them whole and their
// outputs come back whole (more than a pipe holds, both ways), arguments
// stay themselves (no shell reads them), exit statuses are reported, a
// missing program is named as such, and a program that never ends or
// writes without end is stopped within its limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/child_program.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kLimitMs = 20000;
constexpr size_t kCeiling = 8u * 1024u * 1024u;

std::string bigInput() {
  std::string text;
  for (int i = 0; text.size() < 600000; ++i) text += std::to_string(i * 7919) + (i % 13 ? ' ' : '\n');
  text += std::string("\0\x01\xff", 3);
  return text;
}

}  // namespace

TEST(ChildProgram, RunsProgramsWithTheirInputAndArgumentsAsGiven) {
  const std::string big = bigInput();
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    int code;
    std::string output;
    bool errors;  // something on standard error
  } cases[] = {
      // More than a pipe's buffer in and out, zero bytes included.
      {{"cat"}, big, 0, big, false},
      {{"cat"}, "", 0, "", false},
      // Words a shell would read are the program's arguments as they are.
      {{"printf", "%s|", "a b", "$HOME", ";echo x", "`id`", "--help", "*"}, "", 0,
       "a b|$HOME|;echo x|`id`|--help|*|", false},
      {{"true"}, big, 0, "", false},  // never reads its input
      {{"false"}, "", 1, "", false},
      {{"ls", "/a/folder/that/is/not/there"}, "", 2, "", true},
      {{"/bin/echo", "by path"}, "", 0, "by path\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " with " + std::to_string(c.input.size()) + " bytes in");
    const platform::ChildProgramRun run =
        platform::runChildProgram(c.arguments, c.input, kLimitMs, kCeiling);
    EXPECT_EQ(platform::ChildProgramEnd::Exited, run.end) << platform::describeChildProgramEnd(run);
    EXPECT_EQ(c.code, run.exitCode);
    EXPECT_TRUE(run.output == c.output) << run.output.size() << " bytes came back";
    EXPECT_EQ(c.errors, !run.errors.empty()) << run.errors;
  }
}

TEST(ChildProgram, NamesAMissingProgramAndOneThatCannotRun) {
  TempDir dir;
  dir.writeFile("not_runnable", "#!/bin/sh\n");
  const std::vector<std::vector<std::string>> missing = {
      {"a-program-no-machine-has"}, {dir.hostPath("none")}, {dir.hostPath("not_runnable")}, {""}};
  for (const auto& arguments : missing) {
    SCOPED_TRACE(arguments[0]);
    const platform::ChildProgramRun run = platform::runChildProgram(arguments, "x", kLimitMs, kCeiling);
    EXPECT_EQ(platform::ChildProgramEnd::NotFound, run.end);
    EXPECT_EQ("was not found", platform::describeChildProgramEnd(run));
  }
  EXPECT_EQ(platform::ChildProgramEnd::StartFailed,
            platform::runChildProgram({}, "", kLimitMs, kCeiling).end);
}

TEST(ChildProgram, StopsAProgramAtItsTimeLimitAndItsOutputCeiling) {
  // Both would run for ever; each run ends within its limit.
  const platform::ChildProgramRun slow = platform::runChildProgram({"sleep", "600"}, "", 300, kCeiling);
  EXPECT_EQ(platform::ChildProgramEnd::TimedOut, slow.end);
  EXPECT_EQ("did not end in time and was stopped", platform::describeChildProgramEnd(slow));
  const platform::ChildProgramRun loud = platform::runChildProgram({"yes"}, "", kLimitMs, 1000);
  EXPECT_EQ(platform::ChildProgramEnd::TooMuchOutput, loud.end);
  EXPECT_EQ(1000u, loud.output.size());
  EXPECT_EQ(0u, loud.output.find("y\ny\n"));
  // One that closes its outputs and goes on running is waited for within
  // the limit too.
  const platform::ChildProgramRun quiet =
      platform::runChildProgram({"sh", "-c", "exec >&- 2>&-; sleep 600"}, "", 300, kCeiling);
  EXPECT_EQ(platform::ChildProgramEnd::TimedOut, quiet.end);
}

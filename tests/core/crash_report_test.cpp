// The crash report: one report per run, written into the log file from the
// fault handler (or through the log for a C++ exception), then the process
// ends with a non-zero status.
#include "core/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
// GCC 12 with the sanitizers warns inside <regex> about its own temporaries.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <stdexcept>
#include <string>

#include "core/log.h"
#include "core/path_table.h"
#include "core/stage_guard.h"
#include "platform/fault_guard.h"
#include "platform/process.h"
#include "tests/core/text_count.h"
#include "tests/support/test_support.h"

namespace {

// Opens each report, so counting it in the log counts the reports.
const std::string kDashes(82, '-');

// Volatile, so that the compiler can neither work out the division beforehand nor drop the store.
volatile int g_zero = 0;

// The hardware's own divide fault, not the undefined-behaviour checker's
// report, is what the crash report has to catch.
__attribute__((no_sanitize("undefined"))) void divideByZero() { g_zero = 10 / g_zero; }
volatile uintptr_t g_unmapped = 8;  // an address in the unmapped first page

void touchUnmapped() { *reinterpret_cast<volatile int*>(g_unmapped) = 1; }

// Must use up the stack, so it may not be turned into a loop: the volatile buffer and the addition
// after the call keep each frame of over 512 bytes alive. The test on depth gives the compiler an
// end to see, which the stack does not last to reach.
int recurse(int depth) {
  if (depth < 0) return 0;
  volatile char pad[512];
  pad[0] = char(depth);
  return recurse(depth + 1) + pad[0];
}

struct ChildRun {
  // Stays -1 when the child was ended by a signal instead of leaving with a status.
  int exitCode = -1;
  std::string log;
  std::string executable;
};

// Runs `body` in a child process with a log in a scratch per-user folder and
// the crash handlers installed; the child's exit code and its log file.
ChildRun runChild(const std::function<void()>& body) {
  TempDir home;
  char exe[2048];
  EXPECT_GT(platform::GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
  std::string full = exe;
  size_t cut = full.rfind('\\');
  // Output still in the stdio buffers would be copied by fork and could be printed twice.
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // Hides what the crash prints. Status 100 marks a failed setup, apart from the 0 of a body
    // that returned.
    if (!freopen("/dev/null", "w", stderr)) _exit(100);
    // The child starts with a copy of the parent's state, and a report already noted there would
    // suppress this one.
    test::resetCrashReport();
    PathTable paths;
    g_paths = &paths;
    // The paths have to be filled in before the log is enabled, since they decide where its file
    // goes: the per-user folder, then the log folder, then the executable's name.
    paths.set(PATH_EXE_NAME, full.substr(cut + 1));
    paths.set(PATH_EXE_FOLDER, full.substr(0, cut));
    paths.set(PATH_APP_DATA, home.engine());
    paths.set(PATH_USER_FOLDER_NAME, "Company\\App");
    Log log;
    g_log = &log;
    log.enable();
    logInfo("before the fault");
    installCrashHandlers();
    body();
    // Reached only when the body returns. Its absence from the log shows that a fault did not come
    // back from the guard.
    logInfo("after the fault");
    log.close();
    // Leaves without running destructors. The child has its own copy of home, whose clean-up would
    // otherwise take away the folder that the parent still has to read.
    _exit(0);
  }
  ChildRun r;
  int status = 0;
  EXPECT_EQ(child, waitpid(child, &status, 0));
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The folder name was set as "Company\App", but the file is looked for in lower case.
  r.log = home.readFile("company/app/log/" + full.substr(cut + 1) + ".log");
  r.executable = full;
  return r;
}

}  // namespace

TEST(CrashReport, AFaultInsideAGuardWritesOneReportIntoTheLogAndEndsTheProcess) {
  struct Case {
    const char* name;
    std::function<void()> fault;
  };
  // Pairs each real fault with the name expected in the report. They run in separate children
  // because each one ends its process.
  const Case cases[] = {
      {"Access violation", touchUnmapped},
      {"Int divide by zero", divideByZero},
      {"Illegal instruction", [] { __builtin_trap(); }},
      {"Stack overflow", [] { g_zero = recurse(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRun r = runChild([&] { runGuardedVoid("Exception at main loop", c.fault); });
    EXPECT_EQ(r.exitCode, platform::kFaultExitCode);
    const std::string& log = r.log;
    EXPECT_EQ(countOf(log, kDashes), 1) << log;
    // The line breaks before the dashes are bare LF inside the message, while the log ends its own
    // line with CR LF.
    EXPECT_EQ(countOf(log, " Info     | \n\n\n" + kDashes + "\r\n"), 1) << log;
    EXPECT_EQ(countOf(log, " SysError | Exception at main loop\r\n"), 1) << log;
    EXPECT_EQ(countOf(log, " SysError | Executable: [" + r.executable + "]\r\n"), 1) << log;
    // The time text ends in a line feed of its own, so the closing bracket falls on the next line.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"( SysError \| Build from: \[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n\]\r\n)")))
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex(std::string(R"( SysError \| Fatal exception: \[)") + c.name +
                        R"(\] at [0-9a-f]+\r\n)")))
        << log;
    // Each register is written as 16 upper-case hex digits, the full 64 bits with leading zeros.
    for (const char* reg : {"rdi", "rsi", "rbx", "rdx", "rcx", "rax", "rbp", "rsp", "rflags"}) {
      EXPECT_TRUE(std::regex_search(
          log, std::regex(std::string(" Info     \\| ") + reg + R"(: [0-9A-F]{16}\r\n)")))
          << reg;
    }
    EXPECT_EQ(countOf(log, " Info     | [esp]:\r\n"), 1);
    std::smatch m;
    // A stack line holds an address and the word found there, or 16 question marks in place of the
    // word.
    std::regex word(R"( Info     \| \t[0-9A-F]{16}:\t([0-9A-F]{16}|\?{16})\r\n)");
    int words = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), word); it != std::sregex_iterator();
         ++it) {
      ++words;
    }
    EXPECT_EQ(words, 16);
    EXPECT_EQ(countOf(log, "before the fault"), 1);
    EXPECT_EQ(countOf(log, "after the fault"), 0);
    // Every report line is a log line with its time stamp.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d  SysError \| Exception at main loop)")));
  }
}

TEST(CrashReport, AnExceptionReportsThroughTheLogAndALaterFaultAddsNothing) {
  ChildRun r = runChild([] {
    // The guard returns after an exception, so the next two run in the same process. The first
    // uses up the one report; the thrown int and the real fault add none, though the fault still
    // ends the process.
    runGuarded("Exception at game loop", []() -> bool { throw std::runtime_error("boom"); });
    runGuarded("Exception at load scene", []() -> bool { throw 3; });
    runGuardedVoid("Exception at main loop", touchUnmapped);
  });
  EXPECT_EQ(r.exitCode, platform::kFaultExitCode);
  EXPECT_EQ(countOf(r.log, kDashes), 1) << r.log;
  EXPECT_EQ(countOf(r.log, " SysError | Exception at game loop\r\n"), 1) << r.log;
  // An exception has no faulting address, so 0 is written in its place.
  EXPECT_EQ(countOf(r.log, " SysError | Fatal exception: [boom] at 0\r\n"), 1) << r.log;
  EXPECT_EQ(countOf(r.log, "Exception at load scene"), 0);
  EXPECT_EQ(countOf(r.log, "Exception at main loop"), 0);
  EXPECT_EQ(countOf(r.log, "Access violation"), 0);
}

// Lines still in the log's write buffer when a fault comes are written by
// the fault handler before its report, also when the run's report was
// already written and the fault adds none.
TEST(CrashReport, EveryLineLoggedBeforeAFaultIsInTheFile) {
  struct Case {
    const char* name;
    int lines;
    bool earlierReport;
  };
  // 3000 lines carry 69000 bytes of text even without time stamps, so part is written out before
  // the fault and the rest by the fault handler. The last case checks that lines are still saved
  // when no report is due.
  const Case cases[] = {
      {"a few lines", 3, false},
      {"more lines than the write buffer holds", 3000, false},
      {"lines after an earlier report", 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRun r = runChild([&] {
      if (c.earlierReport) {
        runGuarded("Exception at game loop", []() -> bool { throw std::runtime_error("boom"); });
      }
      for (int i = 0; i < c.lines; ++i) logInfo("line %05d of the run", i);
      runGuardedVoid("Exception at main loop", touchUnmapped);
    });
    EXPECT_EQ(r.exitCode, platform::kFaultExitCode);
    size_t last = r.log.find("before the fault");
    // An assertion, since this position is where the order check below starts.
    ASSERT_NE(last, std::string::npos) << r.log;
    for (int i = 0; i < c.lines; ++i) {
      char text[64];
      std::snprintf(text, sizeof text, " Info     | line %05d of the run\r\n", i);
      // Found exactly once, and after the line before it: nothing is lost, repeated or out of
      // order where normal writing ends and the fault handler takes over.
      ASSERT_EQ(countOf(r.log, text), 1) << text;
      size_t at = r.log.find(text);
      EXPECT_GT(at, last) << text;
      last = at;
    }
    EXPECT_EQ(countOf(r.log, kDashes), 1);
    size_t report = r.log.find(kDashes);
    // By now last is the position of the final logged line. An earlier report stands before it,
    // and a report of this fault must follow it.
    if (c.earlierReport) {
      EXPECT_LT(report, last);
      EXPECT_EQ(countOf(r.log, "Access violation"), 0);
    } else {
      EXPECT_GT(report, last);
      EXPECT_EQ(countOf(r.log, " SysError | Fatal exception: [Access violation] at "), 1);
    }
  }
}

TEST(CrashReport, ExceptionNames) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  // A code without a name of its own is shown as eight upper-case hex digits, and integer overflow
  // is one of these. Underflow has the general text "floating point".
  const Case cases[] = {
      {platform::EXCEPTION_BREAKPOINT, "Breakpoint"},
      {platform::EXCEPTION_ACCESS_VIOLATION, "Access violation"},
      {platform::EXCEPTION_ILLEGAL_INSTRUCTION, "Illegal instruction"},
      {platform::EXCEPTION_FLT_DIVIDE_BY_ZERO, "Flt divide by zero"},
      {platform::EXCEPTION_FLT_INEXACT_RESULT, "Inexact result"},
      {platform::EXCEPTION_FLT_INVALID_OPERATION, "Invalid Operation"},
      {platform::EXCEPTION_FLT_OVERFLOW, "Overflow"},
      {platform::EXCEPTION_FLT_STACK_CHECK, "Stack Check"},
      {platform::EXCEPTION_FLT_UNDERFLOW, "floating point"},
      {platform::EXCEPTION_INT_DIVIDE_BY_ZERO, "Int divide by zero"},
      {platform::EXCEPTION_STACK_OVERFLOW, "Stack overflow"},
      {platform::EXCEPTION_INT_OVERFLOW, "Exception[C0000095]"},
      {0x1234ABCDu, "Exception[1234ABCD]"},
  };
  for (const Case& c : cases) EXPECT_EQ(exceptionName(c.code), c.name);
}

TEST(CrashReport, SignalsMapToExceptionCodes) {
  struct Case {
    int signal;
    int code;
    uintptr_t address;
    uint64_t stackPointer;
    uint32_t exception;
  };
  // The first two cases share signal and code and differ in the address. 0x7fffeff8 lies 8 bytes
  // below the stack pointer 0x7ffff000, which makes it a stack overflow; address 8 is nowhere near
  // and stays an access violation.
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 8, 0x7ffff000, platform::EXCEPTION_ACCESS_VIOLATION},
      {SIGSEGV, SEGV_MAPERR, 0x7fffeff8, 0x7ffff000, platform::EXCEPTION_STACK_OVERFLOW},
      {SIGBUS, BUS_ADRERR, 8, 0, platform::EXCEPTION_ACCESS_VIOLATION},
      {SIGILL, ILL_ILLOPN, 8, 0, platform::EXCEPTION_ILLEGAL_INSTRUCTION},
      {SIGFPE, FPE_INTDIV, 0, 0, platform::EXCEPTION_INT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_FLTDIV, 0, 0, platform::EXCEPTION_FLT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_FLTOVF, 0, 0, platform::EXCEPTION_FLT_OVERFLOW},
      {SIGFPE, FPE_FLTUND, 0, 0, platform::EXCEPTION_FLT_UNDERFLOW},
      {SIGFPE, FPE_FLTRES, 0, 0, platform::EXCEPTION_FLT_INEXACT_RESULT},
      {SIGFPE, FPE_FLTINV, 0, 0, platform::EXCEPTION_FLT_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::exceptionCodeOf(c.signal, c.code, reinterpret_cast<const void*>(c.address),
                                        c.stackPointer),
              c.exception)
        << c.signal << " " << c.code;
  }
}

TEST(CrashReport, TheBuildTimeNeedsTheExecutable) {
  PathTable* saved = g_paths;
  PathTable paths;
  g_paths = &paths;
  // With an empty path table there is no file to ask, and a fixed text is returned instead of a
  // time.
  EXPECT_EQ(buildTimeText(), "Invalid window time value");
  TempDir dir;
  // One byte of content is enough, so the time cannot come from inside the file.
  dir.writeFile("bin/game", "x");
  paths.set(PATH_EXE_FOLDER, dir.enginePath("bin"));
  paths.set(PATH_EXE_NAME, "game");
  std::string text = buildTimeText();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n)")))
      << text;
  // The table is a local object, so the global pointer must be put back before it is destroyed.
  g_paths = saved;
}

// The warning stays off for this file alone, even where it is compiled with others.
#pragma GCC diagnostic pop

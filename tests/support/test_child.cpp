// Runs the current test in a child: the test program itself, started with
// posix_spawn on that test alone (no sharding), its output in a scratch
// file, polled until it ends or the bound passes.
#include "tests/support/test_child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kChildVariable = "ENGINE_TEST_CHILD";

// The environment of the child: ours without the variables that shard or
// filter a run or write its report, with the child's argument.
std::vector<std::string> childEnvironment(const std::string& argument) {
  static const char* const kDropped[] = {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
                                         "GTEST_SHARD_STATUS_FILE", "GTEST_FILTER",
                                         "GTEST_OUTPUT", kChildVariable};
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const char* name : kDropped) {
      const size_t n = std::strlen(name);
      dropped = dropped || (entry.compare(0, n, name) == 0 && entry.size() > n && entry[n] == '=');
    }
    if (!dropped) out.push_back(entry);
  }
  out.push_back(std::string(kChildVariable) + "=" + argument);
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

const char* testChildArgument() { return std::getenv(kChildVariable); }

TestChildOutcome runTestInChild(const std::string& argument, std::chrono::milliseconds bound) {
  TestChildOutcome outcome;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return outcome;
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return outcome;
  program[length] = '\0';
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const char* scratch = std::getenv("TMPDIR");
  std::string outputPath = std::string(scratch && *scratch ? scratch : "/tmp") + "/test-child-XXXXXX";
  std::vector<char> pattern(outputPath.begin(), outputPath.end());
  pattern.push_back('\0');
  const int outputFile = mkstemp(pattern.data());
  if (outputFile < 0) return outcome;
  outputPath = pattern.data();

  const std::vector<std::string> environment = childEnvironment(argument);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {program, const_cast<char*>(filter.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputFile, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputFile, STDERR_FILENO);
  std::fflush(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outputFile);
  if (spawned != 0) {
    unlink(outputPath.c_str());
    return outcome;
  }
  outcome.started = true;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      outcome.finished = true;
      break;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (outcome.finished && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (outcome.finished && WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.output = readAll(outputPath);
  unlink(outputPath.c_str());
  return outcome;
}

::testing::AssertionResult childPassed(const TestChildOutcome& outcome) {
  if (!outcome.started) return ::testing::AssertionFailure() << "the child did not start";
  if (!outcome.finished) {
    return ::testing::AssertionFailure() << "the child was still running at its bound\n"
                                         << outcome.output;
  }
  if (outcome.signal) {
    return ::testing::AssertionFailure() << "the child was ended by signal " << outcome.signal
                                         << " (" << strsignal(outcome.signal) << ")\n"
                                         << outcome.output;
  }
  if (outcome.exitCode != 0) {
    return ::testing::AssertionFailure() << "the child exited with " << outcome.exitCode << "\n"
                                         << outcome.output;
  }
  // A filter that matched nothing would pass too.
  if (outcome.output.find("[  PASSED  ] 1 test.") == std::string::npos) {
    return ::testing::AssertionFailure() << "the child did not run its test\n" << outcome.output;
  }
  return ::testing::AssertionSuccess();
}

// A test that runs its body in a process of its own, so that a driver that
// kills its process or never finishes fails that test, not the test
// program: the program is started again on the current test alone, with an
// argument the body reads, and waited for with a bound.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

struct TestChildOutcome {
  bool started = false;
  bool finished = false;  // false: still running at the bound, and killed
  int exitCode = -1;      // of a child that exited
  int signal = 0;         // of a child a signal ended
  std::string output;     // what it wrote, standard output and error
};

// In the child, the argument it was started with; null in the test program
// itself.
const char* testChildArgument();

// Runs the current test again in a child with `argument` and waits for it
// at most `bound`.
TestChildOutcome runTestInChild(const std::string& argument, std::chrono::milliseconds bound);

// Success when the child ran its one test and exited with 0; otherwise how
// it ended and what it wrote.
::testing::AssertionResult childPassed(const TestChildOutcome& outcome);

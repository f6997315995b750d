// Runs contentgen in the test's process, as its command line would.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/contentgen/contentgen.h"

struct CommandRun {
  int code = 0;
  std::string out, err;
};

// `words` follow the program name.
inline CommandRun runContentgen(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"contentgen"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  CommandRun result;
  result.code = contentgenMain(int(argv.size()), argv.data(), out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// The exit code, with the output and the errors where asked for.
inline int runContentgenCode(const std::vector<std::string>& words, std::string* output = nullptr,
                             std::string* errors = nullptr) {
  CommandRun result = runContentgen(words);
  if (output) *output = result.out;
  if (errors) *errors = result.err;
  return result.code;
}

// Runs a command that must fail: its exit code is `code` and its errors
// hold `message`.
inline ::testing::AssertionResult contentgenRefuses(const std::vector<std::string>& words,
                                                    int code, const char* message) {
  const CommandRun run = runContentgen(words);
  if (run.code != code) {
    return ::testing::AssertionFailure() << "exit code " << run.code << ", not " << code << ": "
                                         << run.err;
  }
  if (run.err.find(message) == std::string::npos) {
    return ::testing::AssertionFailure() << "[" << message << "] not in: " << run.err;
  }
  return ::testing::AssertionSuccess();
}

// Runs contentgen in the test's process, as its command line would.
#pragma once

#include <sstream>
#include <string>
#include <vector>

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

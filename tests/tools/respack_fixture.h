// A respack run in a test: the engine's path slots point at an output
// folder, and respack's own output is captured.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/path_table.h"
#include "tests/support/test_support.h"
#include "tools/respack/respack.h"

class RespackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths = g_paths;
    g_paths = &paths;
    for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_ROOT,
                     PATH_RULES_ALT_ROOT}) {
      paths.set(slot, out.engine());
    }
    paths.set(PATH_LANGUAGE, "en");
  }
  void TearDown() override { g_paths = savedPaths; }

  int respack(std::vector<std::string> args) {
    args.insert(args.begin(), "respack");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    stdoutText.str("");
    stderrText.str("");
    return respackMain(int(argv.size()), argv.data(), stdoutText, stderrText);
  }

  TempDir src;
  TempDir out;
  PathTable paths;
  PathTable* savedPaths = nullptr;
  std::ostringstream stdoutText;
  std::ostringstream stderrText;
};

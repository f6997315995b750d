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
#include "tests/support/package_roots.h"

class RespackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths = g_paths;
    g_paths = &paths;
    setPackageRoots(paths, out.engine());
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

// An application over a program folder whose "bin/game.dat" holds the
// given sections and the shader package, running start scripts from
// memory: the set-up of tests that drive a script class over packed files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "tests/app/script_run.h"
#include "tests/files/package_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"

class PackagedScriptRun : public ::testing::Test {
 protected:
  explicit PackagedScriptRun(std::vector<FixtureSection> sections) {
    sections.push_back(shaderPackageSection());
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  // Runs `body` as the start function over two frames.
  int run(const std::string& body) {
    return runStartScript(app, scripts, "function game_start()\n" + body + "end\n", 2, 0.02);
  }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

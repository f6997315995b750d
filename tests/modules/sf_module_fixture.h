// Modules for tests: a repository, an item registry, an input whose pointer
// the box falls back on, and a manager (the global one for the fixture's
// life) that opens modules from data given in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/debug_switches.h"
#include "input/input_system.h"
#include "modules/sf_module_script_manager.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

class SFModuleTest : public ::testing::Test {
 protected:
  SFModuleTest() : savedModules(g_sfModules), savedInput(g_input), savedSwitches(debugSwitches()) {
    g_sfModules = &manager;
    g_input = &input;
    setDebugSwitches(0);
  }
  ~SFModuleTest() override {
    manager.deleteAll();
    g_sfModules = savedModules;
    g_input = savedInput;
    setDebugSwitches(savedSwitches);
  }

  // A module whose code name is `name` and whose class is `className`.
  SFModuleScript& open(const std::string& name, const std::string& className = "cls") {
    SFModuleDataHeader data;
    data.codeName = name;
    data.className = className;
    SFModule* module = manager.openWithData(name.c_str(), std::move(data));
    EXPECT_NE(nullptr, module) << name;
    return module->script();
  }
  // Data for a module that something else opens by name.
  void provide(const std::string& name, const std::string& className = "cls") {
    SFModuleDataHeader data;
    data.codeName = name;
    data.className = className;
    ASSERT_NE(nullptr, manager.provideData(name.c_str(), std::move(data)));
  }
  // The same data as an instance module ("$").
  SFModuleScript& openInstance(const std::string& name, const std::string& className = "cls") {
    manager.deleteModule(&open(name, className).module());
    SFModule* module = manager.open(("$" + name).c_str(), true);
    EXPECT_NE(nullptr, module) << name;
    return module->script();
  }

  RepositoryScope repository;
  StillFrameData registry;
  InputSystem input;
  SFModuleScriptManager manager;
  SFModuleScriptManager* savedModules;
  InputSystem* savedInput;
  uint32_t savedSwitches;
};

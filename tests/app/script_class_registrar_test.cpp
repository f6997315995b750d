// The application's list of script-class registrations keeps the registrar's
// step order: a source may rely on what an earlier step registered.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/script_class_registrar.h"

TEST(ScriptClassRegistrar, RegistrationsFollowTheStepOrder) {
  // The step of each registration by its name; names not listed here belong
  // to steps whose place this test does not know yet.
  const std::map<std::string, int> steps = {
      {"World", 2}, {"Timer", 8}, {"Variable", 13}, {"Color", 18}, {"Blender", 20},
  };
  int last = 0;
  int found = 0;
  for (const ScriptClassRegistration& r : scriptClassRegistrations()) {
    ASSERT_NE(nullptr, r.name);
    ASSERT_NE(nullptr, r.registerClasses) << r.name;
    auto it = steps.find(r.name);
    if (it == steps.end()) continue;
    EXPECT_LT(last, it->second) << r.name << " comes too late";
    last = it->second;
    ++found;
  }
  EXPECT_EQ(int(steps.size()), found);
}

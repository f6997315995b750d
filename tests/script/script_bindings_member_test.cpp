// The objects later subsystems keep with the script bindings: one per type,
// made value-initialised on first use and the same object afterwards.
#include <gtest/gtest.h>

#include "script/script_bindings.h"

namespace {

struct MemberCounter {
  int value;
};
struct Other {
  float a;
  float b;
};

TEST(ScriptBindingsMember, OnePerTypeValueInitialisedAndKept) {
  ScriptBindings bindings;
  MemberCounter& counter = bindings.member<MemberCounter>();
  EXPECT_EQ(0, counter.value);
  counter.value = 7;
  EXPECT_EQ(&counter, &bindings.member<MemberCounter>());
  EXPECT_EQ(7, bindings.member<MemberCounter>().value);

  Other& other = bindings.member<Other>();
  EXPECT_NE(static_cast<void*>(&counter), static_cast<void*>(&other));
  EXPECT_EQ(0.0f, other.a);
  EXPECT_EQ(0.0f, other.b);
  EXPECT_EQ(7, bindings.member<MemberCounter>().value);

  // Each bindings object keeps its own.
  ScriptBindings second;
  EXPECT_EQ(0, second.member<MemberCounter>().value);
}

}  // namespace

// The lookup by instance name over a list of handles: exact bytes, the
// start index (negative counts as 0), entries that are empty or dead, a
// null name, and the position it hands back.
#include "objects/named_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

namespace {

TEST(NamedObjects, FindsTheFirstExactNameFromTheStartIndex) {
  RepositoryScope scope;
  auto* crate = new TestObject(GameObjectType_MODEL, "res", "crate");
  auto* lamp = new TestObject(GameObjectType_LIGHT, "res", "lamp");
  auto* second = new TestObject(GameObjectType_MODEL, "res", "crate");
  auto* gone = new TestObject(GameObjectType_MODEL, "res", "gone");
  const ObjectHandle dead(gone);
  delete gone;
  const std::vector<ObjectHandle> list = {ObjectHandle(), ObjectHandle(crate), dead,
                                          ObjectHandle(lamp), ObjectHandle(second)};
  LogCapture quiet;
  const struct {
    const char* name;
    int32_t start;
    GameObject* found;
    int32_t index;
  } cases[] = {
      {"crate", 0, crate, 1},    {"crate", -5, crate, 1},  {"crate", 2, second, 4},
      {"crate", 5, nullptr, -1}, {"crate", 99, nullptr, -1}, {"Crate", 0, nullptr, -1},
      {"cra", 0, nullptr, -1},   {"lamp", 0, lamp, 3},     {"gone", 0, nullptr, -1},
      {"", 0, nullptr, -1},      {nullptr, 0, nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " from " + std::to_string(c.start));
    int32_t index = c.start;
    EXPECT_EQ(c.found, findNamedObject(list, c.name, index));
    EXPECT_EQ(c.index, index);
  }
  EXPECT_EQ(crate, findNamedObject(list, "crate"));
  EXPECT_EQ(nullptr, findNamedObject({}, "crate"));
  delete crate;
  delete lamp;
  delete second;
}

}  // namespace

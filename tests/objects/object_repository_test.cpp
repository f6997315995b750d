// The hold on the repository's requested index: while it lives the pending
// index is set aside, so that objects a creator makes on its way (before the
// object it was asked for) take slots of their own, and the index waits for
// the asked-for object.
#include "objects/object_repository.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/objects/test_game_objects.h"

namespace {

TEST(RequestedIndexHold, SetsThePendingIndexAsideForItsLife) {
  RepositoryScope scope;
  const int32_t pending[] = {0, 3, -1};
  for (int32_t index : pending) {
    g_objects->setRequestedIndex(index);
    {
      const RequestedIndexHold outer;
      EXPECT_EQ(0, g_objects->requestedIndex()) << index;
      g_objects->setRequestedIndex(7);
      {
        const RequestedIndexHold inner;
        EXPECT_EQ(0, g_objects->requestedIndex()) << index;
      }
      EXPECT_EQ(7, g_objects->requestedIndex()) << index;
    }
    EXPECT_EQ(index, g_objects->requestedIndex());
  }
  g_objects->setRequestedIndex(0);
}

// A loading facade whose particles, like an effect read for the first time,
// open a module before the particle itself is made; with `hold` it does so
// inside a hold.
class SideObjectFactory : public TestObjectFactory {
 public:
  explicit SideObjectFactory(bool hold) : m_hold(hold) {}
  GameObject* createParticleForLoading(const char* name, ObjectHandle owner) override {
    if (m_hold) {
      const RequestedIndexHold held;
      side = new TestObject(GameObjectType_SFMODULE, "particles");
    } else {
      side = new TestObject(GameObjectType_SFMODULE, "particles");
    }
    return TestObjectFactory::createParticleForLoading(name, owner);
  }
  GameObject* side = nullptr;

 private:
  bool m_hold;
};

TEST(RequestedIndexHold, KeepsTheSavedHandleForTheRecordsObject) {
  RepositoryScope scope;
  auto* scene = new TestObject(GameObjectType_SCENE, "harbour");
  new TestObject(GameObjectType_PARTICLE, "sparks", "", scene->handle());
  new TestObject(GameObjectType_MODEL, "crate", "", scene->handle());
  MemoryStream saved;
  ASSERT_GT(g_objects->save(saved), 0);
  g_objects->releaseAll();

  for (bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held" : "not held");
    SideObjectFactory factory(hold);
    MemoryStream section(saved.buffer(), saved.size());
    ASSERT_EQ(saved.size(), g_objects->load(section));
    ASSERT_NE(nullptr, factory.side);
    GameObject* two = ObjectHandle(2u).get();
    ASSERT_NE(nullptr, two);
    if (hold) {
      // The particle under its saved handle, the module past the table.
      EXPECT_EQ(GameObjectType_PARTICLE, two->objectType());
      EXPECT_STREQ("sparks", two->resourceName());
      EXPECT_EQ(4u, factory.side->handle().index());
    } else {
      // Without the hold the module takes the particle's handle.
      EXPECT_EQ(factory.side, two);
    }
    EXPECT_EQ(GameObjectType_SCENE, ObjectHandle(1u).get()->objectType());
    EXPECT_EQ(GameObjectType_MODEL, ObjectHandle(3u).get()->objectType());
    g_objects->releaseAll();
  }
}

}  // namespace

// A deterministic mutation loop over object sections of saved games: every
// mutated section loads cleanly or fails with a logged error, without a crash,
// a hang or a read outside its bytes (run under AddressSanitizer with
// -DENGINE_SANITIZE=ON), and whatever was loaded is consistent and can be
// written and released again.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "objects/object_repository.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// A section of six slots: a scene, a particle and a model linked to a bone
// of another model, a sound, and one freed slot.
std::string seedSection() {
  RepositoryScope scope;
  auto* scene = new TestObject(GameObjectType_SCENE, "scene", "s");
  const ObjectHandle owner(scene);
  new TestObject(GameObjectType_PARTICLE, "smoke", "p", owner);
  auto* target = new TestObject(GameObjectType_MODEL, "hero", "h", owner);
  delete new TestObject(GameObjectType_LIGHT, "lamp", "l", owner);
  auto* follower = new TestObject(GameObjectType_MODEL, "sword", "w", owner);
  new TestObject(GameObjectType_SOUND, "wind", "snd", ObjectHandle(), 2);
  Matrix34 local(1.0f);
  local.t = Vector3(0.5f, 0.0f, 1.0f);
  follower->link().set(target, local, "hand");
  MemoryStream s;
  scope.repository.save(s);
  return streamBytes(s);
}

bool hasError(const LogCapture& log) {
  for (const LogMessage& m : log.messages()) {
    if (m.level <= LOG_ERROR) return true;
  }
  return false;
}

TEST(ObjectSectionFuzz, MutatedSectionsLoadOrFailWithALoggedError) {
  const std::string seed = seedSection();
  StreamMutator mutator(24);
  for (int run = 0; run < 2000; ++run) {
    const std::string bytes = mutator.mutate(seed, 0);
    RepositoryScope scope;
    TestObjectFactory factory;
    LogCapture log;
    MemoryStream s(bytes.data(), int32_t(bytes.size()));
    const int32_t n = scope.repository.load(s);
    ASSERT_LE(s.tell(), int32_t(bytes.size())) << run;
    if (n < 0) {
      EXPECT_TRUE(hasError(log)) << run;
    } else {
      EXPECT_EQ(s.tell(), n) << run;
    }
    ObjectRepository& repo = scope.repository;
    EXPECT_LT(repo.count(), 0x01000000) << run;
    // The table is no longer than the records its bytes could hold (at
    // least 71 bytes each) and the freed slots a table may have.
    EXPECT_LE(size_t(repo.count()), 65536 + bytes.size() / 71) << run;
    EXPECT_EQ(0, repo.requestedIndex()) << run;
    // Every object sits in the slot its handle names (the seed has six).
    for (uint32_t i = 1; i <= uint32_t(repo.count()) && i <= 64; ++i) {
      GameObject* o = *repo.resolve(i);
      if (o) {
        EXPECT_EQ(i, o->handle().index()) << run;
      }
    }
    // Written again when the table is of a size a scene has (a corrupt
    // length may leave millions of freed slots to walk once per kind).
    if (repo.count() <= 4096) {
      MemoryStream out;
      EXPECT_GE(repo.save(out), 0) << run;
    }
    LogCapture quiet;
    repo.releaseAll();
    EXPECT_EQ(0, repo.count());
  }
}

}  // namespace

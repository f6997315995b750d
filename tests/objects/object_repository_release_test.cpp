// The release of every object at the end of a game, under the sound lock, and
// the repository's report at exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "objects/object_repository.h"
#include "render/render_list_services.h"
#include "render/resource_services.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

namespace {

// A scene that deletes what it holds when it is deleted, as scenes own their
// content.
class OwningScene : public TestObject {
 public:
  OwningScene() : TestObject(GameObjectType_SCENE, "scene_res", "scene") {}
  ~OwningScene() override {
    for (GameObject* child : children) delete child;
  }
  std::vector<GameObject*> children;
};

std::vector<std::string> releaseLines(const LogCapture& log) {
  std::vector<std::string> lines;
  for (const LogMessage& m : log.messages()) {
    if (m.text.rfind("Object repository release", 0) == 0) {
      EXPECT_EQ(LOG_SYSERROR, m.level);
      lines.push_back(m.text);
    }
  }
  return lines;
}

TEST(ObjectRepositoryRelease, ReleasesEveryObjectInSlotOrderAndEmptiesTheTable) {
  RepositoryScope scope;
  std::vector<std::string> deleted;
  TestObject* freed = new TestObject(GameObjectType_MODEL, "freed", "freed");
  TestObject* scene = new TestObject(GameObjectType_SCENE, "scene_res", "scene");
  TestObject* first = new TestObject(GameObjectType_MODEL, "model_a", "a", ObjectHandle(scene));
  TestObject* second = new TestObject(GameObjectType_MODEL, "model_b", "b", ObjectHandle(scene));
  delete freed;  // slot 0 holds the dead marker and is skipped
  for (TestObject* o : {scene, first, second}) o->deletions = &deleted;

  LogCapture log;
  scope.repository.releaseAll();
  EXPECT_EQ((std::vector<std::string>{
                "Object repository release unreferenced game object [1] [scene] [scene_res]",
                "Object repository release unreferenced game object [2] [model] [model_a]",
                "Object repository release unreferenced game object [3] [model] [model_b]"}),
            releaseLines(log));
  // The objects' own destructors found their slots already freed.
  EXPECT_EQ(3u, log.messages().size());
  EXPECT_EQ((std::vector<std::string>{"scene", "a", "b"}), deleted);
  EXPECT_EQ(0, scope.repository.count());
  EXPECT_EQ(0, scope.repository.freeCount());
  EXPECT_EQ(1u, (new TestObject(GameObjectType_MODEL, "after"))->handle().index());
}

TEST(ObjectRepositoryRelease, ObjectsDeletedByTheirOwnerAreNotReleasedTwice) {
  RepositoryScope scope;
  std::vector<std::string> deleted;
  auto* scene = new OwningScene;
  for (const char* name : {"a", "b"}) {
    auto* child = new TestObject(GameObjectType_MODEL, "model", name, ObjectHandle(scene));
    child->deletions = &deleted;
    scene->children.push_back(child);
  }
  LogCapture log;
  scope.repository.releaseAll();
  EXPECT_EQ((std::vector<std::string>{
                "Object repository release unreferenced game object [0] [scene] [scene_res]"}),
            releaseLines(log));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), deleted);
  EXPECT_EQ(1u, log.messages().size());
  EXPECT_EQ(0, scope.repository.count());
}

TEST(ObjectRepositoryRelease, WaitsWhileAnotherThreadHoldsTheSoundLock) {
  RepositoryScope scope;
  new TestObject(GameObjectType_SCENE, "scene_res", "scene");
  new TestObject(GameObjectType_MODEL, "model_a", "a");

  std::atomic<bool> held{false}, letGo{false}, released{false};
  std::thread holder([&] {
    platform::CriticalSection& section = renderListSection();
    section.enter();
    held = true;
    while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    section.leave();
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  LogCapture log;
  std::thread releaser([&] {
    scope.repository.releaseAll();
    released = true;
  });
  // However long it is given, the walk cannot start while the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(released);
  EXPECT_EQ(2, scope.repository.liveCount());
  letGo = true;
  holder.join();
  releaser.join();
  EXPECT_TRUE(released);
  EXPECT_EQ(2u, releaseLines(log).size());
  EXPECT_EQ(0, scope.repository.count());
}

class DebugExit : public ResourceApplicationService {
 public:
  explicit DebugExit(bool on) : on(on), m_previous(resourceServices().application) {
    resourceServices().application = this;
  }
  ~DebugExit() override { resourceServices().application = m_previous; }
  bool inDebugExit() const override { return on; }
  bool on;

 private:
  ResourceApplicationService* m_previous;
};

TEST(ObjectRepositoryRelease, TheDestructorReportsObjectsLeftUnlessInDebugExit) {
  const std::string report = " Not all repository object released before exit. Call developers.";
  const struct {
    bool leaveOne;
    bool debugExit;
    bool reported;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    DebugExit exit(c.debugExit);
    ObjectRepository* previous = g_objects;
    auto* repository = new ObjectRepository;
    g_objects = repository;
    TestObject* left = new TestObject(GameObjectType_MODEL, "left");
    delete new TestObject(GameObjectType_MODEL, "freed");
    if (!c.leaveOne) {
      delete left;
      left = nullptr;
    }
    g_objects = previous;
    LogCapture log;
    delete repository;
    EXPECT_EQ(c.reported ? 1 : 0, log.count(report)) << c.leaveOne << c.debugExit;
    delete left;  // its table is gone; nothing to free
  }
}

}  // namespace

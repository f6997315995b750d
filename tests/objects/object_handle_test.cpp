// Handles and the slot table: index reuse, stale and out-of-range handles,
// the upper bits, null objects, and the refusals of registration and freeing.
#include "objects/object_handle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

namespace {

// The object enters itself into the table that g_objects points to while it is constructed, so
// that table decides its index. The shared resource name res turns up in the refusal messages.
TestObject* makeModel(const char* instance) {
  return new TestObject(GameObjectType_MODEL, "res", instance);
}

// Compares the whole text and returns a pointer into the log's own list, or null. Use the result
// before the log is cleared.
const LogMessage* find(const LogCapture& log, const std::string& text) {
  for (const LogMessage& m : log.messages()) {
    if (m.text == text) return &m;
  }
  return nullptr;
}

TEST(ObjectHandle, FreedIndicesAreReusedMostRecentFirstThenTheTableGrows) {
  RepositoryScope scope;
  TestObject* a = makeModel("a");
  TestObject* b = makeModel("b");
  TestObject* c = makeModel("c");
  EXPECT_EQ(1u, a->handle().index());
  EXPECT_EQ(2u, b->handle().index());
  EXPECT_EQ(3u, c->handle().index());
  delete b;
  delete c;
  // count() includes freed slots: three in the table, two of them free.
  EXPECT_EQ(3, scope.repository.count());
  EXPECT_EQ(2, scope.repository.freeCount());
  // b (2) was freed before c (3), so 3 comes back first and then 2; with the free list empty, the
  // next object extends the table to 4.
  const uint32_t expected[] = {3, 2, 4};
  for (uint32_t index : expected) {
    TestObject* next = makeModel("n");
    EXPECT_EQ(index, next->handle().index());
    EXPECT_EQ(next, ObjectHandle(next).get());
  }
  EXPECT_EQ(0, scope.repository.freeCount());
}

TEST(ObjectHandle, AKeptHandleToAFreedSlotMissesUntilTheSlotIsReused) {
  RepositoryScope scope;
  makeModel("a");
  TestObject* b = makeModel("b");
  const ObjectHandle kept(b);
  delete b;
  LogCapture log;
  EXPECT_EQ(nullptr, kept.get());
  const LogMessage* miss =
      find(log, "Try to access to dead object pointer [2]. Redirect to null ptr");
  ASSERT_NE(nullptr, miss);
  EXPECT_EQ(LOG_INFO, miss->level);
  // resolveSlot() gives the address of the slot, which exists even when its object is gone; the
  // null is inside the slot.
  GameObject** slot = kept.resolveSlot();
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(nullptr, *slot);

  // Handles carry no generation: the new object of the slot answers.
  TestObject* reuse = makeModel("reuse");
  // Drops the earlier messages, so that the empty log at the end speaks for the reused slot.
  log.clear();
  EXPECT_EQ(reuse, kept.get());
  EXPECT_EQ(reuse, *kept.resolveSlot());
  EXPECT_TRUE(log.messages().empty());
}

TEST(ObjectHandle, TheUpperEightBitsAreIgnored) {
  RepositoryScope scope;
  makeModel("a");
  TestObject* b = makeModel("b");
  // The index is the lower 24 bits: 0x01000002 & 0x00FFFFFF is 2, the slot of b.
  const ObjectHandle tagged(0x01000002u);
  const ObjectHandle plain(2u);
  EXPECT_EQ(b, tagged.get());
  EXPECT_EQ(plain, tagged);
  // Neither handle orders before the other, which keeps the ordering consistent with equality, as
  // sorted containers need.
  EXPECT_FALSE(tagged < plain);
  EXPECT_FALSE(plain < tagged);
  EXPECT_TRUE(tagged.refersTo(b));
  EXPECT_FALSE(tagged.differsFrom(b));
  EXPECT_EQ(2u, tagged.value());  // written without the upper bits
  EXPECT_TRUE(ObjectHandle(0xFF000000u).isNull());
}

TEST(ObjectHandle, LookupsOutsideTheTable) {
  // Three objects fill indices 1 to 3, so 4 is the first one outside and 0x00FFFFFF the largest
  // that 24 bits can hold. get() takes 0 as no object and logs nothing.
  const struct {
    uint32_t handle;
    const char* message;  // null: silent
  } cases[] = {
      {0, nullptr},
      {4, "OUT OF OBJECT ACCESS index [4]"},
      {0x00FFFFFF, "OUT OF OBJECT ACCESS index [16777215]"},
  };
  {
    // An empty table answers nothing, silently.
    RepositoryScope empty;
    LogCapture log;
    EXPECT_EQ(nullptr, ObjectHandle(3u).get());
    EXPECT_EQ(nullptr, *ObjectHandle(3u).resolveSlot());
    EXPECT_TRUE(log.messages().empty());
  }
  RepositoryScope scope;
  for (int i = 0; i < 3; ++i) makeModel("m");
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(nullptr, ObjectHandle(c.handle).get()) << c.handle;
    if (!c.message) {
      EXPECT_TRUE(log.messages().empty()) << c.handle;
      continue;
    }
    const LogMessage* m = find(log, c.message);
    ASSERT_NE(nullptr, m) << c.handle;
    EXPECT_EQ(LOG_ERROR, m->level);
  }
  // resolveSlot does not treat 0 as "no object".
  LogCapture log;
  // The result still points at a readable slot that holds null, so it can be dereferenced even for
  // an index outside the table.
  GameObject** slot = ObjectHandle().resolveSlot();
  EXPECT_EQ(nullptr, *slot);
  EXPECT_TRUE(log.has("OUT OF OBJECT ACCESS index [0]"));
}

TEST(ObjectHandle, NullObjectsAreSilentForAssignAndReportedOtherwise) {
  RepositoryScope scope;
  TestObject* a = makeModel("a");
  const std::string report = "Game object error [NULL]: Memory broken in GameObject index access";
  {
    LogCapture log;
    ObjectHandle h(a);
    h.assign(nullptr);
    EXPECT_TRUE(h.isNull());
    EXPECT_TRUE(ObjectHandle(static_cast<GameObject*>(nullptr)).isNull());
    EXPECT_TRUE(log.messages().empty());
  }
  {
    LogCapture log;
    ObjectHandle h(a);
    // bind() ends in the same null handle as assign(), but reports the null object.
    h.bind(nullptr);
    EXPECT_TRUE(h.isNull());
    const LogMessage* m = find(log, report);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(LOG_SYSERROR, m->level);
  }
  {
    LogCapture log;
    // Both comparisons answer correctly for null, yet each one reports it, which makes two
    // messages.
    EXPECT_TRUE(ObjectHandle().refersTo(nullptr));
    EXPECT_TRUE(ObjectHandle(a).differsFrom(nullptr));
    EXPECT_EQ(2, log.count(report));
  }
  ObjectHandle bound;
  bound.bind(a);
  EXPECT_TRUE(bound.refersTo(a));
  EXPECT_EQ(a, *bound.resolveSlot());
}

TEST(ObjectHandle, TheResourceNameKeepsItsFirst127Characters) {
  RepositoryScope scope;
  const std::string name(200, 'r');
  TestObject* o = new TestObject(GameObjectType_MODEL, name.c_str());
  EXPECT_EQ(name.substr(0, 127), o->resourceName());
}

TEST(ObjectRepository, ARequestedIndexIsTakenOnlyFromAFreedSlot) {
  RepositoryScope scope;
  ObjectRepository& repo = scope.repository;
  TestObject* a = makeModel("a");
  TestObject* b = makeModel("b");
  TestObject* c = makeModel("c");
  delete b;
  delete c;  // free list: 1, 2

  // Index 2 is entry 1 of the free list above, which counts from zero. Without the request the new
  // object would get index 3, which was freed last.
  repo.setRequestedIndex(2);
  TestObject* taken = makeModel("taken");
  EXPECT_EQ(2u, taken->handle().index());
  // One registration uses up the request, so the next object takes its index from the free list
  // again.
  EXPECT_EQ(0, repo.requestedIndex());
  EXPECT_EQ(1, repo.freeCount());  // slot 1 left the list, the other stays
  EXPECT_EQ(3u, makeModel("next")->handle().index());

  LogCapture log;
  repo.setRequestedIndex(1);  // held by a
  TestObject* refused = makeModel("refused");
  // A refused object gets no other slot in exchange; it lives on with a null handle, and a keeps
  // index 1.
  EXPECT_TRUE(refused->handle().isNull());
  EXPECT_EQ(a, ObjectHandle(1u).get());
  EXPECT_TRUE(log.has("Can't register object [res] at index [1]: slot is in use"));

  // Outside the table (interface particles ask for -1): not entered, and
  // the object's later free is silent.
  for (int32_t outside : {-1, 4}) {
    // The table holds indices 1 to 3, so 4 lies just past its end; a request does not make the
    // table grow.
    repo.setRequestedIndex(outside);
    TestObject* unlisted = makeModel("unlisted");
    EXPECT_TRUE(unlisted->handle().isNull()) << outside;
    EXPECT_EQ(0, repo.requestedIndex());
    log.clear();
    delete unlisted;
    EXPECT_TRUE(log.messages().empty()) << outside;
  }
  delete refused;
  EXPECT_EQ(3, repo.count());
}

TEST(ObjectRepository, FreeRefusals) {
  RepositoryScope scope;
  ObjectRepository& repo = scope.repository;
  TestObject* a = makeModel("a");
  delete makeModel("b");  // slot 2 is freed
  {
    LogCapture log;
    repo.Obj_FREE(nullptr);
    EXPECT_TRUE(log.has("Obj_FREE(): Try release NULL object"));
  }

  // Objects of another table: their indices name a slot here that holds
  // somebody else, a freed slot, or no slot at all.
  ObjectRepository other;
  // Registration follows g_objects, so the strangers get indices 1 to 3 in other. In repo, index 1
  // is a, 2 is free and 3 is past the end, which gives the three kinds of refusal.
  g_objects = &other;
  TestObject* strangers[] = {makeModel("first"), makeModel("second"), makeModel("third")};
  g_objects = &repo;
  const struct {
    int stranger;
    void* held;
    const char* lookup;  // the slot lookup's own message
  } cases[] = {{0, a, nullptr},
               {1, nullptr, "Try to access to dead object pointer [2]. Redirect to null ptr"}};
  for (const auto& c : cases) {
    LogCapture log;
    TestObject* stranger = strangers[c.stranger];
    repo.Obj_FREE(stranger);
    // The text of %p differs between platforms, so the expected line is built with the same format
    // instead of being written out.
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "Obj_FREE(): Object repository corrupted: deleted object NOT equal to repository "
                  "record: (%p!=%p). Deleted [%s]",
                  c.held, static_cast<void*>(stranger), stranger->instanceName());
    EXPECT_TRUE(log.has(expected)) << expected;
    if (c.lookup) {
      EXPECT_TRUE(log.has(c.lookup));
    }
    // A refused free leaves the handle in place; the object needs it when its own table frees it
    // below.
    EXPECT_FALSE(stranger->handle().isNull());
  }
  {
    LogCapture log;
    repo.Obj_FREE(strangers[2]);
    EXPECT_TRUE(log.has("Obj_FREE(): Invalid object index: out of repository"));
    EXPECT_FALSE(strangers[2]->handle().isNull());
  }
  // Nothing changed here.
  EXPECT_EQ(a, ObjectHandle(1u).get());
  EXPECT_EQ(2, repo.count());
  EXPECT_EQ(1, repo.freeCount());
  // Deleting frees through g_objects, so it has to point at other again first. A liveCount() of 0
  // then shows that all three objects left their own table.
  g_objects = &other;
  for (TestObject* stranger : strangers) delete stranger;
  g_objects = &repo;
  EXPECT_EQ(0, other.liveCount());
}

}  // namespace

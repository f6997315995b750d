// The model render context as the render lists see it: the entries it
// files for plain instances, instancing groups, whole elements and shadow
// receivers, the part test, the run distances, and the walks back over its
// own entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/objects/model_context_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The three values are element, part and level. `sort` is the distance shared by the run the entry
// was collected in, and `own` is the entry's own squared distance, kept in `extra`.
void expectEntry(const RenderDrawEntry& e, const RenderObjectLink* link, int32_t instance,
                 int32_t element, int32_t part, int32_t lod, float sort, float own) {
  EXPECT_EQ(link, e.link);
  EXPECT_EQ(instance, e.instance);
  EXPECT_EQ(element, e.values[0]);
  EXPECT_EQ(part, e.values[1]);
  EXPECT_EQ(lod, e.values[2]);
  EXPECT_FLOAT_EQ(sort, e.sortDistance);
  EXPECT_FLOAT_EQ(own, e.extra);
}

}  // namespace

TEST(ModelContextTest, IsKindOne) {
  ContextKit kit(1, 1);
  EXPECT_EQ(ObjectContextKind_MODEL, kit.context->contextKind());
  // The number is pinned as well as the name, so renumbering the enumeration fails here.
  EXPECT_EQ(1, int(kit.context->contextKind()));
}

// Squared distances are 2 * 2 = 4 and 3 * 3 = 9. Both entries sort by the smaller, 4, so the run
// stays together in the bucket, while `extra` still holds 9 and 4.
TEST(ModelContextTest, ARunSharesItsNearestDistanceAndKeepsEachOwn) {
  ContextKit kit(1, 1);
  kit.add(Vector3(2.0f, 0.0f, 0.0f));
  kit.add(Vector3(0.0f, 3.0f, 0.0f));
  kit.prepare();

  EXPECT_TRUE(kit.resource.link.visible());
  const std::vector<RenderDrawEntry> run = kit.entries(1, 7);
  ASSERT_EQ(2u, run.size());
  EXPECT_EQ(2, kit.entryCount());
  // Equal sort distances: the later one goes before the one it met.
  expectEntry(run[0], &kit.resource.link, 1, 0, 0, 0, 4.0f, 9.0f);
  expectEntry(run[1], &kit.resource.link, 0, 0, 0, 0, 4.0f, 4.0f);
}

TEST(ModelContextTest, BlendedPartsGoIntoRowZero) {
  ContextKit kit(1, 1);
  Model& m = kit.add(Vector3(1.0f, 0.0f, 0.0f));
  // A blendActive of 0 is what moves the part to row 0; the other tests leave the field at its
  // initial value and find their entries in row 1. The key stays 7 either way.
  kit.part(m, 0, 0).material.blendActive = 0;
  kit.prepare();
  ASSERT_EQ(1u, kit.entries(0, 7).size());
  EXPECT_TRUE(kit.entries(1, 7).empty());
}

// The search for the nearest distance starts at kFarthest and can only go down. 200 and 150 units
// give 40000 and 22500, neither below the start, so both entries sort by the start itself.
TEST(ModelContextTest, CandidatesAllFartherThanTheStartGetTheStart) {
  ContextKit kit(1, 1);
  kit.add(Vector3(200.0f, 0.0f, 0.0f));
  kit.add(Vector3(0.0f, 0.0f, 150.0f));
  kit.prepare();
  const std::vector<RenderDrawEntry> run = kit.entries(1, 7);
  ASSERT_EQ(2u, run.size());
  for (const RenderDrawEntry& e : run) EXPECT_FLOAT_EQ(ModelContext::kFarthest, e.sortDistance);
  // The nearer model comes first because it was added later and the sort distances are equal, not
  // because it is nearer.
  EXPECT_FLOAT_EQ(22500.0f, run[0].extra);
  EXPECT_FLOAT_EQ(40000.0f, run[1].extra);
}

// At 5 units with radius 1 the result is 25 - 1 = 24. From 4.5 the eye is inside the sphere, and
// 0.25 - 1 = -0.75 is raised to 0.
TEST(ModelContextTest, PartDistanceIsLessTheSquaredRadiusAndNeverNegative) {
  ModelElementPart part;
  Matrix34 at(1.0f);
  at.t = Vector3(0.0f, 0.0f, 5.0f);
  part.box.setupUniform(at, 1.0f);
  EXPECT_FLOAT_EQ(24.0f, ModelContext::partDistance(part, Vector3(0.0f, 0.0f, 0.0f)));
  EXPECT_FLOAT_EQ(0.0f, ModelContext::partDistance(part, Vector3(0.0f, 0.0f, 4.5f)));
}

TEST(ModelContextTest, ThePartTestDecidesWhatIsFiled) {
  struct Case {
    const char* name;
    uint32_t features;
    float opacity;
    int32_t counter;  // the element's sort key is 3
    bool filed;
  };
  // The key is the counter plus 3: -3 gives 0, which is still filed, and -4 gives -1, which is
  // not. Both feature bits are needed, so each is left out once with everything else passing.
  const Case cases[] = {
      {"passes", 0x300, 1.0f, 4, true},
      {"key zero", 0x300, 1.0f, -3, true},
      {"negative key", 0x300, 1.0f, -4, false},
      {"header opacity 0", 0x300, 0.0f, 4, false},
      {"without 0x200", 0x100, 1.0f, 4, false},
      {"without 0x100", 0x200, 1.0f, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContextKit kit(1, 1);
    Model& m = kit.add(Vector3(1.0f, 0.0f, 0.0f));
    MaterialInstance& material = kit.part(m, 0, 0).material;
    material.flags = c.features;
    material.header.opacity = c.opacity;
    material.stateCounter = c.counter;
    kit.prepare();
    EXPECT_EQ(c.filed ? 1 : 0, kit.entryCount());
    if (c.filed) {
      // The entry must also be under the right key: 7 for the first case and 0 for the second.
      EXPECT_EQ(1u, kit.entries(1, c.counter + 3).size());
    }
  }
}

// An element beyond the texture range is filed once as a whole, with part -1 and key 0. A grouped
// element is left to its group, so without one it files nothing, and this takes precedence over
// the texture range bit.
TEST(ModelContextTest, ElementBitsChooseThePlainTheWholeOrNoEntry) {
  struct Case {
    const char* name;
    uint32_t bits;
    int32_t row, key, part;  // part -2: nothing filed
  };
  const Case cases[] = {
      {"plain", 0, 1, 7, 0},
      {"beyond the texture range", ModelElement::kBeyondTextureLod, 1, 0, -1},
      {"grouped without a group", ModelElement::kInstanced, 0, 0, -2},
      {"grouped and beyond", ModelElement::kInstanced | ModelElement::kBeyondTextureLod, 0, 0, -2},
      {"not pushed", 0, 0, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContextKit kit(1, 1);
    Model& m = kit.add(Vector3(0.0f, 2.0f, 0.0f));
    ModelElement& e = *m.elements[0];
    e.flags |= c.bits;
    // The table can only add bits, and the kit has already set kPushed, so this case has to remove
    // it here.
    if (std::string(c.name) == "not pushed") e.flags &= ~ModelElement::kPushed;
    kit.prepare();
    if (c.part == -2) {
      EXPECT_EQ(0, kit.entryCount());
      continue;
    }
    const std::vector<RenderDrawEntry> run = kit.entries(c.row, c.key);
    ASSERT_EQ(1u, run.size());
    expectEntry(run[0], &kit.resource.link, 0, 0, c.part, 0, 4.0f, 4.0f);
  }
}

// Two elements of two parts give four entries, each carrying its element's current level: 0 for
// the first element and 2 for the second. Filing an element at more than its current level would
// raise the count above four.
TEST(ModelContextTest, OnlyTheLevelBeingCollectedFilesTheElement) {
  ContextKit kit(2, 2);
  Model& m = kit.add(Vector3(1.0f, 0.0f, 0.0f));
  m.elements[1]->currentLod = 2;
  kit.prepare();
  std::vector<RenderDrawEntry> run = kit.entries(1, 7);
  ASSERT_EQ(4u, run.size());
  int atTwo = 0;
  for (const RenderDrawEntry& e : run) {
    EXPECT_EQ(e.values[0] == 1 ? 2 : 0, e.values[2]);
    atTwo += e.values[2] == 2;
  }
  EXPECT_EQ(2, atTwo);
}

TEST(ModelContextTest, AGroupFilesOneEntryForItsFirstDrawableMember) {
  ContextKit kit(1, 1);
  Model& near = kit.add(Vector3(0.0f, 0.0f, 1.0f));
  Model& far = kit.add(Vector3(0.0f, 0.0f, 3.0f));
  Model& plain = kit.add(Vector3(0.0f, 0.0f, 2.0f));
  // The first member is not shown: the second one stands for the group.
  kit.group(0, {&near, &far});
  // The far model is put into a second group as well, so two groups with the same distance are
  // filed and the index in each entry can be told apart.
  kit.group(0, {&far});
  // The hidden model is the nearest, at squared distance 1. If it still counted, the first group
  // would sort by 1 and not by 9.
  near.flags &= ~Model::kShown;
  near.flags |= Model::kShadowReceiver;
  (void)plain;
  kit.prepare();

  const std::vector<RenderDrawEntry> run = kit.entries(1, 7);
  // All three share key 7, yet the plain entry's 4 does not pull the groups down from 9: plain
  // instances and groups find their nearest distance separately. Of the two equal groups, the
  // later one stands first.
  ASSERT_EQ(3u, run.size());
  // The plain instance alone, then both group entries at sort distance 9.
  expectEntry(run[0], &kit.resource.link, 2, 0, 0, 0, 4.0f, 4.0f);
  expectEntry(run[1], &kit.resource.link, ~1, 0, 0, 0, 9.0f, 9.0f);
  expectEntry(run[2], &kit.resource.link, ~0, 0, 0, 0, 9.0f, 9.0f);
  // The hidden receiver still files its receiver entry.
  ASSERT_EQ(1u, kit.entries(0, ModelContext::kReceiverKey).size());
}

TEST(ModelContextTest, AnInvisibleContextFilesOnlyReceiverEntries) {
  ContextKit kit(1, 2);
  Model& seen = kit.add(Vector3(1.0f, 0.0f, 0.0f));
  Model& receiver = kit.add(Vector3(2.0f, 0.0f, 0.0f));
  // Both bits go from both models, so no instance makes the context visible and the plain entries
  // drop out.
  for (Model* m : {&seen, &receiver}) m->flags &= ~(Model::kForceVisible | Model::kShown);
  receiver.flags |= Model::kShadowReceiver;
  kit.prepare();

  EXPECT_FALSE(kit.resource.link.visible());
  // The kit has two parts, but a receiver is filed once per model, not once per part.
  EXPECT_EQ(1, kit.entryCount());
  const std::vector<RenderDrawEntry> receivers = kit.entries(0, ModelContext::kReceiverKey);
  ASSERT_EQ(1u, receivers.size());
  // A receiver entry names only the instance, here index 1; element, part and level are all -1 and
  // both distances are 0.
  expectEntry(receivers[0], &kit.resource.link, 1, -1, -1, -1, 0.0f, 0.0f);
}

TEST(ModelContextTest, ReceiverEntriesNeedDetailsAndShadows) {
  struct Case {
    int32_t details, shadows;
    bool filed;
  };
  // Either setting at 0 is enough to stop the receiver entries, and values above 1 count as on.
  for (const Case& c : {Case{1, 1, true}, Case{2, 2, true}, Case{1, 0, false}, Case{0, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.details) + "/" + std::to_string(c.shadows));
    ContextKit kit(1, 1);
    kit.video.profile().details = c.details;
    kit.video.profile().shadows = c.shadows;
    Model& m = kit.add(Vector3(1.0f, 0.0f, 0.0f));
    m.flags |= Model::kShadowReceiver;
    kit.prepare();
    EXPECT_EQ(c.filed ? 1u : 0u, kit.entries(0, ModelContext::kReceiverKey).size());
    // The plain entry is filed in every case, so the two settings affect the receivers alone.
    EXPECT_EQ(1u, kit.entries(1, 7).size());
  }
}

TEST(ModelContextTest, AResourceThatCannotBeMadeReadyFilesNothing) {
  ContextKit kit(1, 1);
  Model& m = kit.add(Vector3(1.0f, 0.0f, 0.0f));
  m.flags |= Model::kShadowReceiver;
  // Busy without allocated is the state in which the resource cannot be made ready. Even the
  // receiver entry, which an invisible context still files, is missing then.
  kit.resource.holder.flags = (kit.resource.holder.flags & ~ResourceHolderBase::kAllocated) |
                              ResourceHolderBase::kBusy;
  kit.prepare();
  EXPECT_EQ(0, kit.entryCount());
  // The flags go back to what the kit set up before its destructor releases the data.
  kit.resource.holder.flags = (kit.resource.holder.flags & ~ResourceHolderBase::kBusy) |
                              ResourceHolderBase::kAllocated;
}

// The return value is the index where the walk stopped: the first entry of another link in the
// direction of the step, or one place outside the bucket.
TEST(ModelContextTest, RenderRangeWalksItsOwnRunAndStopsAtAnotherLink) {
  ContextKit kit(1, 1);
  // Not pushed: the element declines the draws, the walk is what is tested.
  kit.add(Vector3(1.0f, 0.0f, 0.0f)).elements[0]->flags &= ~ModelElement::kPushed;
  RenderObjectLink other;
  RenderDrawEntry entries[5] = {
      {&kit.resource.link, 0, {0, 0, 0}, 1.0f, 1.0f},
      {&kit.resource.link, 7, {0, 0, 0}, 1.0f, 1.0f},    // no such instance
      {&kit.resource.link, ~3, {0, 0, 0}, 1.0f, 1.0f},   // no such group
      {&other, 0, {0, 0, 0}, 1.0f, 1.0f},
      {&kit.resource.link, 0, {0, 0, 0}, 1.0f, 1.0f},
  };
  RenderDrawBucket bucket{7, entries, 5, 5};
  // Forward from 0 the walk passes 0, 1 and 2 and stops at the other link, 3. The entries with
  // instance 7 and group ~3 find nothing to draw but are still stepped over.
  EXPECT_EQ(3, kit.context->renderRange(bucket, 0, 1));
  // Backward from 2 it runs off the front and gives -1; forward from 4 it runs off the end and
  // gives 5.
  EXPECT_EQ(-1, kit.context->renderRange(bucket, 2, -1));
  EXPECT_EQ(5, kit.context->renderRange(bucket, 4, 1));

  // Unready, the run is stepped over all the same.
  kit.resource.holder.flags = (kit.resource.holder.flags & ~ResourceHolderBase::kAllocated) |
                              ResourceHolderBase::kBusy;
  // The index must still advance when the resource is unready, or the caller would come back to
  // the same entry.
  EXPECT_EQ(3, kit.context->renderRange(bucket, 0, 1));
  kit.resource.holder.flags = (kit.resource.holder.flags & ~ResourceHolderBase::kBusy) |
                              ResourceHolderBase::kAllocated;
}

TEST(ModelContextTest, UpdateInstancesAsksEveryInstance) {
  ContextKit kit(1, 1);
  Model& drawn = kit.add(Vector3(1.0f, 0.0f, 0.0f));
  Model& hidden = kit.add(Vector3(2.0f, 0.0f, 0.0f));
  hidden.flags &= ~(Model::kShown | Model::kForceVisible);
  // The bit is set by hand so that its clearing shows the second model was reached, although the
  // first had already answered true.
  hidden.flags |= Model::kVisible;
  EXPECT_TRUE(kit.context->updateInstances());
  // The one after a true answer was asked too: its frame state is cleared.
  EXPECT_EQ(0u, hidden.flags & Model::kVisible);
  // The first model keeps kForceVisible, so losing kShown alone is enough to make the answer
  // false.
  drawn.flags &= ~Model::kShown;
  EXPECT_FALSE(kit.context->updateInstances());
}

TEST(ModelContextTest, CheckReleasedListsTheInstancesLeft) {
  ContextKit kit(1, 1);
  EXPECT_TRUE(kit.context->checkReleased());
  kit.add(Vector3(1.0f, 0.0f, 0.0f));
  kit.add(Vector3(2.0f, 0.0f, 0.0f));
  // The capture starts after the call on the empty list, so it holds only what the failing check
  // logs. The logged index counts from 0, while the kit's names count from 1.
  LogCapture capture;
  EXPECT_FALSE(kit.context->checkReleased());
  EXPECT_TRUE(capture.has("Not all model references release for model [crate]"));
  EXPECT_TRUE(capture.has(" 0) crate_1"));
  EXPECT_TRUE(capture.has(" 1) crate_2"));
}

TEST(ModelContextTest, TheSharedCandidateListKeepsItsBlock) {
  ModelContextCandidates list;
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(list.add({1, 2, i, 0.5f}));
  list.clear();
  EXPECT_EQ(0, list.count());
  // After clear() the new candidate takes slot 0, and its key 9 and instance 4 must be read back
  // rather than the 2 and 0 stored there before.
  ASSERT_TRUE(list.add({0, 9, 4, 1.5f}));
  EXPECT_EQ(1, list.count());
  EXPECT_EQ(9, list[0].key);
  EXPECT_EQ(4, list[0].instance);
  // Each call gives the same list, so candidates left by one collection stay there for the next
  // until clear() is called.
  EXPECT_EQ(&ModelContextCandidates::shared(), &ModelContextCandidates::shared());
}

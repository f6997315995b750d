// Particle resources and their render context: the context and the layer
// textures live from the first push to the last pop, pushes and pops wait
// for unlocked render lists, interface particles stay out of the
// repository, the release check spares them, and the context files one
// row-0 entry per visible layer of each visible scene particle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objects/object_repository.h"
#include "objects/particle_context.h"
#include "render/render_lists.h"
#include "render/render_object_link.h"
#include "tests/objects/particle_fixture.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/test_support.h"

namespace {

// Drives particle resources and the ParticleContext behind each one's link with particles that the
// fixture keeps in `owned`. A test builds a resource by name and layer count, pushes particles
// made from it, then reads the instance lists, the captured log or the render rows. The global
// g_renderLists points at the fixture's own `lists` for the length of a test, so a lock taken
// there is the one that push and pop meet. Draw entries reach row 0 through prepareFrame or
// collect, and rowZero copies them out with their bucket keys.
class ParticleResourceTest : public ParticleObjectTest {
 protected:
  ParticleResourceTest() {
    savedLists = g_renderLists;
    g_renderLists = &lists;
  }
  // Particles still pushed are popped while g_renderLists points at `lists`, because a pop depends
  // on that object's lock. The saved pointer goes back only after the last pop.
  ~ParticleResourceTest() override {
    for (auto& p : owned) {
      if (p->pushed()) p->pop(true);
    }
    g_renderLists = savedLists;
  }

  // A resource whose layers name the texture `texture`, which the slot
  // services know.
  ParticleResource& textured(const char* name, int layers, const char* texture) {
    ParticleResource& r = resource(name, layers);
    // All layers share one texture name, so a single slots.add covers them. This has to happen
    // before the first push, which is when the textures are allocated.
    for (auto& layer : effect(r).layers) layer->frames.texture.set(0, texture, 0, 0, 1);
    slots.add(texture);
    return r;
  }

  // The cast checks no type: it relies on a particle resource's link holding a ParticleContext. A
  // null context stays null.
  static ParticleContext* contextOf(ParticleResource& r) {
    return static_cast<ParticleContext*>(r.link.context());
  }
  // Looks at the effect's shared layers, not at a particle's own, so the answer holds for the
  // resource as a whole. An effect without layers gives true.
  static bool texturesHeld(ParticleResource& r) {
    for (auto& layer : effect(r).layers) {
      if (!layer->frames.texture.mainHandler) return false;
    }
    return true;
  }

  // Flattens the buckets into one list, pairing each entry with its bucket's key so that tests can
  // still check the key. Only the first `count` entries of a bucket are read.
  std::vector<std::pair<int32_t, RenderDrawEntry>> rowZero() const {
    std::vector<std::pair<int32_t, RenderDrawEntry>> out;
    for (const RenderDrawBucket& b : lists.rows[0]) {
      for (int32_t i = 0; i < b.count; ++i) out.emplace_back(b.key, b.entries[i]);
    }
    return out;
  }
  void prepare(ParticleResource& r) {
    // Emptying the rows first means that whatever rowZero returns afterwards was filed by this
    // call.
    for (RenderDrawRow& row : lists.rows) emptyDrawBuckets(row);
    r.link.prepareFrame(Matrix34(1.0f));
  }

  FakeSlotServices slots;
  RenderLists lists;
  RenderLists* savedLists = nullptr;
};

TEST_F(ParticleResourceTest, TheFirstPushMakesTheContextAndTexturesAndTheLastPopReleasesThem) {
  ParticleResource& r = textured("sparks", 2, "fx_sparks");
  Particle& a = sceneParticle(r, "a");
  Particle& b = sceneParticle(r, "b");

  ASSERT_TRUE(a.push());
  ParticleContext* context = contextOf(r);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->contextKind(), ObjectContextKind_PARTICLE);
  EXPECT_STREQ(r.link.name(), "sparks");
  EXPECT_TRUE(texturesHeld(r));
  // Baseline for the texture attachments: the count must stay here on the second push and grow
  // once the textures have been released and made again.
  const size_t attachedOnce = slots.attached.size();
  EXPECT_GT(attachedOnce, 0u);

  // A second push neither makes a context nor allocates again.
  ASSERT_TRUE(b.push());
  EXPECT_EQ(contextOf(r), context);
  EXPECT_EQ(slots.attached.size(), attachedOnce);
  EXPECT_EQ(r.instanceCount(), 2);
  EXPECT_EQ(context->instances.count(), 2);
  EXPECT_EQ(r.instance(0), &a);
  EXPECT_EQ(r.instance(1), &b);

  // Both lists lose the popped particle, the last entry taking its place.
  ASSERT_TRUE(a.pop(true));
  EXPECT_EQ(r.instanceCount(), 1);
  EXPECT_EQ(context->instances.count(), 1);
  // b moves from index 1 to index 0, so an index kept across a pop may name another particle.
  EXPECT_EQ(context->instances[0], &b);
  EXPECT_TRUE(texturesHeld(r));

  ASSERT_TRUE(b.pop(true));
  // The link is asked here because `context` dangles once the last pop has released the context.
  EXPECT_FALSE(r.link.attached());
  EXPECT_FALSE(texturesHeld(r));

  // The next push makes both anew.
  ASSERT_TRUE(a.push());
  // A new context may land at the old address, so comparing it with the old pointer would prove
  // nothing; the grown attachment count below shows the fresh allocation.
  EXPECT_NE(contextOf(r), nullptr);
  EXPECT_TRUE(texturesHeld(r));
  EXPECT_GT(slots.attached.size(), attachedOnce);
}

TEST_F(ParticleResourceTest, AMissingTextureDoesNotStopThePush) {
  ParticleResource& r = resource("smoke", 1);
  // The name is never given to slots.add, so the texture setup fails. The failure costs a log line
  // naming the resource, and the push still succeeds.
  effect(r).layer(0).frames.texture.set(0, "fx_missing", 0, 0, 1);
  Particle& p = sceneParticle(r, "smoke_1");
  LogCapture log;
  EXPECT_TRUE(p.push());
  EXPECT_TRUE(p.pushed());
  EXPECT_TRUE(log.has("Fail to initialize particle smoke textures"));
}

TEST_F(ParticleResourceTest, PushAndPopWaitForUnlockedRenderLists) {
  ParticleResource& r = resource("sparks", 1);
  Particle& p = sceneParticle(r, "sparks_1");
  // Locking before the first push shows that the refusal comes ahead of any change: no context is
  // attached and the count stays 0.
  lists.lock();
  {
    LogCapture log;
    EXPECT_FALSE(r.pushInstance(p));
    EXPECT_TRUE(log.has("Can't push particle [sparks_1] (sparks): render context locked"));
  }
  EXPECT_FALSE(p.pushed());
  EXPECT_EQ(r.instanceCount(), 0);
  EXPECT_FALSE(r.link.attached());

  lists.unlock();
  ASSERT_TRUE(r.pushInstance(p));
  lists.lock();
  {
    LogCapture log;
    EXPECT_FALSE(r.popInstance(p));
    EXPECT_TRUE(log.has("Can't pop particle [sparks_1] (sparks): render context locked"));
  }
  EXPECT_TRUE(p.pushed());
  EXPECT_EQ(r.instanceCount(), 1);
  // The destructor still has to pop p, and a locked list would refuse it.
  lists.unlock();
}

TEST_F(ParticleResourceTest, RefusalsLeaveTheListsAsTheyWere) {
  ParticleResource& r = resource("sparks", 1);
  Particle& p = sceneParticle(r, "sparks_1");
  ASSERT_TRUE(r.pushInstance(p));
  {
    LogCapture log;
    EXPECT_FALSE(r.pushInstance(p));
    EXPECT_TRUE(log.has("Can't push particle data [sparks_1] twice"));
  }
  EXPECT_EQ(r.instanceCount(), 1);
  EXPECT_EQ(contextOf(r)->instances.count(), 1);

  // This pops the only instance, so the context is already gone when the second pop arrives; that
  // pop must be refused without one.
  ASSERT_TRUE(r.popInstance(p));
  LogCapture log;
  EXPECT_FALSE(r.popInstance(p));
  EXPECT_TRUE(log.has("Can't pop particle data [sparks_1]: push first"));
  EXPECT_EQ(r.instanceCount(), 0);
}

TEST_F(ParticleResourceTest, AnInvalidEffectMakesNoParticles) {
  ParticleResource& r = resource("broken", 1);
  // With the busy flag set, both ways of making a particle return null, so callers have to check
  // the result.
  r.holder.flags |= ResourceHolderBase::kBusy;
  EXPECT_EQ(r.createParticle(&scene, "x", false), nullptr);
  EXPECT_EQ(r.createDetachedParticle("x", false), nullptr);
  r.holder.flags &= ~ResourceHolderBase::kBusy;
}

TEST_F(ParticleResourceTest, ADetachedParticleHasNoHandleAndNoLookupFindsIt) {
  ParticleResource& r = resource("sparks", 1);
  Particle& detached = interfaceParticle(r, "menu_sparks");
  EXPECT_TRUE(detached.handle().isNull());
  EXPECT_TRUE(detached.isInterfaceParticle());
  EXPECT_EQ(ObjectHandle(&detached).get(), nullptr);
  EXPECT_EQ(g_objects->requestedIndex(), 0);

  // Passing true as the second argument drops the given name. The raw pointer goes into `owned` so
  // that the fixture cleans it up.
  Particle* unnamed = r.createDetachedParticle("ignored", true);
  owned.emplace_back(unnamed);
  EXPECT_STREQ(unnamed->instanceName(), "");

  // A scene particle made afterwards enters the repository as usual.
  Particle& placed = sceneParticle(r, "sparks_1");
  EXPECT_FALSE(placed.handle().isNull());
  EXPECT_EQ(placed.handle().get(), &placed);
}

TEST_F(ParticleResourceTest, TheReleaseCheckSparesInterfaceParticles) {
  ParticleResource& r = resource("sparks", 1);
  Particle& menu = interfaceParticle(r, "menu_sparks");
  ASSERT_TRUE(menu.push());
  {
    LogCapture log;
    EXPECT_TRUE(contextOf(r)->checkReleased());
    EXPECT_TRUE(log.messages().empty());
  }
  Particle& placed = sceneParticle(r, "sparks_1");
  ASSERT_TRUE(placed.push());
  LogCapture log;
  EXPECT_FALSE(contextOf(r)->checkReleased());
  EXPECT_EQ(log.count("Not all particle references release for model [sparks]"), 1);
  // The menu particle was pushed first and sits at index 0, yet the scene particle at index 1 is
  // numbered 1: the numbering counts reported particles, not list positions.
  EXPECT_TRUE(log.has(" 1) sparks_1"));
  // The link's release, as the particle manager's destroy-all runs it,
  // makes the same report before the context goes.
  log.clear();
  // Leftover particles are reported but do not stop the release, which returns true with both
  // still pushed.
  EXPECT_TRUE(r.link.release());
  EXPECT_EQ(log.count("Not all particle references release for model [sparks]"), 1);
  EXPECT_EQ(nullptr, r.link.context());
}

TEST_F(ParticleResourceTest, CollectFilesRowZeroByRenderOrderAndDistance) {
  ParticleResource& r = resource("sparks", 2);
  effect(r).layer(0).renderOrder = 5;
  effect(r).layer(1).renderOrder = 7;
  effects.freeCamera = true;
  Particle& near = sceneParticle(r, "near");
  // `at` is the placement given to the next scene particle, so changing it between the two calls
  // leaves near at distance 10 and puts far at 20.
  at.t = Vector3(0.0f, 0.0f, -20.0f);
  Particle& far = sceneParticle(r, "far");
  Particle& menu = interfaceParticle(r, "menu");
  for (Particle* p : {&near, &far, &menu}) {
    ASSERT_TRUE(p->push());
    runFrames(*p, 0.05, 10);
  }
  prepare(r);

  const auto filed = rowZero();
  // The key shrinks with distance: 99900000 for near and 99800000 for far. Adding the render
  // orders 5 and 7 files near under 99900005 and 99900007, and far under 99800005 and 99800007.
  // One unit of distance is worth 10000, so distance outweighs render order unless two particles
  // are almost equally far.
  const int32_t nearKey = int32_t(1e8 - 10.0 * 10000.0);
  const int32_t farKey = int32_t(1e8 - 20.0 * 10000.0);
  EXPECT_EQ(near.distanceKey, nearKey);
  EXPECT_EQ(far.distanceKey, farKey);
  std::vector<std::string> seen;
  for (const auto& keyed : filed) {
    const RenderDrawEntry& e = keyed.second;
    EXPECT_EQ(e.link, &r.link);
    // An entry names its particle by index into the context's instances, so it can be resolved
    // only while no push or pop has changed that list.
    Particle* p = contextOf(r)->instances[e.instance];
    const int32_t layer = e.values[0];
    EXPECT_EQ(keyed.first, effect(r).layer(layer).renderOrder + p->distanceKey);
    EXPECT_EQ(e.values[1], 0);
    EXPECT_EQ(e.sortDistance, 0.0f);
    seen.push_back(std::string(p->instanceName()) + "/" + std::to_string(layer));
  }
  // Sorting takes the filing order out of the comparison. The exact list also shows that menu
  // filed nothing and that no layer was filed twice.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"far/0", "far/1", "near/0", "near/1"}));

  // A hidden particle files nothing; a layer not in view neither.
  far.setShown(false, true);
  near.layer(1)->flags &= ~ParticleLayer::kInView;
  // The rows still hold the four entries of the first pass and must be emptied. Calling collect
  // directly then files from the flags as just set.
  for (RenderDrawRow& row : lists.rows) emptyDrawBuckets(row);
  contextOf(r)->collect(Matrix34(1.0f));
  seen.clear();
  for (const auto& keyed : rowZero()) {
    Particle* p = contextOf(r)->instances[keyed.second.instance];
    seen.push_back(std::string(p->instanceName()) + "/" + std::to_string(keyed.second.values[0]));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"near/0"}));
}

TEST_F(ParticleResourceTest, TheRangeWalkStepsOverItsOwnRunOnly) {
  ParticleResource& r = resource("sparks", 1);
  Particle& p = sceneParticle(r, "sparks_1");
  ASSERT_TRUE(p.push());
  RenderObjectLink other;
  // Three entries of this link are followed by one of another. The third names instance 5 although
  // only one particle is pushed, so the walk must step over an index with no particle behind it.
  RenderDrawEntry entries[4] = {{&r.link, 0, {0, 0, 0}, 0, 0},
                                {&r.link, 0, {0, 0, 0}, 0, 0},
                                {&r.link, 5, {0, 0, 0}, 0, 0},
                                {&other, 0, {0, 0, 0}, 0, 0}};
  RenderDrawBucket bucket{1, entries, 4, 4};
  ParticleContext& context = *contextOf(r);
  EXPECT_EQ(context.renderRange(bucket, 0, 1), 3);
  // Going backwards from 2, entries 2, 1 and 0 all belong to the link, so the walk ends at -1, one
  // before the front.
  EXPECT_EQ(context.renderRange(bucket, 2, -1), -1);
  // Without the effect data the walk still steps over its run.
  r.holder.flags &= ~ResourceHolderBase::kHeaderLoaded;
  r.holder.flags |= ResourceHolderBase::kBusy;
  EXPECT_EQ(context.renderRange(bucket, 1, 1), 3);
  r.holder.flags |= ResourceHolderBase::kHeaderLoaded;
  r.holder.flags &= ~ResourceHolderBase::kBusy;
}

}  // namespace

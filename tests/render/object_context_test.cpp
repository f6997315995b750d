// Object contexts and their links as the render lists call them: the base
// behaviours, a link without a context, the ends of the link chain, the
// top-down area pass, and contexts that vanish in the middle of a walk.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/render_lists.h"
#include "tests/support/test_support.h"

namespace {

// A context that implements only what it must.
class BareContext : public ObjectContext {
 public:
  using ObjectContext::ObjectContext;
  void collect(const Matrix34&) override { ++collected; }
  int collected = 0;
};

// A context that files given entries, records each call and can delete
// itself at a chosen call, the way a resource's last pop does.
class FakeContext : public ObjectContext {
 public:
  struct Filing {
    int32_t row, key;
    float distance;
  };
  FakeContext(RenderObjectLink* owner, RenderLists* lists, std::vector<std::string>* calls)
      : ObjectContext(owner), lists(lists), calls(calls) {}

  ObjectContextKind contextKind() const override { return ObjectContextKind_SPRITE; }
  void collect(const Matrix34&) override {
    note("collect");
    for (size_t i = 0; i < filings.size(); ++i) {
      const RenderDrawEntry entry{owner, int32_t(i), {0, 0, 0}, filings[i].distance, 0.0f};
      lists->fileEntry(filings[i].row, filings[i].key, entry);
    }
  }
  bool updateInstances() override {
    note("update");
    if (deleteIn == "update") {
      delete this;
      return true;
    }
    return visibleAnswer;
  }
  int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) override {
    note("range " + std::to_string(bucket.entries[index].instance));
    if (deleteIn == "range") delete this;
    return index + step;
  }
  bool renderDepthPass() override {
    note("depth");
    return true;
  }
  bool renderShadowPass(float x, float z, float a) override {
    note("shadow " + std::to_string(int(x)) + " " + std::to_string(int(z)) + " " +
         std::to_string(int(a)) + (lists->locked() ? " locked" : ""));
    if (onShadow) onShadow();
    return true;
  }

  void note(const std::string& what) { calls->push_back(std::string(owner->name()) + " " + what); }

  RenderLists* lists;
  std::vector<std::string>* calls;
  std::vector<Filing> filings;
  std::string deleteIn;
  bool visibleAnswer = true;
  std::function<void()> onShadow;
};

class ObjectContextTest : public ::testing::Test {
 protected:
  void SetUp() override { g_renderLists = &lists; }
  void TearDown() override { g_renderLists = nullptr; }

  FakeContext& add(const char* name) {
    links.push_back(std::make_unique<RenderObjectLink>());
    RenderObjectLink& link = *links.back();
    link.setName(name);
    auto* context = new FakeContext(&link, &lists, &calls);
    EXPECT_TRUE(link.attach(context));
    return *context;
  }
  std::vector<std::string> chain() const {
    std::vector<std::string> names;
    for (RenderObjectLink* l = lists.firstLink(); l; l = RenderLists::nextLink(l)) {
      names.push_back(l->name());
    }
    return names;
  }

  RenderLists lists;
  std::vector<std::unique_ptr<RenderObjectLink>> links;
  std::vector<std::string> calls;
};

TEST_F(ObjectContextTest, TheBaseOperationsDrawNothing) {
  RenderObjectLink link;
  link.setName("plain");
  auto* context = new BareContext(&link);
  ASSERT_TRUE(link.attach(context));
  ObjectContext& base = *context;
  RenderDrawBucket bucket{0, nullptr, 0, 0};

  EXPECT_EQ(base.contextKind(), ObjectContextKind_PLAIN);
  EXPECT_FALSE(base.updateInstances());
  EXPECT_EQ(base.renderRange(bucket, 4, 1), 5);
  EXPECT_EQ(base.renderRange(bucket, 4, -1), 3);
  EXPECT_FALSE(base.renderDepthPass());
  EXPECT_FALSE(base.renderShadowPass(1, 2, 3));
  EXPECT_TRUE(base.checkReleased());

  // Through the lists: never visible, still collected, and its link's
  // depth pass stays away from it.
  lists.prepare();
  EXPECT_EQ(context->collected, 1);
  EXPECT_FALSE(link.visible());
  EXPECT_FALSE(link.renderDepthPass());

  // A subclass's kind is read through the base.
  FakeContext& sprite = add("sprite");
  EXPECT_EQ(static_cast<ObjectContext&>(sprite).contextKind(), 5);
  EXPECT_TRUE(link.detach());
}

TEST_F(ObjectContextTest, ALinkWithoutAContextAnswersForIt) {
  RenderObjectLink link;
  RenderDrawBucket bucket{0, nullptr, 0, 0};
  EXPECT_EQ(link.renderRange(bucket, 2, 1), 3);
  EXPECT_EQ(link.renderRange(bucket, 2, -1), 1);
  EXPECT_FALSE(link.renderDepthPass());
  EXPECT_FALSE(link.renderShadowPass(0, 0, 0));
  link.prepareFrame(Matrix34(1.0f));
  EXPECT_FALSE(link.visible());
  EXPECT_FALSE(link.attached());
  EXPECT_FALSE(link.linked());
}

TEST_F(ObjectContextTest, TheChainKeepsItsEnds) {
  struct Step {
    const char* action;  // "add x" or "detach <index>"
    std::vector<std::string> chain;
    const char* first;
    const char* last;
  } steps[] = {
      {"add a", {"a"}, "a", "a"},
      {"add b", {"a", "b"}, "a", "b"},
      {"add c", {"a", "c", "b"}, "a", "b"},
      {"add d", {"a", "d", "c", "b"}, "a", "b"},
      {"detach 1", {"a", "d", "c"}, "a", "c"},
      {"detach 0", {"d", "c"}, "d", "c"},
      {"add e", {"d", "e", "c"}, "d", "c"},
      {"detach 3", {"e", "c"}, "e", "c"},
      {"detach 2", {"e"}, "e", "e"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.action);
    const std::string action = s.action;
    if (action.rfind("add ", 0) == 0) {
      add(action.substr(4).c_str());
    } else {
      ASSERT_TRUE(links[size_t(std::stoi(action.substr(7)))]->detach());
    }
    EXPECT_EQ(chain(), s.chain);
    ASSERT_NE(lists.firstLink(), nullptr);
    EXPECT_STREQ(lists.firstLink()->name(), s.first);
    EXPECT_STREQ(lists.lastLink()->name(), s.last);
  }
}

TEST_F(ObjectContextTest, TheTopDownAreaPassRunsLockedAfterAPrepare) {
  FakeContext& a = add("a");
  FakeContext& b = add("b");
  b.visibleAnswer = false;  // the area pass reaches hidden instances too
  RenderObjectLink late;
  late.setName("late");
  BareContext lateContext(&late);
  bool lateAttached = true;
  a.onShadow = [&] { lateAttached = late.attach(&lateContext); };

  LogCapture log;
  lists.renderTopDownArea(10, 20, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"a update", "a collect", "b update", "b collect",
                                             "a shadow 10 20 3 locked",
                                             "b shadow 10 20 3 locked"}));
  EXPECT_FALSE(lateAttached);
  EXPECT_EQ(log.texts(), std::vector<std::string>{
                             "Can't create render object [late]: Render context locked"});
  EXPECT_FALSE(lists.locked());
  EXPECT_EQ(chain(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ObjectContextTest, AContextGoneInsideItsUpdateIsNotCollected) {
  FakeContext& a = add("a");
  FakeContext& b = add("b");
  a.filings = {{1, 1, 1.0f}};
  b.filings = {{1, 1, 2.0f}, {0, 4, 1.0f}};
  lists.prepare();
  b.deleteIn = "update";
  calls.clear();

  LogCapture log;
  lists.lock();
  lists.prepare();
  lists.unlock();
  EXPECT_EQ(calls, (std::vector<std::string>{"a update", "a collect", "b update"}));
  EXPECT_EQ(log.texts(),
            std::vector<std::string>{"Objects context [b] deleted inside render pass"});
  // Its link stays registered (the resource detaches it later), it files
  // nothing and its old entries were emptied by the prepare.
  EXPECT_EQ(chain(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(links[1]->visible());
  EXPECT_EQ(lists.rows[1][0].count, 1);
  EXPECT_EQ(lists.rows[0][0].count, 0);
}

TEST_F(ObjectContextTest, EntriesOfAContextGoneWhileDrawingAreSteppedOver) {
  FakeContext& a = add("a");
  FakeContext& b = add("b");
  // Row 1, key 1 by distance: a0 a1 b0 a2; row 0, key 1: b1 a3 (walked down).
  a.filings = {{1, 1, 1.0f}, {1, 1, 2.0f}, {1, 1, 4.0f}, {0, 1, 2.0f}};
  b.filings = {{1, 1, 3.0f}, {0, 1, 1.0f}};
  lists.prepare();
  a.deleteIn = "range";
  calls.clear();

  lists.drawScene();
  EXPECT_EQ(calls, (std::vector<std::string>{"a range 0", "b range 0", "b range 1"}));
  EXPECT_EQ(links[0]->context(), nullptr);
  EXPECT_TRUE(links[0]->linked());
}

}  // namespace

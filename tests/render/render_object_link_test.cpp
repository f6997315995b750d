// Render-object links: registering under the lists' lock bit, the order of
// the registered links, the prepare step and what happens to the entries of
// a link that goes away.
#include <gtest/gtest.h>

#include "tests/render/render_lists_fixture.h"
#include "tests/support/test_support.h"

namespace {

TEST_F(RenderListsTest, AttachAndDetachAreRefusedWhileTheListsAreLocked) {
  RenderObjectLink& kept = addObject("barrel");
  RenderObjectLink fresh;
  fresh.setName("rock");
  TraceContext context(&fresh, "rock", &traceLog);

  lists.lock();
  LogCapture log;
  EXPECT_FALSE(fresh.attach(&context));
  EXPECT_FALSE(kept.detach());
  EXPECT_FALSE(kept.release());
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "Can't create render object [rock]: Render context locked",
                             "Can't release render object [barrel]: Render context locked",
                             "Can't release render object [barrel]: Render context locked"}));
  // Nothing changed: the refused context stays the caller's.
  EXPECT_EQ(fresh.context(), nullptr);
  EXPECT_FALSE(fresh.linked());
  EXPECT_TRUE(kept.attached());
  EXPECT_EQ(linkOrder(), std::vector<std::string>{"barrel"});
  lists.unlock();
}

TEST_F(RenderListsTest, AfterAFailedFrameAttachingWorksInTheNextFrame) {
  addObject("barrel");
  // The frame locks and prepares; its begin fails and the failure path
  // clears the lock bit.
  lists.lock();
  lists.prepare();
  lists.unlock();

  LogCapture log;
  RenderObjectLink& late = addObject("lamp");
  EXPECT_TRUE(late.linked());
  EXPECT_TRUE(log.messages().empty());

  trace.clear();
  lists.lock();
  lists.prepare();
  lists.unlock();
  EXPECT_EQ(trace, (std::vector<std::string>{"update barrel", "collect barrel", "update lamp",
                                             "collect lamp"}));
  EXPECT_TRUE(late.detach());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(RenderListsTest, LinksJoinAfterTheFirstAndLeaveCleanly) {
  addObject("a");
  EXPECT_EQ(lists.firstLink(), links[0].get());
  addObject("b");
  addObject("c");
  // The second goes after the first, the third between the first and the second.
  EXPECT_EQ(linkOrder(), (std::vector<std::string>{"a", "c", "b"}));

  EXPECT_TRUE(links[2]->detach());
  EXPECT_EQ(linkOrder(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(trace.back(), "delete c");
  EXPECT_FALSE(links[2]->linked());
  EXPECT_EQ(links[2]->context(), nullptr);

  // Detaching a link that was never linked, or twice, changes nothing.
  RenderObjectLink never;
  EXPECT_TRUE(never.detach());
  EXPECT_TRUE(links[2]->detach());
  EXPECT_EQ(linkOrder(), (std::vector<std::string>{"a", "b"}));

  EXPECT_TRUE(links[0]->detach());
  EXPECT_EQ(linkOrder(), std::vector<std::string>{"b"});
  EXPECT_TRUE(links[1]->detach());
  EXPECT_EQ(lists.firstLink(), nullptr);
}

TEST_F(RenderListsTest, AnObjectDeletedInsideItsOwnPrepareIsReportedOnce) {
  addObject("first");
  RenderObjectLink& doomed = addObject("doomed");
  addObject("last");
  contextOf(doomed).deleteSelfInUpdate = true;

  LogCapture log;
  lists.lock();
  lists.prepare();
  lists.unlock();
  // List order is first, last, doomed; the object after it would still
  // prepare, and the one before it did.
  EXPECT_EQ(trace, (std::vector<std::string>{"update first", "collect first", "update last",
                                             "collect last", "update doomed", "delete doomed"}));
  EXPECT_EQ(log.texts(), std::vector<std::string>{
                             "Objects context [doomed] deleted inside render pass"});
  EXPECT_EQ(doomed.context(), nullptr);

  trace.clear();
  lists.lock();
  lists.prepare();
  lists.unlock();
  EXPECT_EQ(log.count("Objects context [doomed] deleted inside render pass"), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"update first", "collect first", "update last",
                                             "collect last"}));
}

TEST_F(RenderListsTest, TheVisibleFlagIsRewrittenAtEveryPrepare) {
  RenderObjectLink& link = addObject("a");
  for (bool visible : {true, false, true}) {
    contextOf(link).visibleAnswer = visible;
    lists.prepare();
    EXPECT_EQ(link.visible(), visible);
  }
}

TEST_F(RenderListsTest, EntriesOfAGoneLinkAreSteppedOver) {
  RenderObjectLink& a = addObject("a");
  RenderObjectLink& b = addObject("b");
  contextOf(a).files = {{1, 5, 1.0f, 0}, {1, 5, 3.0f, 2}};
  contextOf(b).files = {{1, 5, 2.0f, 1}};
  lists.prepare();

  // Detached: its entry stays in the bucket until the next prepare, but no
  // longer names it.
  ASSERT_TRUE(b.detach());
  trace.clear();
  lists.draw(1, false);
  EXPECT_EQ(trace, (std::vector<std::string>{"range a key 5 at 0 inst 0",
                                             "range a key 5 at 2 inst 2"}));

  // A link destroyed without a detach (inside a locked frame) is unlinked
  // all the same; its entries are stepped over, as in a frame drawn from the
  // last buckets.
  lists.prepare();
  lists.lock();
  LogCapture log;
  links[0].reset();
  EXPECT_EQ(lists.firstLink(), nullptr);
  trace.clear();
  lists.draw(1, false);
  lists.unlock();
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(RenderListsTest, LinksOutliveTheirListsSafely) {
  auto own = std::make_unique<RenderLists>();
  g_renderLists = own.get();
  RenderObjectLink& a = addObject("a");
  ASSERT_TRUE(a.linked());
  own.reset();
  EXPECT_EQ(g_renderLists, nullptr);
  EXPECT_FALSE(a.linked());
  EXPECT_TRUE(a.attached());
  EXPECT_TRUE(a.detach());
}

TEST_F(RenderListsTest, WithoutRenderListsALinkOnlyHoldsItsContext) {
  g_renderLists = nullptr;
  RenderObjectLink& a = addObject("a");
  EXPECT_TRUE(a.attached());
  EXPECT_FALSE(a.linked());
  EXPECT_TRUE(a.detach());
  EXPECT_EQ(trace.back(), "delete a");
}

}  // namespace

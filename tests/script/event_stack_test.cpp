// Event stacks: named layers that save and restore an item's handlers, and
// their stream form.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "script/event_stack.h"
#include "tests/support/test_support.h"

namespace {

const EventOwner kItem{"StillFrameScriptDataItem", "button"};

// Lists the layers from the bottom up: index 0 is the lowest and the last name is the top.
std::vector<std::string> layerNames(const EventStack& stack) {
  std::vector<std::string> names;
  for (size_t i = 0; i < stack.count(); ++i) names.push_back(stack.layer(i).name);
  return names;
}

// A plain layer goes above the other plain ones but below every dollar layer. Pushing $x, a, $y, b
// puts a under $x, $y on top, and b between a and $x. A repeated name still returns true, though
// it adds nothing.
TEST(EventStack, DollarLayersStayOnTop) {
  const struct {
    std::vector<const char*> pushes;
    std::vector<std::string> order;
  } cases[] = {
      {{"a", "$x", "b"}, {"a", "b", "$x"}},
      {{"$x", "a", "$y", "b"}, {"a", "b", "$x", "$y"}},
      {{"A", "a"}, {"a"}},  // names are lower-cased, pushed once
  };
  for (const auto& c : cases) {
    EventStack stack;
    ScriptEventTable active;
    for (const char* name : c.pushes) EXPECT_TRUE(stack.push(active, name));
    EXPECT_EQ(c.order, layerNames(stack));
  }
}

// A push stores the current handlers in the new layer, and popping the top layer puts them back.
// ON_ACTION therefore goes base, f, g on the way up and g, f, base on the way down.
TEST(EventStack, PoppingALayerRestoresTheHandlersBeneathIt) {
  EventStack stack;
  ScriptEventTable active;
  active.set(ON_ACTION, "base", kItem);
  stack.push(active, "a");
  EXPECT_TRUE(stack.setEvent(active, "A", ON_ACTION, "f", kItem));  // case does not matter
  stack.push(active, "b");
  stack.setEvent(active, "b", ON_ACTION, "g", kItem);
  EXPECT_EQ("g", active.get(ON_ACTION));
  EXPECT_TRUE(stack.pop(active, "b"));
  EXPECT_EQ("f", active.get(ON_ACTION));
  EXPECT_TRUE(stack.pop(active, "a"));
  EXPECT_EQ("base", active.get(ON_ACTION));
  EXPECT_EQ(0u, stack.count());
}

TEST(EventStack, ALayerPoppedUnderALiveOneWaitsForIt) {
  EventStack stack;
  ScriptEventTable active;
  active.set(ON_PLAY, "before", kItem);
  stack.push(active, "a");
  stack.setEvent(active, "a", ON_PLAY, "in_a", kItem);
  stack.push(active, "b");
  stack.setEvent(active, "b", ON_PLAY, "in_b", kItem);
  // Setting a lower layer changes what returns when the layers above go.
  stack.setEvent(active, "a", ON_STOP, "stop_a", kItem);
  EXPECT_TRUE(stack.pop(active, "a"));
  EXPECT_EQ("in_b", active.get(ON_PLAY));
  // Layer a is only marked as popped, since b above it is still live. It keeps its place, and the
  // active handlers stay those of b.
  EXPECT_EQ(2u, stack.count());
  EXPECT_TRUE(stack.push(active, "a"));  // pushing again only clears the popped flag
  EXPECT_EQ(0u, stack.layer(0).flags);
  stack.pop(active, "a");
  // Removing b also removes the marked a beneath it, so the table goes straight back to "before"
  // without stopping at "in_a". The ON_STOP handler given to a disappears with it.
  EXPECT_TRUE(stack.pop(active, "b"));
  EXPECT_EQ(0u, stack.count());
  EXPECT_EQ("before", active.get(ON_PLAY));
  EXPECT_TRUE(active.isEmpty(ON_STOP));
}

// The messages show the name as it was looked up, in lower case, so "Nope" is reported as nope. An
// event number out of range is refused even when the layer exists.
TEST(EventStack, UnknownLayersAreReported) {
  EventStack stack;
  ScriptEventTable active;
  LogCapture log;
  EXPECT_FALSE(stack.setEvent(active, "Nope", ON_ACTION, "f", kItem));
  EXPECT_TRUE(log.has("set_event(): Unknown events stack for nope"));
  EXPECT_FALSE(stack.pop(active, "nope"));
  EXPECT_TRUE(log.has("pop(): Unknown events stack for nope"));
  stack.push(active, "a");
  EXPECT_FALSE(stack.setEvent(active, "a", 26, "f", kItem));
  EXPECT_TRUE(log.contains("Invalid script event [26]"));
}

TEST(EventStack, ClearBaseMoveToAndDump) {
  EventStack stack;
  ScriptEventTable active;
  active.set(ON_ACTION, "base", kItem);
  stack.push(active, "a");
  active.set(ON_ACTION, "mine", kItem);
  // Empties what the lowest layer saved, here "base", so popping that layer would bring back no
  // handler. The active table keeps "mine".
  stack.clearBase(active);
  EXPECT_TRUE(stack.layer(0).saved.isEmpty(ON_ACTION));

  LogCapture log;
  // The dump shows what each layer saved under the layer's name, and the active handlers under
  // "top".
  stack.dump(active);
  EXPECT_TRUE(log.has("a[ ]"));
  EXPECT_TRUE(log.has("top[ onAction=\"mine\" ]"));

  EventStack other;
  ScriptEventTable otherActive;
  // Both the layers and the active handlers go over, which is why each stack is passed with its
  // own table.
  stack.moveTo(other, active, otherActive);
  EXPECT_EQ(0u, stack.count());
  EXPECT_EQ(std::vector<std::string>{"a"}, layerNames(other));
  EXPECT_EQ("mine", otherActive.get(ON_ACTION));
}

TEST(EventStack, StreamFormRoundTripsAndRefusesLongNames) {
  EventStack stack;
  ScriptEventTable active;
  stack.push(active, "menu");
  stack.setEvent(active, "menu", ON_MOUSE_DOWN, "press", kItem);
  stack.push(active, "$modal");
  stack.pop(active, "menu");
  MemoryStream stream;
  const int32_t size = stack.write(stream);
  // The count takes 4 bytes. The "menu" layer takes 62, as it saved an empty table, and "$modal"
  // takes 69, because its longer name adds 2 and the "press" it saved adds 5. The total is 135.
  ASSERT_EQ(4 + (2 + 4 + 4 + 52) + (2 + 6 + 4 + 52 + 5), size);

  EventStack back;
  // The leftover layer has to be gone after the read, which shows that reading replaces the old
  // content instead of adding to it.
  back.push(active, "stale");
  stream.seekTo(0);
  ASSERT_EQ(size, back.read(stream));
  ASSERT_EQ(layerNames(stack), layerNames(back));
  EXPECT_EQ(EventStack::kPopped, back.layer(0).flags);
  EXPECT_TRUE(back.layer(1).saved == stack.layer(1).saved);

  // Every shorter prefix, from 0 to 134 bytes, must end in a negative result, so a cut inside any
  // field is noticed.
  for (int32_t cut = 0; cut < size; ++cut) {
    MemoryStream shortStream(stream.buffer(), cut);
    EventStack partial;
    EXPECT_LT(partial.read(shortStream), 0) << cut;
  }

  LogCapture log;
  MemoryStream longName;
  writeNamedList(longName, 1, 128);
  EXPECT_LT(back.read(longName), 0);
  EXPECT_TRUE(log.has("Invalid event layer name length [128] in saved data"));

  // A huge layer count with nothing behind it fails without reserving it.
  MemoryStream huge;
  huge.writeValue(uint32_t(0xFFFFFFFF));
  huge.seekTo(0);
  EXPECT_LT(back.read(huge), 0);
}

}  // namespace

// The item record: the bytes of a fresh item block by block, in and out of
// a module; a record read into a second item of the same module; the parts
// a record leaves alone; clones; and damaged records.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "script/script_events.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/ui/refusal_lines.h"
#include "tests/ui/test_item_module.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Checks the binary record that a StillFrameScriptDataItem saves and loads. recordOf turns an item
// into bytes and confirms that save returned the number of bytes it wrote; loadRecord feeds bytes,
// whole, cut or altered, back into an item and hands on load's result. One test compares those
// bytes with a table built by hand, while others compare them with what a second item saves after
// loading them. Module items load in two steps, since the parent link stays null until the module
// restores its links. The damage tests expect a negative result and a single refusal line.
std::string recordOf(const StillFrameScriptDataItem& item) {
  MemoryStream stream;
  const int32_t written = item.save(stream);
  EXPECT_EQ(int32_t(stream.size()), written);
  return streamBytes(stream);
}

// Returns load's result unchanged: the number of bytes consumed on success, a negative value on
// refusal. The tests therefore compare it with the record's size to prove that nothing was left
// unread.
int32_t loadRecord(StillFrameScriptDataItem& item, const std::string& bytes) {
  MemoryStream stream;
  fillStream(stream, bytes);
  return item.load(stream);
}

// The record of a fresh item, block by block from the record's table;
// `references` are the bytes of one empty item reference (0 without a
// module, 2 with one).
std::string freshRecord(const std::string& name, bool inModule) {
  LeBytes b;
  // Called once for the link's parent and seven times for the scroll block, so a module adds 8 * 2
  // = 16 bytes. Without a module nothing is written, not even an empty marker, and later blocks
  // start earlier.
  auto reference = [&] {
    if (inModule) b.u16(0);
  };
  b.u32(0x101).u32(0x200);  // visible and in view; new
  // Text is a two-byte length followed by its characters, so an empty string still takes two
  // bytes.
  b.text(name);
  b.u32(0);  // no event layers
  // Transform: position, pivot, size 64 x 64, angle, angular; fourteen
  // additive corrections and wave offsets; cut and computed wave values;
  // nine multipliers; no wave terms.
  b.f32(0).f32(0).f32(0).f32(0).f32(64).f32(64).f32(0).f32(0);
  // With the eight floats above, the block holds 8 + 14 + 5 + 9 = 36 floats and a four-byte wave
  // term count, 148 bytes in all.
  b.floats(0.0f, 14).floats(0.0f, 5).floats(1.0f, 9).u32(0);
  // Link: flags, model, parent, no callback, four orders, both matrices.
  b.u32(0).u32(0);
  reference();
  b.u8(0).i32(0).i32(0).i32(0).i32(0);
  // Each matrix is twelve floats: the three rows of an identity, then a zero translation.
  for (int m = 0; m < 2; ++m) {
    b.f32(1).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0);
  }
  b.u32(0).u32(0).i32(-1);                  // frame animations: none, no current chain
  b.f32(0.5f).f32(0.5f).f32(0.5f).f32(1);   // colour
  b.f32(1).f32(1).f32(1);                   // max, render multiplier, inherited
  b.u8(0).u8(0);                            // image and mask slots empty
  b.u8(0);                                  // no text layout
  b.floats(0.0f, 8);                        // shadow offsets and colour
  b.u8(0);                                  // no particles
  // These references come before the scroll block's ten floats; together with the link's parent
  // they account for the whole size difference between the two kinds of record.
  for (int i = 0; i < 7; ++i) reference();  // scroll handles and backgrounds
  b.f32(0).f32(0).f32(-1).f32(-1).floats(0.0f, 4).f32(1).f32(1);
  b.u32(0).u32(0).floats(0.0f, 4).u32(0).i32(0).i32(0);  // effect
  b.i32(0).i32(0).f32(0).text("");                       // tag, state, number, mode
  b.i32(0).text("");                                     // mouse order, style
  // One text per handler slot, 52 bytes when all are empty. The style test counts back from the
  // end of the record by this amount, so another slot or a new trailing block would shift its
  // offset.
  for (int i = 0; i < 26; ++i) b.text("");               // handlers
  return b.bytes;
}

class StillFrameItemRecordTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, which would take module down before data. Clearing
  // data here empties it while the module and the log still exist.
  void TearDown() override { data.clear(); }

  // Returns null after a recorded failure instead of stopping the test, because a fatal assertion
  // cannot be used in a function that returns a value. Callers assert on the pointer before using
  // it.
  StillFrameScriptDataItem* moduleItem(const char* name) {
    StillFrameScriptDataItem* item = module.createModuleItem(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
  }

  // Declared first so that it is destroyed last and outlives data and module.
  LogCapture log;
  StillFrameData data;
  TestItemModule module;
};

TEST(StillFrameItemRecord, AFreshItemWritesEveryBlockAtItsDefaults) {
  struct Case {
    const char* name;
    bool inModule;
    // Size without the characters of the name: 507 bytes, or 507 + 16 = 523 when the eight empty
    // references are written. The name's two length bytes are included.
    size_t fixedBytes;
  } cases[] = {{"ab", false, 507}, {"panel", false, 507}, {"ab", true, 523}, {"", true, 523}};
  TestItemModule module;
  for (const Case& c : cases) {
    StillFrameScriptDataItem item(c.name);
    // Pointing the item at a module is enough to change the record's form; the item need not be
    // created by that module.
    if (c.inModule) item.module = &module;
    const std::string expected = freshRecord(c.name, c.inModule);
    // The size is checked first, so a wrong expected table stops the test with a number before the
    // long hex comparison.
    ASSERT_EQ(c.fixedBytes + item.name.size(), expected.size()) << c.name;
    EXPECT_EQ(hexOf(expected), hexOf(recordOf(item))) << c.name << " module " << c.inModule;
  }
}

TEST_F(StillFrameItemRecordTest, ARecordReadIntoASecondItemOfTheModuleReproducesIt) {
  StillFrameScriptDataItem* parent = moduleItem("parent");
  StillFrameScriptDataItem* source = moduleItem("source");
  ASSERT_TRUE(parent && source);
  source->flags |= StillFrameScriptDataItem::kAlphaTest;
  source->flags2 |= StillFrameScriptDataItem::kDisableDelayedOver;
  source->transform.x = 12.5f;
  source->transform.angle = 30.0f;
  // One term makes the wave count non-zero, so the part of the transform block that varies in
  // length is covered too.
  source->transform.waves.push_back(StillFrameWaveTerm{2.0f, 1, 0.5f, 3.0f});
  ASSERT_TRUE(source->link.attach(parent));
  source->link.localOrder = 7;
  source->link.tweenOrder = -4;
  source->link.linkMatrix.t.x = 3.0f;
  source->link.linkMatrixUnsized.t.y = -2.0f;
  source->colour[0] = 0.25f;
  source->maxAlpha = 0.75f;
  source->shadowDx = 4.0f;
  source->shadowColour[3] = 0.5f;
  ASSERT_TRUE(source->effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(100.0f),
                                      TweenRange(2.0f), nullptr));
  source->tag = 9;
  source->mode = "drag";
  source->mouseOrder = 11;
  source->style = "button.pressed";
  ASSERT_TRUE(source->eventStacks.push(source->events, "hover"));
  ASSERT_TRUE(source->setEventHandler(ON_MOUSE_DOWN, "panel_down"));
  // Taken after the last change to the source, because the final comparison uses these bytes.
  const std::string bytes = recordOf(*source);

  StillFrameScriptDataItem* target = moduleItem("target");
  ASSERT_NE(target, nullptr);
  // Runtime state that the record does not carry. Both values are set to something non-default so
  // that the checks below can show that loading resets them.
  target->flags2 |= StillFrameScriptDataItem::kInOwnHandler;
  target->pendingOverTime = 5.0;
  ASSERT_EQ(int32_t(bytes.size()), loadRecord(*target, bytes));
  EXPECT_EQ(nullptr, target->link.parent()) << "references wait for the module's restore";
  // Resolves the parent reference read by the load. It has to run before the target is saved
  // again, as the parent is null until then and the record includes it.
  module.restoreItemLinks();
  EXPECT_EQ(parent, target->link.parent());
  // Loading replaces the target's own name with the recorded one.
  EXPECT_EQ(source->name, target->name);
  EXPECT_EQ(7, target->link.localOrder);
  EXPECT_EQ(-4, target->link.tweenOrder);
  EXPECT_EQ(3.0f, target->link.linkMatrix.t.x);
  EXPECT_EQ(-2.0f, target->link.linkMatrixUnsized.t.y);
  ASSERT_EQ(1u, target->eventStacks.count());
  EXPECT_EQ("hover", target->eventStacks.layer(0).name);
  EXPECT_EQ("panel_down", target->events.get(ON_MOUSE_DOWN));
  EXPECT_EQ("button.pressed", target->style);
  EXPECT_TRUE(target->effect.hasTween("x"));
  EXPECT_EQ(0.0, target->pendingOverTime);
  EXPECT_FALSE(target->flags2 & StillFrameScriptDataItem::kInOwnHandler);
  // Covers fields without a check of their own, such as the shadow, the colour and the tag: a
  // value lost on loading would change the second record.
  EXPECT_EQ(hexOf(bytes), hexOf(recordOf(*target))) << "every saved field comes back";
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameItemRecordTest, ATextBlockWithoutLayoutLeavesTheTargetsText) {
  StillFrameScriptDataItem source("plain");
  StillFrameScriptDataItem target("worded");
  target.text.narrowText = "kept";
  target.text.symbols.push_back(ParticleQuad{});
  // The target's name, checked last, shows that the load really took effect and did not keep the
  // text by doing nothing.
  ASSERT_GT(loadRecord(target, recordOf(source)), 0);
  EXPECT_EQ("kept", target.text.narrowText);
  EXPECT_EQ(1u, target.text.symbols.size());
  EXPECT_EQ("plain", target.name);
}

TEST_F(StillFrameItemRecordTest, AStoredStyleLongerThanItsFieldIsCut) {
  StillFrameScriptDataItem source("styled");
  // Steps back over 26 empty handlers of two bytes each, then over the two-byte length of the
  // empty style.
  const std::string record = recordOf(source);
  // The style is the last text before the 26 empty handler names.
  const size_t styleAt = record.size() - 52 - 2;
  const std::string longStyle(300, 's');
  // Puts a 300-character text in place of the empty style, skipping its old two length bytes; the
  // handlers follow unchanged.
  std::string bytes =
      record.substr(0, styleAt) + LeBytes().text(longStyle).bytes + record.substr(styleAt + 2);
  StillFrameScriptDataItem target("target");
  // The whole long text must be consumed even though only kStyleMax characters are kept. Stopping
  // at the limit would make the remaining characters be read as handler lengths.
  ASSERT_EQ(int32_t(bytes.size()), loadRecord(target, bytes));
  EXPECT_EQ(std::string(StillFrameScriptDataItem::kStyleMax, 's'), target.style);
}

TEST_F(StillFrameItemRecordTest, AModuleLessCloneCopiesAllButReferencesAndHasNoHandlers) {
  StillFrameScriptDataItem* parent = data.create("holder");
  StillFrameScriptDataItem* source = data.create("original");
  ASSERT_TRUE(parent && source);
  ASSERT_TRUE(source->link.attach(parent));
  source->transform.width = 200.0f;
  source->tag = 4;
  ASSERT_TRUE(source->setEventHandler(ON_MOUSE_DOWN, "original_down"));

  // The capital letter is deliberate: the copy is stored and found under the lower-case name.
  StillFrameScriptDataItem* copy = data.clone(source, "Copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ("copy", copy->name);
  EXPECT_EQ(copy, data.get("copy"));
  EXPECT_EQ(200.0f, copy->transform.width);
  EXPECT_EQ(4, copy->tag);
  // The linked state is copied although the parent pointer is not, so a copy can report itself
  // linked while parent() is null.
  EXPECT_TRUE(copy->link.linked());
  EXPECT_EQ(nullptr, copy->link.parent()) << "references are not written without a module";
  // Goes through each slot, as the source does have a handler and none may reach the copy.
  for (int event = 0; event < ScriptEventTable::kSlots; ++event) {
    EXPECT_TRUE(copy->events.isEmpty(event)) << event;
  }
  EXPECT_EQ("original_down", source->events.get(ON_MOUSE_DOWN));
}

TEST_F(StillFrameItemRecordTest, AModuleCloneIsMadeByTheModuleAndRelinked) {
  StillFrameScriptDataItem* parent = moduleItem("frame");
  StillFrameScriptDataItem* source = moduleItem("button");
  ASSERT_TRUE(parent && source);
  ASSERT_TRUE(source->link.attach(parent));
  // Asked of data, yet the copy belongs to the source's module and carries the module's "m:"
  // prefix. The parent is already set on return, with no restoreItemLinks call here.
  StillFrameScriptDataItem* copy = data.clone(source, "button2");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ("m:button2", copy->name);
  EXPECT_EQ(&module, copy->module);
  EXPECT_EQ(parent, copy->link.parent());
}

TEST_F(StillFrameItemRecordTest, CloningUnderATakenNameFails) {
  StillFrameScriptDataItem* source = data.create("first");
  ASSERT_NE(data.create("second"), nullptr);
  // A taken name and a null source give the same answer, a null pointer.
  EXPECT_EQ(nullptr, data.clone(source, "second"));
  EXPECT_EQ(nullptr, data.clone(nullptr, "third"));
}

TEST_F(StillFrameItemRecordTest, EveryTruncatedRecordFails) {
  for (bool inModule : {false, true}) {
    StillFrameScriptDataItem source("cut");
    if (inModule) source.module = &module;
    source.transform.waves.push_back(StillFrameWaveTerm{1.0f, 0, 1.0f, 1.0f});
    const std::string bytes = recordOf(source);
    // Runs from an empty stream to one byte short of the full record; the full length is left out
    // because it is valid.
    for (size_t n = 0; n < bytes.size(); ++n) {
      StillFrameScriptDataItem target("target");
      if (inModule) target.module = &module;
      EXPECT_LT(loadRecord(target, bytes.substr(0, n)), 0) << n << " module " << inModule;
    }
    // The targets were locals and are gone, so whatever their loads left pending in the module is
    // dropped.
    module.pending.clear();
  }
}

TEST_F(StillFrameItemRecordTest, MutatedRecordsEndCleanly) {
  StreamMutator mutator(79);
  for (bool inModule : {false, true}) {
    StillFrameScriptDataItem source("mutant");
    if (inModule) source.module = &module;
    source.transform.waves.push_back(StillFrameWaveTerm{1.0f, 0, 1.0f, 1.0f});
    // Gives the record a layer count of one, followed by real layer data, so that changing the
    // count has something to disagree with.
    ASSERT_TRUE(source.eventStacks.push(source.events, "layer"));
    ASSERT_TRUE(source.effect.setTween(0.0f, 0.0f, "y", "Linear.EaseNone", TweenRange(1.0f),
                                       TweenRange(1.0f), nullptr));
    const std::string bytes = recordOf(source);
    // The event layer count follows the flags and the name.
    const size_t countAt = 8 + 2 + source.name.size();
    for (int i = 0; i < 400; ++i) {
      StillFrameScriptDataItem target("target");
      if (inModule) target.module = &module;
      const std::string mutated = mutator.mutate(bytes, countAt);
      log.clear();
      const int32_t read = loadRecord(target, mutated);
      // A changed record may still be valid, so success is allowed, but load may not claim more
      // bytes than the stream held. A negative result passes here and is examined next.
      EXPECT_LE(read, int32_t(mutated.size()));
      if (read < 0) {
        EXPECT_EQ(1u, refusalLines(log).size()) << i << " module " << inModule;
      }
      // Done in each round, because the target is destroyed at the end of it.
      module.pending.clear();
    }
  }
}

// An item with a part in most blocks that have a count or a length: waves,
// an event layer, a tween, an image, a mode, a style and a handler.
void recordRichItem(StillFrameScriptDataItem& item) {
  // The assertions below return from this function on failure, which is why it returns void.
  item.transform.waves.push_back(StillFrameWaveTerm{1.0f, 0, 1.0f, 1.0f});
  ASSERT_TRUE(item.eventStacks.push(item.events, "layer"));
  ASSERT_TRUE(item.effect.setTween(0.0f, 0.0f, "y", "Linear.EaseNone", TweenRange(1.0f),
                                   TweenRange(1.0f), nullptr));
  item.imageSlot.source.texture.set(0, "pic", 0, 0, 0);
  item.mode = "drag";
  item.style = "button";
  ASSERT_TRUE(item.setEventHandler(2, "on_down"));
}

TEST_F(StillFrameItemRecordTest, ARefusedRecordSaysWhyInOneLine) {
  // A fresh item "cut" without a module: flags 0..7, name 8..12, event
  // stack 13..16, transform 17..164, link 165..285, frame animations
  // 286..297, colour and alpha values 298..325, slots 326 and 327, text 328,
  // shadow 329..360, particles 361, scroll 362..401, effect 402..437, user
  // values 438..451, mouse order 452..455, style 456 and 457, handlers
  // 458..509.
  StillFrameScriptDataItem source("cut");
  const std::string bytes = recordOf(source);
  // Guards the offsets listed above and the cuts below: 507 fixed bytes and three for the name. If
  // a block changes size, this fails before the table gives misleading results.
  ASSERT_EQ(510u, bytes.size());
  // length is the number of bytes kept, so a cut at 326 ends just before the image slot and one at
  // 327 just before the mask slot. Lines say [target] up to the name block and [cut] after it,
  // because by then the item has taken the recorded name.
  const struct {
    size_t length;
    const char* line;
  } cuts[] = {
      {4, "SF [target] item record is truncated or invalid in its flags"},
      {9, "SF [target] item record is truncated or invalid in its name"},
      {11, "SF [target] item record is truncated or invalid in its name"},
      {14, "Event stack block is truncated or holds an invalid layer count"},
      {100, "StillFrame transform block is truncated or holds an invalid wave term count"},
      {200, "StillFrame [cut] link block is truncated or invalid"},
      {290, "StillFrame [cut] frames block is truncated or invalid"},
      {300, "SF [cut] item record is truncated or invalid in its colour and alpha values"},
      {326, "StillFrame image slot block is truncated"},
      {327, "StillFrame image slot block is truncated"},
      {328, "SF [cut] text block is truncated or holds an invalid symbol count"},
      {340, "SF [cut] item record is truncated or invalid in its shadow"},
      {361, "SF[cut]->load: particle block is truncated"},
      {380, "StillFrame [cut] scroll block is truncated or invalid"},
      {420, "SF [cut] item record is truncated or invalid in its effect"},
      {445, "SF [cut] item record is truncated or invalid in its user values"},
      {454, "SF [cut] item record is truncated or invalid in its mouse order and style"},
      {457, "SF [cut] item record is truncated or invalid in its mouse order and style"},
      {480, "SF [cut] item record is truncated or invalid in its event handlers"},
      {509, "SF [cut] item record is truncated or invalid in its event handlers"},
  };
  for (const auto& c : cuts) {
    StillFrameScriptDataItem target("target");
    log.clear();
    EXPECT_LT(loadRecord(target, bytes.substr(0, c.length)), 0) << c.length;
    // Comparing with a list of one requires both the exact wording and that no outer block adds a
    // second line.
    EXPECT_EQ(std::vector<std::string>{c.line}, refusalLines(log)) << c.length;
  }
  // Every cut, in a module or not, of a record with every counted part.
  for (bool inModule : {false, true}) {
    StillFrameScriptDataItem rich("rich");
    if (inModule) rich.module = &module;
    recordRichItem(rich);
    const std::string full = recordOf(rich);
    for (size_t n = 0; n < full.size(); ++n) {
      StillFrameScriptDataItem target("target");
      if (inModule) target.module = &module;
      log.clear();
      EXPECT_LT(loadRecord(target, full.substr(0, n)), 0) << n;
      // Only the number of lines is checked here, since the wording depends on the block in which
      // the cut falls.
      EXPECT_EQ(1u, refusalLines(log).size()) << n << " module " << inModule;
      module.pending.clear();
    }
  }
}

TEST_F(StillFrameItemRecordTest, CountsAndLengthsAtTheirExtremesAreReadOrRefusedInOneLine) {
  for (bool inModule : {false, true}) {
    StillFrameScriptDataItem rich("rich");
    if (inModule) rich.module = &module;
    recordRichItem(rich);
    const std::string full = recordOf(rich);
    // The callback gets a complete altered record and a label that identifies the alteration in
    // failure messages. Each one is loaded into a new target, so no state carries over from the
    // one before.
    forEachExtremeField(full, [&](const std::string& bytes, const std::string& label) {
      StillFrameScriptDataItem target("target");
      if (inModule) target.module = &module;
      log.clear();
      const int32_t read = loadRecord(target, bytes);
      EXPECT_LE(read, int32_t(bytes.size())) << label;
      // An extreme value can still be acceptable to the loader, so only refusals are held to the
      // one-line rule.
      if (read < 0) {
        EXPECT_EQ(1u, refusalLines(log).size()) << label << " module " << inModule;
      }
      module.pending.clear();
    });
  }
}

}  // namespace

// The dialog's saved record: its fields in order, the label after the
// handler names, what loading keeps and cuts, and a restored dialog going on
// with its next phrase.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "tests/logic/dialog_fixture.h"
#include "tests/files/package_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"

namespace {

using namespace dialogtest;

class DialogSave : public DialogTest {};

// Phrase 2, flags 0x8400, the alias "guard" for "npc" looking at "door"
// (handle 5, mode 2), speaker 5, no previous speaker, onStarted "a" and
// the other handlers empty, label "start".
std::string goldenRecord() {
  return hex("02 00 00 00") + hex("00 84 00 00") + hex("01 00 00 00") +  //
         hex("05 00") + "guard" + hex("03 00") + "npc" + hex("04 00") + "door" +
         hex("05 00 00 00") + hex("02 00 00 00") +  //
         hex("05 00 00 00") + hex("00 00 00 00") +  //
         hex("01 00 00 00") + "a" +
         hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") +  //
         hex("05") + "start";
}

TEST_F(DialogSave, TheRecordRoundTripsWithItsLabel) {
  label({phrase("p1", 0.0f), phrase("p2", 0.0f), phrase("p3", 0.0f)});
  Dialog restored(*resource, scene, nullptr);
  EXPECT_STREQ("intro.", restored.instanceName());
  const std::string golden = goldenRecord();
  MemoryStream in(golden.data(), int32_t(golden.size()));
  ASSERT_EQ(int32_t(golden.size()), restored.load(in));
  EXPECT_EQ(2, restored.phrase);
  EXPECT_EQ(0x8400u, restored.flags);
  EXPECT_EQ("start", restored.label());
  EXPECT_STREQ("intro.start", restored.instanceName());
  ASSERT_EQ(1u, restored.aliases.items.size());
  const DialogAlias& alias = restored.aliases.items[0];
  EXPECT_EQ("guard", alias.alias);
  EXPECT_EQ("npc", alias.object);
  EXPECT_EQ("door", alias.lookTarget);
  EXPECT_EQ(5u, alias.handle.value());
  EXPECT_EQ(DialogAlias::kLookTarget, alias.lookMode);
  EXPECT_EQ(5u, restored.speaker.value());
  EXPECT_TRUE(restored.previousSpeaker.isNull());
  EXPECT_EQ("a", restored.handler(Dialog::kOnStarted));
  EXPECT_EQ("", restored.handler(Dialog::kOnSubtitleFinished));
  MemoryStream out;
  ASSERT_EQ(int32_t(golden.size()), restored.save(out));
  EXPECT_EQ(hexOf(golden), hexOf(bytesOf(out)));
}

TEST_F(DialogSave, ARestoredDialogGoesOnWithTheNextPhraseAndCanBePushed) {
  label({phrase("p1", 0.0f), phrase("p2", 5.0f), phrase("p3", 0.0f)});
  make();
  ASSERT_TRUE(dialog->push());
  dialog->scriptPlay(1);
  for (double t = 0.0; dialog->phrase < 2; t += 0.1) dialog->update(at(t));
  MemoryStream saved;
  ASSERT_GT(dialog->save(saved), 0);
  dialog.reset();
  EXPECT_EQ(0, resource->referrerCount());

  Dialog restored(*resource, scene, nullptr);
  saved.seekTo(0);
  ASSERT_GT(restored.load(saved), 0);
  // The saved pushed mark is not kept: the scene pushes its dialogs after
  // loading.
  EXPECT_FALSE(restored.flags & SceneDialog::kPushed);
  ASSERT_TRUE(restored.push());
  EXPECT_EQ(1, resource->referrerCount());
  EXPECT_EQ(2, restored.phrase);
  restored.update(at(10.0));
  EXPECT_EQ(3, restored.phrase);
  EXPECT_TRUE(restored.pop(false));
}

TEST_F(DialogSave, LongNamesAreCutOnLoadAndLongHandlersRefused) {
  Dialog restored(*resource, scene, nullptr);
  const std::string longName(200, 'x');
  const std::string handler2047(2047, 'h');
  auto record = [&](const std::string& handler) {
    std::string bytes = hex("01 00 00 00") + hex("00 00 00 00") + hex("01 00 00 00");
    bytes += hex("c8 00") + longName + hex("c8 00") + longName + hex("00 00");
    bytes += hex("00 00 00 00") + hex("01 00 00 00") + hex("00 00 00 00 00 00 00 00");
    const uint32_t n = uint32_t(handler.size());
    bytes += std::string(reinterpret_cast<const char*>(&n), 4) + handler;
    bytes += hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    bytes += hex("00");
    return bytes;
  };
  const std::string good = record(handler2047);
  MemoryStream in(good.data(), int32_t(good.size()));
  ASSERT_EQ(int32_t(good.size()), restored.load(in));
  EXPECT_EQ(std::string(127, 'x'), restored.aliases.items.at(0).alias);
  EXPECT_EQ(handler2047, restored.handler(Dialog::kOnStarted));

  const std::string tooLong = record(handler2047 + "h");
  MemoryStream bad(tooLong.data(), int32_t(tooLong.size()));
  EXPECT_LT(restored.load(bad), 0);
  // A failed load changes nothing.
  EXPECT_EQ(1, restored.phrase);
  // Names set by scripts are cut to what a load takes back.
  restored.setHandler(Dialog::kOnFinished, (handler2047 + "hh").c_str());
  EXPECT_EQ(2047u, restored.handler(Dialog::kOnFinished).size());
}

TEST_F(DialogSave, DamagedRecordsFailCleanly) {
  const std::string golden = goldenRecord();
  Dialog restored(*resource, scene, nullptr);
  for (size_t cut = 0; cut < golden.size(); ++cut) {
    SCOPED_TRACE(cut);
    MemoryStream in(golden.data(), int32_t(cut));
    EXPECT_LT(restored.load(in), 0);
  }
  // An alias count the bytes cannot hold fails before anything is made.
  std::string counted = golden;
  counted[8] = char(0xff);
  counted[9] = char(0xff);
  MemoryStream in(counted.data(), int32_t(counted.size()));
  EXPECT_LT(restored.load(in), 0);
  // Random damage never reads past the record.
  StreamMutator mutator(76);
  for (int i = 0; i < 2000; ++i) {
    const std::string bytes = mutator.mutate(golden, 8);
    MemoryStream damaged(bytes.data(), int32_t(bytes.size()));
    restored.load(damaged);
  }
}

}  // namespace

// The dialog's saved record: its fields in order, the label after the
// handler names, what loading keeps and cuts, a restored dialog going on
// with its next phrase, the one line a refused record logs, phrase numbers
// and look modes at the ends of their ranges, and alias tables saved out of
// order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

constexpr char kDialogRefusal[] = "Can't load dialog [intro.] from the saved game: ";
constexpr size_t kAliasCountAt = 8;
constexpr size_t kLookModeAt = 34;

std::string withWord(std::string bytes, size_t at, uint32_t value) {
  std::memcpy(&bytes[at], &value, 4);
  return bytes;
}

std::string u16Text(const std::string& text) {
  const uint16_t n = uint16_t(text.size());
  return std::string(reinterpret_cast<const char*>(&n), 2) + text;
}

// A record of phrase 1 holding these aliases in this order (each for the
// object "obj" + its alias, handle = its place + 1, mode 0), no speakers,
// no handlers and the label "start".
std::string recordWithAliases(const std::vector<std::string>& aliases) {
  std::string bytes = hex("01 00 00 00 00 00 00 00");
  const uint32_t count = uint32_t(aliases.size());
  bytes += std::string(reinterpret_cast<const char*>(&count), 4);
  for (size_t i = 0; i < aliases.size(); ++i) {
    bytes += u16Text(aliases[i]) + u16Text("obj" + aliases[i]) + u16Text("");
    const uint32_t handle = uint32_t(i + 1);
    bytes += std::string(reinterpret_cast<const char*>(&handle), 4) + hex("00 00 00 00");
  }
  bytes += hex("00 00 00 00 00 00 00 00") + std::string(24, '\0') + hex("05") + "start";
  return bytes;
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
  // Random damage never reads past the record, and a refusal says why in
  // one line.
  StreamMutator mutator(76);
  for (int i = 0; i < 2000; ++i) {
    const std::string bytes = mutator.mutate(golden, 8);
    MemoryStream damaged(bytes.data(), int32_t(bytes.size()));
    LogCapture log;
    const int32_t result = restored.load(damaged);
    ASSERT_LE(result, int32_t(bytes.size())) << hexOf(bytes);
    if (result < 0) {
      // The name is the label's once a load took one.
      ASSERT_EQ(1u, log.messages().size()) << hexOf(bytes);
      const std::string& text = log.messages()[0].text;
      ASSERT_EQ(0u, text.rfind("Can't load dialog [intro.", 0)) << hexOf(bytes);
      ASSERT_NE(std::string::npos, text.find("] from the saved game: ")) << hexOf(bytes);
    }
  }
}

TEST_F(DialogSave, PhraseNumbersOutsideTheirRangeAreRefusedWithOneLine) {
  label({phrase("p1", 0.0f), phrase("p2", 0.0f)});
  struct Case {
    int32_t phrase;
    bool loads;
    int32_t afterStep;  // the phrase number after one step, when it loads
  };
  const Case cases[] = {
      {INT32_MAX, false, 0},  {INT32_MIN, false, 0}, {-100, false, 0}, {-3, false, 0},
      {INT32_MAX - 1, true, Dialog::kFinished},     {-2, true, -2},    {-1, true, -1},
      {0, true, 1},           {2, true, Dialog::kFinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    Dialog restored(*resource, scene, nullptr);
    const std::string bytes = withWord(goldenRecord(), 0, uint32_t(c.phrase));
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    LogCapture log;
    const int32_t result = restored.load(in);
    if (!c.loads) {
      EXPECT_LT(result, 0);
      ASSERT_EQ(1u, log.messages().size());
      EXPECT_EQ(std::string(kDialogRefusal) + "phrase number [" + std::to_string(c.phrase) +
                    "] out of range",
                log.messages()[0].text);
      EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
      // Nothing of the record was taken.
      EXPECT_EQ(Dialog::kNeverPlayed, restored.phrase);
      EXPECT_TRUE(restored.aliases.items.empty());
      continue;
    }
    ASSERT_EQ(int32_t(bytes.size()), result);
    EXPECT_EQ(c.phrase, restored.phrase);
    EXPECT_TRUE(restored.update(at(1.0)));
    EXPECT_EQ(c.afterStep, restored.phrase);
  }
}

TEST_F(DialogSave, ThePhraseNumberAtTheTopEndsTheDialogWithoutOverflow) {
  label({phrase("p1", 0.0f)});
  make();
  handleAll();
  // As a script's play(2147483647) leaves it, and one further up.
  for (int32_t top : {INT32_MAX - 1, INT32_MAX}) {
    SCOPED_TRACE(top);
    dialog->phrase = top;
    world.events.clear();
    EXPECT_TRUE(dialog->update(at(1.0)));
    EXPECT_EQ(Dialog::kFinished, dialog->phrase);
    EXPECT_EQ(1u, world.events.size());
  }
  ASSERT_TRUE(dialog->scriptPlay(INT32_MAX));
  EXPECT_EQ(INT32_MAX - 1, dialog->phrase);
  EXPECT_TRUE(dialog->update(at(2.0)));
  EXPECT_EQ(Dialog::kFinished, dialog->phrase);
}

TEST_F(DialogSave, EachRefusalNamesItsFieldInOneLine) {
  struct Case {
    const char* why;
    std::string bytes;
    const char* field;
  };
  const std::string golden = goldenRecord();
  ASSERT_EQ(77u, golden.size());
  auto cut = [&golden](size_t n) { return golden.substr(0, n); };
  std::string longLabel = golden.substr(0, 71) + hex("80") + std::string(128, 'l');
  std::string longHandler = golden.substr(0, 46) + hex("00 08 00 00") + std::string(2048, 'h') +
                            golden.substr(51);
  const Case cases[] = {
      {"cut in the phrase number", cut(2), "phrase number"},
      {"cut in the flags", cut(6), "flags"},
      {"cut in the alias count", cut(10), "alias count"},
      {"too few bytes for one alias", cut(20), "alias count"},
      {"cut in an alias's look target", cut(27), "alias 0, look target"},
      {"cut in an alias's handle", cut(32), "alias 0, object handle"},
      {"cut in an alias's look mode", cut(36), "alias 0, look mode"},
      {"a look mode of 3", withWord(golden, kLookModeAt, 3), "alias 0, look mode [3] out of range"},
      {"a look mode of 0xffffffff", withWord(golden, kLookModeAt, 0xffffffffu),
       "alias 0, look mode [4294967295] out of range"},
      {"cut in the speaker", cut(40), "speaker"},
      {"cut in the previous speaker", cut(44), "previous speaker"},
      {"cut in the first handler", cut(50), "onStarted handler"},
      {"cut in the second handler", cut(53), "onFinished handler"},
      {"cut in the last handler", cut(70), "onSubtitleFinished handler"},
      {"cut before the label", cut(71), "label"},
      {"cut in the label", cut(75), "label"},
      {"a label of 128", longLabel, "label"},
      {"a handler of 2048", longHandler, "onStarted handler"},
      {"an alias count of 0x7fffffff", withWord(golden, kAliasCountAt, 0x7fffffffu),
       "alias count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Dialog restored(*resource, scene, nullptr);
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    LogCapture log;
    EXPECT_LT(restored.load(in), 0);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(std::string(kDialogRefusal) + c.field, log.messages()[0].text);
  }
}

// A table saved out of order is the table the aliases would have made one
// by one: sorted by name, the first record of a name kept.
TEST_F(DialogSave, AliasesSavedOutOfOrderReadAsIfInsertedOneByOne) {
  std::vector<std::string> names;
  uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    names.push_back("a" + std::to_string((seed >> 8) % 120));
  }
  names.push_back("");
  names.push_back("B");
  Dialog restored(*resource, scene, nullptr);
  const std::string bytes = recordWithAliases(names);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), restored.load(in));

  DialogAliases oneByOne;
  for (size_t i = 0; i < names.size(); ++i) {
    DialogAlias record;
    record.alias = names[i];
    record.object = "obj" + names[i];
    record.handle = ObjectHandle(uint32_t(i + 1));
    oneByOne.insert(record);
  }
  ASSERT_EQ(oneByOne.items.size(), restored.aliases.items.size());
  for (size_t i = 0; i < oneByOne.items.size(); ++i) {
    SCOPED_TRACE(oneByOne.items[i].alias);
    EXPECT_EQ(oneByOne.items[i].alias, restored.aliases.items[i].alias);
    EXPECT_EQ(oneByOne.items[i].handle, restored.aliases.items[i].handle);
  }
  // Every saved name finds the first record saved under it.
  for (const std::string& name : names) {
    const DialogAlias* found = restored.aliases.find(name);
    ASSERT_NE(nullptr, found) << name;
    EXPECT_EQ(oneByOne.find(name)->handle, found->handle) << name;
    EXPECT_EQ(found->handle, restored.resolveAlias(name.c_str(), 0)) << name;
  }
  EXPECT_EQ(nullptr, restored.aliases.find("a120"));
}

TEST_F(DialogSave, ASavedNameEndsAtItsFirstZero) {
  Dialog restored(*resource, scene, nullptr);
  const std::string bytes = recordWithAliases({std::string("gu\0ard", 6), "gu"});
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), restored.load(in));
  // Both records name "gu": the first stays.
  ASSERT_EQ(1u, restored.aliases.items.size());
  EXPECT_EQ("gu", restored.aliases.items[0].alias);
  EXPECT_EQ(1u, restored.aliases.items[0].handle.value());
  EXPECT_EQ(std::string("objgu", 5), restored.aliases.items[0].object);
}

TEST_F(DialogSave, TwentyThousandAliasesInDescendingOrderLoadSorted) {
  std::vector<std::string> names;
  for (int i = 20000; i > 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "alias%05d", i);
    names.push_back(name);
  }
  Dialog restored(*resource, scene, nullptr);
  const std::string bytes = recordWithAliases(names);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), restored.load(in));
  ASSERT_EQ(20000u, restored.aliases.items.size());
  EXPECT_EQ("alias00001", restored.aliases.items.front().alias);
  EXPECT_EQ("alias20000", restored.aliases.items.back().alias);
  // alias00001 was saved last, alias20000 first.
  EXPECT_EQ(20000u, restored.aliases.find("alias00001")->handle.value());
  EXPECT_EQ(1u, restored.aliases.find("alias20000")->handle.value());
}

// The mutation loop with the phrase number, the alias count, a look mode
// and a handle at the values at and past their ends: a record either loads,
// and then plays a step and saves again, or is refused with its one line.
TEST_F(DialogSave, RecordsWithExtremeCountsAndRangesLoadAndPlayOrAreRefused) {
  label({phrase("p1", 0.0f), phrase("#end", 0.0f)});
  const std::string golden = goldenRecord();
  const size_t fields[] = {0, 4, kAliasCountAt, 30, kLookModeAt, 38, 42};
  const uint32_t extremes[] = {0u,          1u,          2u,          3u,
                               0x7ffffffeu, 0x7fffffffu, 0x80000000u, 0xfffffffeu,
                               0xffffff9cu, 0xffffffffu};
  StreamMutator mutator(0xd1a1u);
  int loads = 0;
  int refusals = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string bytes = golden;
    for (int k = 0; k < 1 + int(mutator.next(2)); ++k) {
      bytes = withWord(bytes, fields[mutator.next(7)], extremes[mutator.next(10)]);
    }
    if (mutator.next(3) == 0) bytes = mutator.mutate(bytes, kAliasCountAt);
    Dialog restored(*resource, scene, nullptr);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    LogCapture log;
    const int32_t result = restored.load(in);
    if (result < 0) {
      ++refusals;
      ASSERT_EQ(1u, log.messages().size()) << hexOf(bytes);
      ASSERT_EQ(0u, log.messages()[0].text.rfind(kDialogRefusal, 0)) << hexOf(bytes);
      continue;
    }
    ++loads;
    ASSERT_GE(restored.phrase, Dialog::kFinished) << hexOf(bytes);
    restored.setLabel("start");
    restored.update(at(1.0));
    restored.scriptStop();
    restored.update(at(2.0));
    MemoryStream again;
    ASSERT_GT(restored.save(again), 0) << hexOf(bytes);
  }
  EXPECT_GT(loads, 100);
  EXPECT_GT(refusals, 100);
}

}  // namespace

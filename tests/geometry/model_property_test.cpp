// The model rule block: its record, the rule slots, the XML description and
// the release check of its destructor.
#include "geometry/model_property.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "core/xml_writer.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Two rules: "idle" with two animations, "walk" with none. The day rule is
// empty.
void fillTwoRules(ModelProperty& p) {
  // Each value differs from what an empty block would hold, and light rule 1 stays blank, so the
  // record has a zero-length text between two filled ones.
  p.textureSet = 3;
  p.lightRules[0] = "am";
  p.lightRules[2] = "pm";
  p.lightRules[3] = "dark";
  p.rules.resize(2);
  p.rules[0].id = "idle";
  // The flags cover both kinds of bit: the first animation has two named bits, which the record
  // stores as 3, and the second adds the unnamed bit 0x100 to `kEncode`, stored as 0x180.
  p.rules[0].animations = {
      {"breathe", ModelRuleAnimation::kLoop | ModelRuleAnimation::kRandomPosition, 1.0f},
      {"look", 0x100u | ModelRuleAnimation::kEncode, 0.5f}};
  p.rules[1].id = "walk";
}

// The record built by hand, independent of the writer, so the layout itself is pinned. Integers
// and floats are four bytes with the lowest first; a text is one length byte and its characters,
// without a terminator. The whole is 71 bytes: 20 up to the rule count, which takes 4, then 38 for
// "idle" and 9 for "walk". The tests below derive their offsets from this layout, so a change here
// moves them.
std::string twoRuleBytes() {
  return hex("05fa3f98") + hex("03000000") +                      // magic, texture set
         hex("02") + "am" + hex("00") + hex("02") + "pm" +        // morning, day, evening
         hex("04") + "dark" +                                     // nighttime
         hex("02000000") +                                        // rule count
         hex("04") + "idle" + hex("02000000") +                   // rule, animation count
         hex("07") + "breathe" + hex("03000000") + hex("0000803f") +  //
         hex("04") + "look" + hex("80010000") + hex("0000003f") +     //
         hex("04") + "walk" + hex("00000000");
}

// A failed write is reported through EXPECT, which does not stop the caller; the bytes written so
// far still come back for the comparison that follows.
std::string writtenProperty(const ModelProperty& p) {
  MemoryStream out;
  EXPECT_GT(writeModelProperty(p, out), 0);
  return streamBytes(out);
}

// Hands the reader's result through unchanged: the bytes consumed for a good record, a negative
// number for a broken one. The stream is local, so `p` must hold copies of whatever the tests look
// at afterwards.
int32_t readProperty(ModelProperty& p, const std::string& bytes) {
  MemoryStream in;
  fillStream(in, bytes);
  return readModelProperty(p, in);
}

}  // namespace

// Both sides are compared as hex text, so a failure prints readable bytes instead of raw control
// characters.
TEST(ModelProperty, RecordWritesTheFieldTable) {
  ModelProperty p;
  fillTwoRules(p);
  EXPECT_EQ(hexOf(twoRuleBytes()), hexOf(writtenProperty(p)));
  // The destructor logs an error while rules remain, so the tests that leave rules in a block
  // clear it before it goes out of scope.
  p.clearEntries();
}

TEST(ModelProperty, RecordReadsBackEveryField) {
  const std::string bytes = twoRuleBytes();
  ModelProperty p;
  p.rules.resize(5);  // cleared by the read
  // The result has to equal the full 71 bytes, which shows that the reader stopped exactly at the
  // end of the last rule and skipped nothing.
  ASSERT_EQ(int32_t(bytes.size()), readProperty(p, bytes));
  EXPECT_EQ(3u, p.textureSet);
  EXPECT_EQ("am", p.lightRules[0]);
  EXPECT_EQ("", p.lightRules[1]);
  EXPECT_EQ("pm", p.lightRules[2]);
  EXPECT_EQ("dark", p.lightRules[3]);
  ASSERT_EQ(2u, p.rules.size());
  EXPECT_EQ("idle", p.rules[0].id);
  ASSERT_EQ(2u, p.rules[0].animations.size());
  EXPECT_EQ("breathe", p.rules[0].animations[0].name);
  EXPECT_EQ(3u, p.rules[0].animations[0].flags);
  EXPECT_EQ(1.0f, p.rules[0].animations[0].speed);
  EXPECT_EQ("look", p.rules[0].animations[1].name);
  // The unnamed bit 0x100 survives the read: flags are kept as stored and not masked down to the
  // bits that have names.
  EXPECT_EQ(0x180u, p.rules[0].animations[1].flags);
  EXPECT_EQ(0.5f, p.rules[0].animations[1].speed);
  EXPECT_EQ("walk", p.rules[1].id);
  EXPECT_TRUE(p.rules[1].animations.empty());
  // Writing the block again must give the same bytes, which also covers fields not compared one by
  // one above.
  EXPECT_EQ(bytes, writtenProperty(p));
  p.clearEntries();
}

TEST(ModelProperty, LongTextsAreCutAndTheRecordStillLinesUp) {
  // The rule id "idle" stored as 200 characters.
  std::string bytes = twoRuleBytes();
  // One step back from the text is its length byte, so both are swapped together. Here `idAt` is
  // 24, and 5 bytes give way to 201 (0xc8 is 200), which makes the record 267 bytes long.
  const size_t idAt = bytes.find("idle") - 1;
  bytes.replace(idAt, 1 + 4, hex("c8") + std::string(200, 'x'));
  ModelProperty p;
  // The cut applies to what is kept, not to what is consumed. If the reader took only 127 of the
  // 200 characters from the stream, the remaining 73 would be read as the animation count and
  // everything after it.
  ASSERT_EQ(int32_t(bytes.size()), readProperty(p, bytes));
  ASSERT_EQ(2u, p.rules.size());
  EXPECT_EQ(std::string(127, 'x'), p.rules[0].id);
  ASSERT_EQ(2u, p.rules[0].animations.size());
  EXPECT_EQ("look", p.rules[0].animations[1].name);
  EXPECT_EQ("walk", p.rules[1].id);

  // Written back, the id is cut to its field.
  const std::string again = writtenProperty(p);
  // The fields before the id are unchanged, so its length byte is still at `idAt`; 0x7f is 127.
  EXPECT_EQ(hexOf(hex("7f")), hexOf(again.substr(idAt, 1)));
  // 267 bytes less the 73 characters that were dropped leaves 194.
  EXPECT_EQ(bytes.size() - (200 - 127), again.size());

  // A light-rule name too long for its field is written cut as well.
  p.lightRules[1] = std::string(200, 'd');
  const std::string cutDay = writtenProperty(p);
  // The day name's length byte lies after the magic and texture set (8 bytes) and the morning name
  // (one length byte and "am", 3 bytes), at offset 11.
  EXPECT_EQ(hexOf(hex("7f")), hexOf(cutDay.substr(8 + 3, 1)));
  p.clearEntries();
}

TEST(ModelProperty, BrokenRecordsFail) {
  const std::string good = twoRuleBytes();
  // Both offsets point just behind a text, at the four-byte count that follows it: 20 for the
  // rules, 29 for the animations of "idle".
  const size_t ruleCountAt = good.find("dark") + 4;
  const size_t animationCountAt = good.find("idle") + 4;
  struct Case {
    const char* what;
    std::string bytes;
    // Only a wrong magic is tied to the exact result -1; for the other cases any negative number
    // will do.
    bool wrongMagic;
  };
  // The counts are stored lowest byte first, so 00000010 asks for 0x10000000 animations, about 268
  // million. The 12-byte cut ends right after the empty day name, where the evening length is due.
  // The last case loses two of the four bytes of the animation count of "walk", so a count that is
  // only half there must fail as well.
  const Case cases[] = {
      {"wrong magic", hex("06fa3f98") + good.substr(4), true},
      {"no magic", hex("05fa"), false},
      {"cut inside the light rules", good.substr(0, 12), false},
      {"rule count beyond the bytes left",
       good.substr(0, ruleCountAt) + hex("ffffffff") + good.substr(ruleCountAt + 4), false},
      {"animation count beyond the bytes left",
       good.substr(0, animationCountAt) + hex("00000010") + good.substr(animationCountAt + 4),
       false},
      {"cut inside the last rule", good.substr(0, good.size() - 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelProperty p;
    const int32_t result = readProperty(p, c.bytes);
    if (c.wrongMagic) {
      EXPECT_EQ(-1, result);
    } else {
      EXPECT_LT(result, 0);
    }
    // A failed read can leave the rules it had already reached in the block, so the clearing is
    // needed here too.
    p.clearEntries();
  }
}

// A count is compared with the bytes left before a list is sized from it. Otherwise a record of a
// few bytes could ask for about two billion rules, since ffffff7f reads as 2147483647. Checking
// `capacity()` and not just the size shows that no memory was reserved, not even for a moment
// before the failure.
TEST(ModelProperty, CountsBeyondTheBytesLeftAllocateNothing) {
  const std::string good = twoRuleBytes();
  const size_t ruleCountAt = good.find("dark") + 4;
  ModelProperty p;
  EXPECT_LT(readProperty(p, good.substr(0, ruleCountAt) + hex("ffffff7f")), 0);
  EXPECT_TRUE(p.rules.empty());
  EXPECT_EQ(0u, p.rules.capacity());

  // One rule whose animation count is far beyond the bytes: the rule stays,
  // its animation list is never sized.
  ModelProperty q;
  const std::string oneRule = good.substr(0, ruleCountAt) + hex("01000000") + hex("01") + "r" +
                              hex("ffffff7f");
  EXPECT_LT(readProperty(q, oneRule), 0);
  // ASSERT guards the indexing below: without a first rule the next lines would read outside the
  // vector.
  ASSERT_EQ(1u, q.rules.size());
  EXPECT_EQ("r", q.rules[0].id);
  EXPECT_EQ(0u, q.rules[0].animations.capacity());
  q.clearEntries();
}

// Slot 0 gets the index of the last rule, the count less one: 3 rules give 2, and no rules give
// -1, the same value the other slots take.
TEST(ModelProperty, ResetRuleSlotsNamesTheLastRule) {
  struct Case {
    size_t rules;
    int32_t slot0;
  };
  for (const Case& c : {Case{0, -1}, Case{1, 0}, Case{3, 2}}) {
    SCOPED_TRACE(c.rules);
    ModelProperty p;
    // 7 is a value the reset does not produce here, so a slot it skipped would show up.
    for (int32_t& slot : p.ruleSlots) slot = 7;
    p.rules.resize(c.rules);
    p.resetRuleSlots();
    EXPECT_EQ(c.slot0, p.ruleSlots[0]);
    for (int i = 1; i < ModelProperty::kRuleSlots; ++i) EXPECT_EQ(-1, p.ruleSlots[i]) << i;
    p.clearEntries();
  }
}

// The texture set stays at 3 after the reset. No `clearEntries` call is needed at the end, because
// the reset has already emptied the rules the destructor looks for.
TEST(ModelProperty, ResetClearsNamesAndRulesOnly) {
  ModelProperty p;
  fillTwoRules(p);
  p.reset();
  for (const std::string& name : p.lightRules) EXPECT_EQ("", name);
  EXPECT_TRUE(p.rules.empty());
  EXPECT_EQ(3u, p.textureSet);
}

// Each block lives in its own inner scope, so its destructor has run by the time the log is
// checked. The capture is declared outside both scopes and sees the messages of either.
TEST(ModelProperty, DestructorReportsRulesLeft) {
  LogCapture log;
  {
    ModelProperty released;
    fillTwoRules(released);
    released.clearEntries();
  }
  EXPECT_TRUE(log.messages().empty());
  {
    ModelProperty left;
    fillTwoRules(left);
  }
  // Exactly one message for two rules left: the report is made per block, not per rule.
  ASSERT_EQ(1u, log.messages().size());
  EXPECT_EQ(" model property is not released", log.messages()[0].text);
  EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
}

// The argument is a bit number, not a mask. Numbers outside 0 to 7 give a null pointer, among them
// -1 and 31, the last bit of a 32-bit flag word.
TEST(ModelProperty, FlagNamesCoverTheLowEightBits) {
  const char* const expected[] = {"loop",    "rnd-position", "rnd-dir", "back-dir",
                                  "stopped", "updated",      "restore", "encode"};
  for (int bit = 0; bit < 8; ++bit) EXPECT_STREQ(expected[bit], ruleAnimationFlagName(bit));
  for (int bit : {-1, 8, 11, 31}) EXPECT_EQ(nullptr, ruleAnimationFlagName(bit)) << bit;
}

TEST(ModelProperty, XmlDescription) {
  ModelProperty p;
  fillTwoRules(p);
  XmlNode root("model");
  p.describeXml(root);
  // The block is emptied before the tree is checked. An ASSERT below may leave the test early
  // without a destructor message, and the nodes must own their texts, since the rules they
  // describe are gone.
  p.clearEntries();

  ASSERT_EQ(1u, root.children().size());
  const XmlNode& property = *root.children()[0];
  EXPECT_EQ("property", property.name());
  ASSERT_EQ(3u, property.children().size());

  const XmlNode& textureSet = *property.children()[0];
  EXPECT_EQ("texture-set", textureSet.name());
  EXPECT_EQ("3", textureSet.text());

  const XmlNode& lights = *property.children()[1];
  EXPECT_EQ("light-rules", lights.name());
  ASSERT_EQ(4u, lights.children().size());
  // The nodes follow the order of the `lightRules` indexes 0 to 3, and the empty day rule still
  // gets its node, with an empty text.
  const char* const times[][2] = {{"morning", "am"}, {"day", ""}, {"evening", "pm"},
                                  {"nighttime", "dark"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(times[i][0], lights.children()[i]->name());
    EXPECT_EQ(times[i][1], lights.children()[i]->text());
  }

  const XmlNode& rules = *property.children()[2];
  EXPECT_EQ("animation-rules", rules.name());
  ASSERT_EQ(1u, rules.attributes().size());
  EXPECT_EQ("rules-count", rules.attributes()[0].name);
  EXPECT_EQ("2", rules.attributes()[0].value);
  ASSERT_EQ(2u, rules.children().size());

  const XmlNode& idle = *rules.children()[0];
  EXPECT_EQ("rule", idle.name());
  ASSERT_EQ(2u, idle.attributes().size());
  EXPECT_EQ("id", idle.attributes()[0].name);
  EXPECT_EQ("idle", idle.attributes()[0].value);
  EXPECT_EQ("animation-count", idle.attributes()[1].name);
  EXPECT_EQ("2", idle.attributes()[1].value);
  ASSERT_EQ(2u, idle.children().size());

  const XmlNode& breathe = *idle.children()[0];
  EXPECT_EQ("animation", breathe.name());
  ASSERT_EQ(2u, breathe.attributes().size());
  EXPECT_EQ("id", breathe.attributes()[0].name);
  EXPECT_EQ("breathe", breathe.attributes()[0].value);
  EXPECT_EQ("speed", breathe.attributes()[1].name);
  // Speeds are written with six decimals, so the text to expect for 1.0f is "1.000000".
  EXPECT_EQ("1.000000", breathe.attributes()[1].value);
  // Each set bit with a name gives one `flag` child, the lowest bit first: flags 3 give "loop"
  // from bit 0 and then "rnd-position" from bit 1.
  ASSERT_EQ(2u, breathe.children().size());
  EXPECT_EQ("flag", breathe.children()[0]->name());
  EXPECT_EQ("loop", breathe.children()[0]->text());
  EXPECT_EQ("rnd-position", breathe.children()[1]->text());

  // Bit 8 has no name and writes nothing.
  const XmlNode& look = *idle.children()[1];
  EXPECT_EQ("0.500000", look.attributes()[1].value);
  ASSERT_EQ(1u, look.children().size());
  EXPECT_EQ("encode", look.children()[0]->text());

  const XmlNode& walk = *rules.children()[1];
  EXPECT_EQ("walk", walk.attributes()[0].value);
  EXPECT_EQ("0", walk.attributes()[1].value);
  // A rule without animations still appears, with a count of 0 and no children.
  EXPECT_TRUE(walk.children().empty());
}

// Damages the good record in 800 ways and checks that the reader either fails or yields a block
// that can be written and read again. The start value is fixed, so a failure comes back on the
// next run.
TEST(ModelProperty, MutatedRecordsEndInAnErrorOrARecord) {
  const std::string seed = twoRuleBytes();
  uint32_t state = 2024u;
  auto next = [&state]() {
    // A linear congruential step: the unsigned product wraps modulo 2^32, which is well defined.
    // The low bits of such a generator repeat after short periods, so the result drops the lowest
    // eight.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int clean = 0;
  for (int i = 0; i < 800; ++i) {
    std::string bytes = seed;
    // The new length runs from 0 to 78 for the 71-byte seed: it either cuts the record or adds up
    // to 7 filler bytes behind it.
    bytes.resize(next() % (bytes.size() + 8), char(next()));
    // One to four bytes are overwritten. The check for an empty string keeps the modulo below from
    // dividing by zero.
    for (int flips = 1 + int(next() % 4); flips > 0 && !bytes.empty(); --flips) {
      bytes[next() % bytes.size()] = char(next());
    }
    ModelProperty p;
    const int32_t result = readProperty(p, bytes);
    // Filler behind a good record may stay unread, so the result can be less than the size, but it
    // must not claim more bytes than there were.
    EXPECT_LE(result, int32_t(bytes.size()));
    if (result >= 0) {
      ++clean;
      // What a clean read gives is a record again.
      const std::string again = writtenProperty(p);
      ModelProperty q;
      EXPECT_EQ(int32_t(again.size()), readProperty(q, again));
      // Comparing bytes instead of fields also works when a damaged speed has become a NaN, which
      // would not compare equal to itself.
      EXPECT_EQ(again, writtenProperty(q));
      q.clearEntries();
    }
    // The length limit is checked after failed reads as well, because a block that is only partly
    // filled must keep it too.
    for (const std::string& name : p.lightRules) EXPECT_LE(name.size(), 127u);
    for (const ModelAnimationRule& rule : p.rules) {
      EXPECT_LE(rule.id.size(), 127u);
      for (const ModelRuleAnimation& a : rule.animations) EXPECT_LE(a.name.size(), 127u);
    }
    p.clearEntries();
  }
  // The loop has to reach both ends to mean anything.
  EXPECT_GT(clean, 0);
  // If no record failed, the damage would be too weak to test the error paths.
  EXPECT_LT(clean, 800);
}

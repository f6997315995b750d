// The character's record: golden bytes from the field table, a byte-for-
// byte round trip, handler names longer than their field, and damaged
// records refused with the character left usable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "characters/character.h"
#include "characters/character_animator.h"
#include "characters/controller_handlers.h"
#include "core/memory_stream.h"
#include "tests/characters/character_fixture.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"

namespace {

// Appends v low byte first, the order the record uses for handler name lengths: 300 becomes 0x2C,
// 0x01.
void u16(LeBytes& b, uint16_t v) { b.u8(uint8_t(v & 0xFF)).u8(uint8_t(v >> 8)); }

class CharacterSaveTest : public CharacterTest {
 protected:
  // The animator's own record as it writes it now.
  std::string animatorBytes() {
    // Saved on its own so that the golden record can splice these bytes in without restating the
    // animator's layout. The character must not change between this call and the full save.
    MemoryStream s;
    EXPECT_GT(character->animator().save(s), 0);
    return bytesOf(s);
  }
  std::string saved() {
    MemoryStream s;
    EXPECT_GT(character->save(s), 0);
    return bytesOf(s);
  }
};

TEST_F(CharacterSaveTest, RecordBytesFollowTheFieldTable) {
  ASSERT_TRUE(ready());
  character->flipRun();
  character->setCrouch(true);
  holdKeys("fl");
  character->orientation() = Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
  (void)character->getEyeHeight(false);
  // The cache starts at -1 and the getEyeHeight call fills it, so the record is compared with a
  // measured height.
  const float eye = character->eyeHeightCache();
  FpsController& s = character->stepper();
  s.active = true;
  s.move = Vector3(0.5f, 0.0f, -0.5f);
  s.rotationDelta = Quaternion(0.0f, 0.1f, 0.0f, 0.0f);
  s.foot = 1;
  for (int i = 0; i < 8; ++i) character->speeds[i] = float(i) + 0.5f;
  // The record holds entries 0 to 7. This value would show up as an extra float and shift the
  // handler names if entry 8 were written too.
  character->speeds[8] = 99.0f;
  character->setEvent("onMoveDone", "Arrived");
  character->setEvent("onactiondone", "acted");

  LeBytes b;
  b.u32(character->stateFlags()).u32(character->moveDirections());
  b.f32(0.0f).f32(0.6f).f32(0.0f).f32(0.8f).f32(eye);
  // The stepper's part: the active byte, three floats of move, four of rotation, 20 zero bytes and
  // the foot, 1 + 12 + 16 + 20 + 1 = 50 bytes.
  b.u8(1).f32(0.5f).f32(0.0f).f32(-0.5f).f32(0.0f).f32(0.1f).f32(0.0f).f32(0.0f);
  for (int i = 0; i < 20; ++i) b.u8(0);
  b.u8(1);
  b.raw(animatorBytes());
  for (int i = 0; i < 8; ++i) b.f32(float(i) + 0.5f);
  // Each handler is a 16-bit length and its characters with no terminator. The unset middle
  // handler still writes its zero length, which keeps the third in its place.
  u16(b, 7);
  b.raw("Arrived");
  u16(b, 0);
  u16(b, 5);
  b.raw("acted");
  const std::string bytes = saved();
  EXPECT_EQ(b.str(), bytes);
  // flipRun sets the toggle and not kRun, and kMoving is derived from the held keys forward and
  // left.
  EXPECT_EQ(Character::kRunToggle | Character::kCrouch | Character::kMoving |
                Character::kForwardKey | Character::kLeftKey,
            character->stateFlags());
  EXPECT_EQ(Character::kDirForward | Character::kDirLeft, character->moveDirections());
}

TEST_F(CharacterSaveTest, RoundTripsByteForByteAndLetsGoOfTheKeys) {
  ASSERT_TRUE(ready());
  character->flipRun();
  character->setItem(true);
  holdKeys("br");
  character->orientation() = Quaternion(0.0f, 0.28f, 0.0f, 0.96f);
  character->stepper().move = Vector3(1.0f, 2.0f, 3.0f);
  character->speeds[3] = 1.75f;
  // The walk command that follows clears this name, so the copy must read an empty slot 1, while
  // the name set after the command survives.
  character->setEvent("onbeforemovedone", "NearlyThere");
  ASSERT_TRUE(character->go2waypoint("door", false));
  character->setEvent("onmovedone", "There");
  const std::string bytes = saved();

  Character copy(*model);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(int32_t(bytes.size()), copy.load(in));
  // Loading lets go of the keys, the run bit and auto-move.
  EXPECT_EQ(Character::kRunToggle | Character::kItem, copy.stateFlags());
  EXPECT_EQ(0u, copy.moveDirections());
  EXPECT_EQ(character->orientation(), copy.orientation());
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), copy.stepper().move);
  EXPECT_FLOAT_EQ(1.75f, copy.speeds[3]);
  EXPECT_STREQ("There", copy.handlerName(0));
  EXPECT_STREQ("", copy.handlerName(1));
  EXPECT_EQ(character->animator().state(), copy.animator().state());
  EXPECT_TRUE(copy.animator().hasTarget());

  // What the loaded character writes is what it read, apart from the keys
  // and the mark the loaded animator keeps until its next update.
  character->resetFlags();
  std::string settled = saved();
  // Offset of the animator's flags: state flags, directions, orientation, eye height and stepper
  // come first, then 4 bytes of the animator's own record.
  const size_t animatorFlags = 4 + 4 + 16 + 4 + FpsController::kRecordSize + 4;
  ASSERT_GT(settled.size(), animatorFlags + 4);
  // The mark lies in bits 8 to 15, which a low-byte-first word keeps in its second byte, hence the
  // + 1 and the shift.
  settled[animatorFlags + 1] = char(uint8_t(settled[animatorFlags + 1]) |
                                    uint8_t(CharacterAnimator::kLoaded >> 8));
  MemoryStream again;
  EXPECT_EQ(int32_t(settled.size()), copy.save(again));
  EXPECT_EQ(settled, bytesOf(again));
  copy.stopNow();
  character->stopNow();
}

TEST_F(CharacterSaveTest, LongHandlerNamesAreCutAtTheirField) {
  ASSERT_TRUE(ready());
  LeBytes b;
  const std::string first(200, 'a');
  u16(b, uint16_t(first.size()));
  b.raw(first);
  u16(b, 3);
  b.raw("Two");
  u16(b, 128);
  b.raw(std::string(127, 'c') + "d");
  b.u8(0x5A);  // what follows the record
  ControllerHandlers handlers;
  MemoryStream in(b.str().data(), int32_t(b.str().size()));
  // The sum is 337: a name that is cut is still read in full, so the next length is found where it
  // belongs.
  EXPECT_EQ(2 + 200 + 2 + 3 + 2 + 128, handlers.load(in));
  EXPECT_EQ(std::string(127, 'a'), handlers.name(0));
  EXPECT_STREQ("Two", handlers.name(1));
  EXPECT_EQ(std::string(127, 'c'), handlers.name(2));
  uint8_t next = 0;
  EXPECT_EQ(1, in.read(&next, 1));
  EXPECT_EQ(0x5A, next);

  // A name that runs past the end of the record fails and keeps the old names.
  LeBytes shortRecord;
  // The length promises 300 characters and 150 follow.
  u16(shortRecord, 300);
  shortRecord.raw(std::string(150, 'x'));
  LogCapture log;
  MemoryStream cut(shortRecord.str().data(), int32_t(shortRecord.str().size()));
  EXPECT_LT(handlers.load(cut), 0);
  EXPECT_TRUE(log.contains("saved record is damaged"));
  EXPECT_STREQ("Two", handlers.name(1));
}

TEST_F(CharacterSaveTest, DamagedRecordsFailAndLeaveTheCharacterUsable) {
  ASSERT_TRUE(ready());
  // Differs from the default 2.5, so a load that took fields before failing would show.
  character->speeds[0] = 3.25f;
  character->orientation() = Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
  const std::string bytes = saved();
  LogCapture log;
  // Covers each cut from an empty record to one byte short of the whole.
  for (size_t n = 0; n < bytes.size(); ++n) {
    Character target(*model);
    MemoryStream in(bytes.data(), int32_t(n));
    EXPECT_LT(target.load(in), 0) << n;
    // The fields before the damage are not taken.
    EXPECT_FLOAT_EQ(2.5f, target.speeds[0]) << n;
    // A fresh character faces with w of 1 or -1, while the record holds 0.8.
    EXPECT_NEAR(1.0f, std::fabs(target.orientation().w), 1e-6f) << n;
  }
  EXPECT_TRUE(log.contains("Character [hero]: saved record is damaged"));
  // An orientation that is not a number.
  std::string bad = bytes;
  // The bit pattern of a float infinity, written over the orientation's x at byte 8, after the two
  // 4-byte flag words.
  const uint32_t inf = 0x7F800000u;
  std::memcpy(&bad[8], &inf, 4);
  Character target(*model);
  MemoryStream in(bad.data(), int32_t(bad.size()));
  EXPECT_LT(target.load(in), 0);
  holdKeys("f");
  EXPECT_FLOAT_EQ(2.5f, target.speeds[0]);
}

}  // namespace

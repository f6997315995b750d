// The sprite's saved payload: the bytes written by hand from the field
// table, what loading gives back (unpushed, no registered texture), cut
// names, refused element counts, and a mutation loop over payloads (run
// under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/objects/save_payload_bytes.h"
#include "tests/objects/sprite_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"

namespace {

// The parts of a hand-written payload that the cases change.
struct SpritePayload {
  std::string name = "s1";
  uint32_t stateCount = 2;

  std::string bytes() const {
    std::string out = u16(uint16_t(name.size())) + name;
    out += hex("01 00 00 00 07 00 00 00");  // one hidden object, handle 7
    out += hex("00 00 00 00");              // no hidden particles
    // World: unit axes, translation (1, 2, 3); its inverse: (-1, -2, -3).
    out += hex("00 00 80 3f 00 00 00 00 00 00 00 00"
               "00 00 00 00 00 00 80 3f 00 00 00 00"
               "00 00 00 00 00 00 00 00 00 00 80 3f"
               "00 00 80 3f 00 00 00 40 00 00 40 40");
    out += hex("00 00 80 3f 00 00 00 00 00 00 00 00"
               "00 00 00 00 00 00 80 3f 00 00 00 00"
               "00 00 00 00 00 00 00 00 00 00 80 3f"
               "00 00 80 bf 00 00 00 c0 00 00 40 c0");
    out += hex("02 00 00 00");  // flags: shown
    out += u32(stateCount);
    for (uint32_t i = 0; i < stateCount; ++i) {
      if (i == 0) {
        // Visible and registered, with the slot of texture "t_bg": enabled,
        // frame 0, kind 0, address 0 and 0, alpha 1, name.
        out += hex("07 00 00 00 00 00 00 00");
        out += hex("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 04 00") + "t_bg";
      } else {
        // Hidden, never registered: a disabled slot.
        out += hex("00 00 00 00") + u32(i) + hex("00");
      }
    }
    return out;
  }
};

class SpriteSaveTest : public SpriteTest {
 protected:
  SpriteResource& room() { return resource("room", {{"background", "t_bg"}, {"door", "t_door"}}); }

  Sprite* fresh(SpriteResource& r) {
    Sprite* s = r.createSprite(&scene, nullptr);
    owned.emplace_back(s);
    return s;
  }

  static int32_t load(Sprite& s, const std::string& bytes) {
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return s.load(stream);
  }
};

TEST_F(SpriteSaveTest, GoldenBytesOfAShownSprite) {
  SpriteResource& r = room();
  Sprite* s = sprite(r, "s1");
  Matrix34 placement(1.0f);
  placement.t = Vector3(1.0f, 2.0f, 3.0f);
  s->setWorldTransform(placement);
  s->hiddenObjects.emplace_back(7u);
  // The flag word and the states are written as held.
  s->flags = Sprite::kShown;
  s->elements[0]->flags |= SpriteElementState::kRegistered | SpriteElementState::kVisibleMark;
  s->elements[0]->texture.set(0, "t_bg", 0, 0, 1);
  MemoryStream stream;
  const int32_t n = s->save(stream);
  const std::string expected = SpritePayload().bytes();
  EXPECT_EQ(int32_t(expected.size()), n);
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(stream)));
}

TEST_F(SpriteSaveTest, ALoadedSpriteIsUnpushedWithoutTextures) {
  SpriteResource& r = room();
  Sprite* s = fresh(r);
  const std::string bytes = SpritePayload().bytes();
  // A stored pushed bit is dropped.
  std::string pushed = bytes;
  const size_t flagsAt = 2 + 2 + 8 + 4 + 96;
  pushed[flagsAt + 1] = char(0x20);
  EXPECT_EQ(int32_t(bytes.size()), load(*s, pushed));
  EXPECT_STREQ("s1", s->instanceName());
  EXPECT_FALSE(s->pushed());
  EXPECT_TRUE(s->isShown());
  ASSERT_EQ(2, s->elementStateCount());
  EXPECT_EQ((std::vector<bool>{true, false}), visibleBits(*s));
  EXPECT_EQ((std::vector<bool>{false, false}), registeredBits(*s));
  EXPECT_EQ(nullptr, s->elements[0]->texture.mainHandler);
  EXPECT_EQ(s, s->elements[1]->sprite);
  EXPECT_EQ(1, s->elements[1]->index);
  ASSERT_EQ(1u, s->hiddenObjects.size());
  EXPECT_EQ(7u, s->hiddenObjects[0].value());
  EXPECT_FLOAT_EQ(3.0f, s->worldTransform().t.z);
  EXPECT_FLOAT_EQ(-2.0f, s->inverseWorldTransform().t.y);
  EXPECT_EQ(0, r.instanceCount());
  // Pushed again, its visible element registers its texture afresh.
  ASSERT_TRUE(s->push());
  EXPECT_EQ((std::vector<bool>{true, false}), registeredBits(*s));
}

TEST_F(SpriteSaveTest, LongStoredNamesAreCutAndTheRestStillReads) {
  SpriteResource& r = room();
  SpritePayload payload;
  payload.name = std::string(127, 'a') + "bcd";
  Sprite* s = fresh(r);
  const std::string bytes = payload.bytes();
  EXPECT_EQ(int32_t(bytes.size()), load(*s, bytes));
  EXPECT_EQ(std::string(127, 'a'), s->instanceName());
  EXPECT_EQ(1u, s->hiddenObjects.size());
  EXPECT_EQ(2, s->elementStateCount());
}

TEST_F(SpriteSaveTest, MoreStatesThanTheDataHasFailTheLoad) {
  SpriteResource& r = room();
  struct Case {
    uint32_t count;
    int32_t states;  // after the load; -1: it failed
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SpritePayload payload;
    payload.stateCount = c.count;
    Sprite* s = fresh(r);
    LogCapture log;
    const int32_t n = load(*s, payload.bytes());
    if (c.states < 0) {
      EXPECT_EQ(-1, n);
      EXPECT_TRUE(
          log.has("Can't load sprite [s1]: saved elements count 3, but sprite [room] has 2"));
    } else {
      EXPECT_EQ(int32_t(payload.bytes().size()), n);
      EXPECT_EQ(c.states, s->elementStateCount());
    }
  }
}

TEST_F(SpriteSaveTest, LoadingAPushedSpriteIsRefused) {
  SpriteResource& r = room();
  Sprite* s = sprite(r, "s1");
  ASSERT_TRUE(s->setShown(true));
  LogCapture log;
  EXPECT_EQ(-1, load(*s, SpritePayload().bytes()));
  EXPECT_TRUE(log.has("Can't load sprite [s1]: Unregister before loading"));
  EXPECT_TRUE(s->pushed());
}

TEST_F(SpriteSaveTest, MutatedPayloadsLoadOrFail) {
  SpriteResource& r = room();
  const std::string seed = SpritePayload().bytes();
  const size_t countAt = seed.size() - (8 + 20 + 4) - (9) - 4;
  ASSERT_EQ(u32(2), seed.substr(countAt, 4));
  StreamMutator mutator(1144);
  LogCapture log;
  for (int i = 0; i < 1500; ++i) {
    const std::string bytes = mutator.mutate(seed, countAt);
    Sprite* s = fresh(r);
    const int32_t n = load(*s, bytes);
    EXPECT_LE(n, int32_t(bytes.size())) << i;
    EXPECT_LE(s->elementStateCount(), 2) << i;
    EXPECT_LE(std::string(s->instanceName()).size(), 127u);
    EXPECT_FALSE(s->pushed());
    // Whatever was read can be shown and hidden again.
    s->flags &= ~Sprite::kShown;
    s->setShown(true);
    s->setShown(false);
    owned.pop_back();
  }
}

}  // namespace

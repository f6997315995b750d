// Animations in the module payload: their records by hand from the field
// table, the sorted array after loading, and easing indices outside the
// table.
#include <string>

#include "core/memory_stream.h"
#include "modules/sf_module_animation.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/modules/sf_module_save_bytes.h"

namespace {

using sf_bytes::put;
using sf_bytes::putName;

// blend; end call (function, two texts, time, locked); id, path, prefix;
// speed, time, frame count, loop start, smooth.
std::string smaRecord(uint32_t blend, const std::string& id, bool locked) {
  // The type of each value sets its width: 0.0 and 0.5 are doubles and take 8 bytes, 10.0f takes
  // 4, and a name is a 2-byte length followed by its characters. Changing a literal's type shifts
  // all that follows it in the record.
  std::string b;
  put(b, blend);
  putName(b, "~end");
  putName(b, id);
  putName(b, "");
  put(b, 0.0);
  put(b, uint8_t(locked ? 1 : 0));
  putName(b, id);
  putName(b, "grp");
  putName(b, "w");
  put(b, 10.0f);
  put(b, 0.5);
  put(b, uint32_t(4));
  // Read back as a signed number this is loopStart -1.
  put(b, uint32_t(0xFFFFFFFF));
  put(b, uint8_t(1));
  return b;
}

std::string smaList(std::initializer_list<std::string> records) {
  std::string b;
  // The count comes first, so the result can stand in for the four zero bytes that
  // smtGoldenPayload writes by default.
  put(b, uint32_t(records.size()));
  for (const std::string& r : records) b += r;
  return b;
}

class SFModuleSaveAnimationsTest : public SFModuleTest {
 protected:
  // Returns what the module's load returned: the number of bytes read, or a negative value on
  // failure. The module is handed out in both cases and the caller deletes it.
  int32_t load(const std::string& bytes, SFModule*& module) {
    provide("g");
    module = manager.createForLoading("g");
    EXPECT_NE(nullptr, module);
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return module->load(stream);
  }
};

TEST_F(SFModuleSaveAnimationsTest, AnimationsComeBackSortedWithTheirLockedBytes) {
  // The records go in as walk, run, so the order run, walk after loading can only come from
  // sorting. Index 37 is the last one accepted; the next test shows 38 refused.
  const std::string payload = smtGoldenPayload(
      0, "boss", smaList({smaRecord(3, "walk", true), smaRecord(37, "run", false)}));
  SFModule* module = nullptr;
  ASSERT_EQ(int32_t(payload.size()), load(payload, module));
  const auto& animations = module->script().animations;
  ASSERT_EQ(2u, animations.size());
  EXPECT_EQ("run", animations[0].id);
  EXPECT_EQ("walk", animations[1].id);
  EXPECT_EQ(3u, animations[1].blend);
  EXPECT_EQ("grp", animations[1].path);
  EXPECT_EQ("w", animations[1].prefix);
  EXPECT_FLOAT_EQ(10.0f, animations[1].speed);
  EXPECT_DOUBLE_EQ(0.5, animations[1].time);
  EXPECT_EQ(4, animations[1].frameCount);
  EXPECT_EQ(-1, animations[1].loopStart);
  EXPECT_TRUE(animations[1].smooth);
  EXPECT_EQ("~end", animations[1].endCall.function);
  EXPECT_TRUE(animations[1].endCall.locked);
  // Loading leaves the lock count alone.
  EXPECT_EQ(0, registry.mouseLock);
  // Written back in array order.
  MemoryStream again;
  module->save(again);
  const std::string sorted = smtGoldenPayload(
      0, "boss", smaList({smaRecord(37, "run", false), smaRecord(3, "walk", true)}));
  EXPECT_EQ(sorted,
            std::string(reinterpret_cast<const char*>(again.buffer()), size_t(again.size())));
  // Had the load counted the locked byte, or had deletion given back a lock that was never taken,
  // this count would move away from 0.
  delete module;
  EXPECT_EQ(0, registry.mouseLock);
}

TEST_F(SFModuleSaveAnimationsTest, AnEasingIndexOutsideTheTableFailsTheLoad) {
  // 38 is the first index past the table. 0xFFFFFFFF would be -1 as a signed number, so an upper
  // bound checked on a signed value would let it through.
  for (uint32_t blend : {38u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(blend);
    // The bad record comes second, so an empty array afterwards shows that the good first record
    // is not kept either.
    const std::string payload = smtGoldenPayload(
        0, "boss", smaList({smaRecord(0, "a", true), smaRecord(blend, "b", false)}));
    SFModule* module = nullptr;
    EXPECT_LT(load(payload, module), 0);
    EXPECT_TRUE(module->script().animations.empty());
    // The first record's lock was never counted.
    EXPECT_EQ(0, registry.mouseLock);
    delete module;
  }
}

TEST_F(SFModuleSaveAnimationsTest, AnIdListedTwiceKeepsTheFirst) {
  // The two records differ in blend and in the locked byte, so blend 1 tells which one stayed. The
  // load still returns the full size: the second record is read to its end before it is dropped.
  const std::string payload =
      smtGoldenPayload(0, "boss", smaList({smaRecord(1, "a", false), smaRecord(2, "a", true)}));
  SFModule* module = nullptr;
  LogCapture log;
  ASSERT_EQ(int32_t(payload.size()), load(payload, module));
  ASSERT_EQ(1u, module->script().animations.size());
  EXPECT_EQ(1u, module->script().animations[0].blend);
  EXPECT_EQ(0, registry.mouseLock);
  EXPECT_TRUE(log.has("Module [g]: saved animation [a] listed twice"));
  delete module;
}

}  // namespace

// The model's saved payload: the bytes of a model written by hand from the
// field table, reading them back into a model made for loading with the
// flag adjustments, cut names, the controller's payload, the records that
// are refused, and a mutation loop over whole payloads (run under
// AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/objects/model_fixture.h"
#include "tests/objects/save_payload_bytes.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"

namespace {

// The parts of a hand-written payload that the cases change.
struct ModelPayload {
  std::string name = "crate";
  // The eight bytes are little-endian: byte 0 is 0x02 (bit 1), byte 4 is 0x14 (bits 34 and 36) and
  // byte 5 is 0x40 (bit 46).
  std::string flags = hex("02 00 00 00 14 40 00 00");  // bits 1, 34, 36, 46
  uint32_t elementCount = 3;
  // Lods repeat by i % 3, so a record with elementCount 4 gives its fourth element lods[0].
  int32_t lods[3] = {0, 2, 0};
  std::string controller = hex("00 00 00 00");
  std::string morph = hex("00 08 00 00");
  std::string lightSet = "day_set";

  // Appends the record front to back, so the order of these lines is the format under test. With
  // the defaults it is 201 bytes: 7 for the name, 86 of fixed fields, 23 of property, 28 for the
  // count and three elements, and 57 for the rest.
  std::string bytes() const {
    // A name is a 16-bit length and its bytes without a terminating zero: "crate" becomes 05 00
    // and five letters.
    std::string out = u16(uint16_t(name.size())) + name;
    // Unit axes, translation (1, 2, 3).
    out += hex("00 00 80 3f 00 00 00 00 00 00 00 00"
               "00 00 00 00 00 00 80 3f 00 00 00 00"
               "00 00 00 00 00 00 00 00 00 00 80 3f"
               "00 00 80 3f 00 00 00 40 00 00 40 40");
    out += hex("00 00 80 3f 00 00 80 3f 00 00 80 3f");  // scale 1, 1, 1
    out += hex("00 00 80 40 00 00 80 bf");              // look 4, walk -1
    out += hex("07 00 00 00 00 00");                    // reserved 7, empty name
    out += hex("03 00 00 00");                          // area 3
    out += flags;
    // Property: magic, texture set 5, the four light rules, no rules.
    out += hex("05 fa 3f 98 05 00 00 00 00 07") + "day_set" + hex("00 00 00 00 00 00");
    out += u32(elementCount);
    for (uint32_t i = 0; i < elementCount; ++i) {
      // An element takes eight bytes: the flags 0x05000004 in little-endian order, with the
      // texture set in the top byte and bit 2 for shown, then the lod.
      // LoadedElementsComeBackUnpushedWithoutLights steps by this size.
      out += hex("04 00 00 05") + u32(uint32_t(lods[i % 3]));  // texture set 5, shown
    }
    // Four zero bytes are kind 0, no controller. A controller's own bytes follow its kind
    // directly, so a case that changes the kind replaces this whole string.
    out += controller;
    out += hex("01 00 00 00 02 01 00 00");  // one light, handle 0x102
    out += hex("00 00 00 00");              // no particles
    // One action point: enabled, max_range_3d 3, the rest 0.
    out += hex("01 00 00 00 01 00 00 00 00 00 40 40") + std::string(16, '\0');
    out += morph;  // the animation writes nothing before it
    out += u16(uint16_t(lightSet.size())) + lightSet;
    return out;
  }
};

// A controller that writes four recognisable bytes and records what it read.
class SavingController : public ModelControllerService {
 public:
  explicit SavingController(int32_t kind) : m_kind(ModelControllerType(kind)) {}
  ModelControllerType kind() const override { return m_kind; }
  bool update(const TimeFrame&) override { return true; }
  void takeTransform(const Matrix34&, const TimeFrame&) override {}
  void resetPositionSmoother(const Vector3&) override {}
  void resetMotion() override {}
  bool isActive() const override { return false; }
  void deselectMainCharacter() override {}
  void selectMainCharacter() override {}
  void sequenceStarts() override {}
  void setAnimationSet(const char*) override {}
  void release() override {}
  void standStill() override {}
  bool follow(const char*, float, float) override { return false; }
  // The value goes out as ee ff c0 00, which the payloads below spell out after the kind. save()
  // and load() pass on the stream's own result, so a failed read reaches the model.
  int32_t save(DataStream& stream) override { return stream.writeValue(uint32_t(0xC0FFEE)); }
  int32_t load(DataStream& stream) override { return stream.readValue(read); }
  bool push() override { return true; }
  bool pop() override { return true; }
  void scaleChanged(const Vector3&) override {}

  // Starts at 0, so finding 0xC0FFEE here shows that load() ran and began at the right byte.
  uint32_t read = 0;

 private:
  ModelControllerType m_kind;
};

// Makes controllers of kinds 1 and 3 only.
std::unique_ptr<ModelControllerService> makeController(int32_t kind, Model&) {
  // Kind 2 gets null. Any other number, 9 included, would get a controller, so the refusal of kind
  // 9 in RefusedRecordsFailWithMinusOne does not come from a null returned here.
  if (kind == 2) return nullptr;
  return std::make_unique<SavingController>(kind);
}

class ModelSaveTest : public ModelTest {
 protected:
  ModelSaveTest() : crate(resource("crate", {"body", "lid", "handle"})) {
    // Models take their property from this data, and saved() changes just the texture set in it.
    // That is why the payload has an empty first rule (00), then 07 and day_set, then two more
    // empty rules.
    dataOf(crate).property.lightRules[1] = "day_set";
  }
  ~ModelSaveTest() override {
    // The factory is global state, so it is cleared for the tests that follow.
    setModelControllerFactory(nullptr);
    // The saved light handle names no live light; nothing is to be released.
    for (auto& m : owned) m->attachments.lightHandles.clear();
  }

  // The model of the hand-written payload.
  Model* saved() {
    Model* m = model(crate, "crate");
    Matrix34 placement(1.0f);
    placement.t = Vector3(1.0f, 2.0f, 3.0f);
    m->setWorldTransform(placement);
    m->lookDistance = 4.0f;
    m->walkDistance = -1.0f;
    m->reserved = 7;
    m->areaIndex = 3;
    m->property.textureSet = 5;
    for (auto& element : m->elements) element->flags = 0x05000004u;
    m->elements[1]->currentLod = 2;
    m->attachments.lightHandles = {ObjectHandle(0x102u)};
    m->attachments.particleHandles.clear();
    m->actionPoints.entries.assign(1, ModelActionPoint());
    m->actionPoints.entries[0].flags = ModelActionPoint::kEnabled;
    m->actionPoints.entries[0].maxRange3d = 3.0f;
    // Assigned last and as a whole, so that bits changed by making the model or by the setters
    // above do not reach the record. A step after saved() that touches the flags, such as
    // createController(3), does show up in the bytes.
    m->flags = Model::kShown | Model::kPlacedUnseen | Model::kPresent | Model::kApplyingMaterials;
    return m;
  }

  // A model made for loading, as the saved-game loader makes it.
  Model* fresh() {
    // The null name leaves the instance name to the record. Entering the model in owned lets the
    // destructor above empty its light handles.
    Model* m = crate.createModel(&scene, nullptr, true);
    owned.emplace_back(m);
    return m;
  }

  // Gives back the result of Model::load: the number of bytes consumed, which the cases compare
  // with the full size of the record, or a negative value when it is refused.
  int32_t load(Model& m, const std::string& bytes) {
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return m.load(stream);
  }

  ModelResource& crate;
};

TEST_F(ModelSaveTest, WritesTheFieldsInTableOrder) {
  Model* m = saved();
  MemoryStream stream;
  const int32_t n = m->save(stream);
  const std::string expected = ModelPayload().bytes();
  // n is the length that save() reports, checked apart from the bytes themselves. Comparing as hex
  // makes a mismatch readable.
  EXPECT_EQ(int32_t(expected.size()), n);
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(stream)));
}

TEST_F(ModelSaveTest, ReadsBackIntoAModelMadeForLoading) {
  ModelPayload payload;
  payload.flags = hex("02 20 00 00 14 40 00 00");  // bit 13 as a pushed model saved it
  const std::string bytes = payload.bytes();
  Model* m = fresh();
  LogCapture log;
  // Equality with the full size shows that the record was consumed to its last byte, with no field
  // read too short or too long.
  ASSERT_EQ(int32_t(bytes.size()), load(*m, bytes)) << ::testing::PrintToString(log.texts());

  EXPECT_STREQ("crate", m->instanceName());
  EXPECT_FLOAT_EQ(2.0f, m->worldTransform().t.y);
  // The record holds no inverse, so it has to be derived on loading: with unit axes and scale 1,
  // the translation (1, 2, 3) inverts to (-1, -2, -3).
  EXPECT_FLOAT_EQ(-2.0f, m->inverseWorldTransform().t.y);
  EXPECT_FLOAT_EQ(4.0f, m->lookDistance);
  EXPECT_FLOAT_EQ(-1.0f, m->walkDistance);
  EXPECT_EQ(7u, m->reserved);
  EXPECT_EQ(3, m->areaIndex);
  EXPECT_EQ(5u, m->property.textureSet);
  EXPECT_EQ("day_set", m->property.lightRules[1]);
  ASSERT_EQ(3u, m->elements.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0x05000004u, m->elements[size_t(i)]->flags) << i;
    EXPECT_EQ(5, m->elements[size_t(i)]->textureSet()) << i;
    EXPECT_EQ(i == 1 ? 2 : 0, m->elements[size_t(i)]->currentLod) << i;
  }
  EXPECT_EQ(nullptr, m->controller());
  ASSERT_EQ(1u, m->attachments.lightHandles.size());
  EXPECT_EQ(0x102u, m->attachments.lightHandles[0].value());
  EXPECT_TRUE(m->attachments.particleHandles.empty());
  ASSERT_EQ(1u, m->actionPoints.entries.size());
  EXPECT_TRUE(m->actionPoints.entries[0].enabled());
  EXPECT_FLOAT_EQ(3.0f, m->actionPoints.entries[0].maxRange3d);
  EXPECT_STREQ("day_set", m->currentLightSet());

  // Bits 1, 13, 34, 36 and 46 were saved. Of these 1 and 36 survive, 13, 34 and 46 are dropped,
  // and the load adds 8 to 11 and 45. Bit 16 stays clear as there is no controller.
  for (int bit : {1, 8, 9, 10, 11, 36, 45}) EXPECT_TRUE(m->flags >> bit & 1) << bit;
  for (int bit : {13, 16, 34, 46}) EXPECT_FALSE(m->flags >> bit & 1) << bit;
  EXPECT_FALSE(m->pushed());

  // What was read is written again unchanged, but for the adjusted flags.
  MemoryStream again;
  m->save(again);
  ModelPayload adjusted;
  // Byte 1 is 0x0f for bits 8 to 11, byte 4 is 0x10 for bit 36 and byte 5 is 0x20 for bit 45.
  adjusted.flags = hex("02 0f 00 00 10 20 00 00");  // 1, 8-11, 36, 45
  EXPECT_EQ(hexOf(adjusted.bytes()), hexOf(streamBytes(again)));
}

TEST_F(ModelSaveTest, LoadedElementsComeBackUnpushedWithoutLights) {
  ModelPayload payload;
  const std::string bytes = payload.bytes();
  // Bits 5, 9 and 10 of every element set as when it was drawn.
  std::string pushedBits = bytes;
  // The flags of the first element start at offset 120; these four bytes occur nowhere earlier in
  // the record.
  const size_t first = bytes.find(hex("04 00 00 05"));
  for (size_t i = 0; i < 3; ++i) {
    // 0x24 is the shown bit 2 plus bit 5, and 0x06 in the next byte is bits 9 and 10. The top byte
    // is left alone, so the texture set stays 5, and the record keeps its length.
    pushedBits[first + i * 8] = char(0x24);
    pushedBits[first + i * 8 + 1] = char(0x06);
  }
  Model* m = fresh();
  ASSERT_EQ(int32_t(bytes.size()), load(*m, pushedBits));
  for (auto& element : m->elements) {
    EXPECT_EQ(0x05000004u, element->flags);
    EXPECT_EQ(nullptr, element->lightSet);
    EXPECT_TRUE(element->lightHandles.empty());
  }
}

TEST_F(ModelSaveTest, ALongNameWritesItsLengthAndLongerOnesAreCut) {
  const std::string longest(127, 'n');
  Model* m = model(crate, longest.c_str());
  MemoryStream stream;
  ASSERT_GT(m->save(stream), 0);
  // 127 is 0x7f, so the 16-bit length reads 7f 00 and the name begins at offset 2.
  EXPECT_EQ(hex("7f 00"), streamBytes(stream).substr(0, 2));
  EXPECT_EQ(longest, streamBytes(stream).substr(2, 127));

  // A record longer than any writer makes: the surplus is skipped and the
  // fields after it still read.
  ModelPayload payload;
  // The stored lengths are 200 and 129. The reader keeps 127 characters of each and must still
  // move past the other 73 and 2; otherwise the b's would be read as the transform.
  payload.name = std::string(127, 'a') + std::string(73, 'b');
  payload.lightSet = std::string(127, 'c') + "dd";
  const std::string bytes = payload.bytes();
  Model* loaded = fresh();
  ASSERT_EQ(int32_t(bytes.size()), load(*loaded, bytes));
  EXPECT_EQ(std::string(127, 'a'), loaded->instanceName());
  EXPECT_EQ(std::string(127, 'c'), loaded->currentLightSet());
  EXPECT_EQ(3u, loaded->elements.size());
}

TEST_F(ModelSaveTest, ANameReadOverALongerOneKeepsNothingOfIt) {
  struct Case {
    const char* label;
    std::string stored;
    const char* expected;
  };
  // The strings with a zero need an explicit length, as the literal alone would end there. Their
  // stored length counts the bytes after the zero too, 5 for "ab\0cd", while the name read back
  // ends at the zero.
  const Case cases[] = {
      {"shorter", "crate", "crate"},
      {"empty", "", ""},
      {"zero inside", std::string("ab\0cd", 5), "ab"},
      {"zero first", std::string("\0abc", 4), ""},
  };
  for (const Case& c : cases) {
    Model* m = fresh();
    ModelPayload first;
    // If the second load left out the terminator, "crate" would come back followed by 95 of these
    // x's.
    first.name = std::string(100, 'x');
    first.lightSet = std::string(90, 'y');
    ASSERT_GT(load(*m, first.bytes()), 0) << c.label;
    ModelPayload second;
    second.name = c.stored;
    second.lightSet = c.stored;
    const std::string bytes = second.bytes();
    ASSERT_EQ(int32_t(bytes.size()), load(*m, bytes)) << c.label;
    EXPECT_STREQ(c.expected, m->instanceName()) << c.label;
    EXPECT_STREQ(c.expected, m->currentLightSet()) << c.label;
    // A save writes the name as it now ends, not the bytes of the old one.
    MemoryStream again;
    ASSERT_GT(m->save(again), 0) << c.label;
    const std::string name(c.expected);
    // For "ab\0cd" the expected start is 02 00 and ab, not the stored length 5.
    EXPECT_EQ(u16(uint16_t(name.size())) + name, streamBytes(again).substr(0, 2 + name.size()))
        << c.label;
    EXPECT_EQ(3u, m->elements.size()) << c.label;
  }
}

TEST_F(ModelSaveTest, TheControllerWritesAndReadsItsOwnPayload) {
  // Needed for createController(3) and again for the load below, which makes the controller from
  // the saved kind.
  setModelControllerFactory(&makeController);
  Model* m = saved();
  ASSERT_TRUE(m->createController(3));
  MemoryStream stream;
  ASSERT_GT(m->save(stream), 0);
  ModelPayload payload;
  // Kind 3, then the four bytes that SavingController::save writes.
  payload.controller = hex("03 00 00 00 ee ff c0 00");
  payload.flags = hex("02 00 01 00 14 40 00 00");  // and bit 16, a controller
  EXPECT_EQ(hexOf(payload.bytes()), hexOf(streamBytes(stream)));

  Model* loaded = fresh();
  ASSERT_EQ(stream.size(), load(*loaded, streamBytes(stream)));
  auto* controller = dynamic_cast<SavingController*>(loaded->controller());
  ASSERT_NE(nullptr, controller);
  EXPECT_EQ(ModelControllerType_POSITION, controller->kind());
  EXPECT_EQ(0xC0FFEEu, controller->read);
  EXPECT_TRUE(loaded->flags & Model::kHasController);
}

TEST_F(ModelSaveTest, RefusedRecordsFailWithMinusOne) {
  setModelControllerFactory(&makeController);
  struct Case {
    const char* what;
    void (*change)(ModelPayload&);
    const char* message;
  };
  // The two count cases are consistent in themselves, with as many elements as they announce; they
  // fail because the crate resource has three parts. Lods 3 and -1 lie just outside the values 0
  // and 2 that the default payload uses.
  const Case cases[] = {
      {"more elements than the data", [](ModelPayload& p) { p.elementCount = 4; },
       "saved elements count 4"},
      {"fewer elements than the data", [](ModelPayload& p) { p.elementCount = 2; },
       "saved elements count 2"},
      {"lod 3", [](ModelPayload& p) { p.lods[2] = 3; }, "invalid lod [3]"},
      {"lod -1", [](ModelPayload& p) { p.lods[0] = -1; }, "invalid lod [-1]"},
      {"a kind without controller", [](ModelPayload& p) { p.controller = hex("02 00 00 00"); },
       "controller of type [2]"},
      {"an unknown kind", [](ModelPayload& p) { p.controller = hex("09 00 00 00"); },
       "controller of type [9]"},
      {"a lip-sync player", [](ModelPayload& p) { p.morph = hex("00 01 00 00"); },
       "lip-sync player data"},
      {"a bad lip-sync marker", [](ModelPayload& p) { p.morph = hex("07 00 00 00"); },
       "invalid lip-sync marker [7]"},
  };
  for (const Case& c : cases) {
    ModelPayload payload;
    c.change(payload);
    // A new model for each case keeps anything a refused load left half filled out of the next
    // one.
    Model* m = fresh();
    LogCapture log;
    EXPECT_EQ(-1, load(*m, payload.bytes())) << c.what;
    EXPECT_TRUE(log.contains(c.message)) << c.what << ": "
                                         << ::testing::PrintToString(log.texts());
  }
}

TEST_F(ModelSaveTest, EveryShortenedPayloadFails) {
  const std::string bytes = ModelPayload().bytes();
  // Covers lengths 0 to 200 of the 201 bytes; the full length is left out because it loads. A cut
  // may fall inside a field or between two, and both must fail.
  for (size_t length = 0; length < bytes.size(); ++length) {
    Model* m = fresh();
    EXPECT_LT(load(*m, bytes.substr(0, length)), 0) << length;
  }
}

TEST_F(ModelSaveTest, MutatedPayloadsNeverReadOutsideTheirBytes) {
  setModelControllerFactory(&makeController);
  ModelPayload payload;
  // With kind 1 the mutated records also reach the controller's own load.
  payload.controller = hex("01 00 00 00 ee ff c0 00");
  const std::string seed = payload.bytes();
  // The element count lies after the name, the fixed fields and the property.
  const size_t countAt = seed.find(hex("03 00 00 00 04 00 00 05"));
  ASSERT_NE(std::string::npos, countAt);
  StreamMutator mutator(30106);
  LogCapture log;
  for (int i = 0; i < 1500; ++i) {
    const std::string bytes = mutator.mutate(seed, countAt);
    Model* m = fresh();
    const int32_t n = load(*m, bytes);
    // Refusals are negative and pass as well; a larger value would mean that the load claims more
    // bytes than it was given.
    EXPECT_LE(n, int32_t(bytes.size())) << i;
    // A refused load may stop with fields half read, so these limits are checked for accepted
    // records.
    if (n >= 0) {
      EXPECT_LE(m->elements.size(), 3u);
      EXPECT_LE(std::string(m->instanceName()).size(), 127u);
    }
    // A mutated record can name any handle, so both lists are emptied before release() could act
    // on them.
    m->attachments.lightHandles.clear();
    m->attachments.particleHandles.clear();
    m->release();
  }
}

}  // namespace

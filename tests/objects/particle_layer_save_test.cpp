// The saved form of a particle layer: the emitter state and the particles
// at the offsets of their field tables, the order of the layer record, the
// checks of a load, and a mutation loop over saved layers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/memory_stream.h"
#include "tests/objects/particle_layer_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"

namespace {

// Little-endian values placed by hand at their offsets.
template <typename T>
void put(std::string& bytes, size_t offset, T value) {
  static_assert(std::is_arithmetic<T>::value, "plain values only");
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));  // the build host is little-endian
  for (size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = char(raw[i]);
}

std::string written(const std::function<int32_t(DataStream&)>& write) {
  MemoryStream s;
  EXPECT_GE(write(s), 0);
  return streamBytes(s);
}

class ParticleSaveTest : public ParticleLayerTest {
 protected:
  static ParticlePoint samplePoint() {
    ParticlePoint q = {};
    q.inView = 1;
    q.colour[0] = 0.5f;
    q.worldPosition.y = 2.0f;
    q.halfHeight = 3.0f;
    q.frameRow = 4;
    q.frame = 5;
    q.flip = kParticleFlipVertical;
    q.inverseLifetime = 0.25f;
    q.position.z = -1.0f;
    q.startFrame = 6.0f;
    q.lifeI = 7;
    q.lifeFraction = 0.5;
    q.birthTransform = Matrix34(1.0f);
    q.birthTransform.t.z = 9.0f;
    q.worldCopy.x = 1.5f;
    q.worldVelocity.z = 2.5f;
    q.ageSeconds = 1.25;
    q.meanLayerScale = 0.75f;
    q.spinScale = -1.0f;
    q.reserved252 = 0xDEADBEEF;
    return q;
  }
};

TEST_F(ParticleSaveTest, PointIsWrittenAtItsOffsets) {
  std::string expected(256, '\0');
  put<uint8_t>(expected, 0, 1);
  put(expected, 4, 0.5f);
  put(expected, 24, 2.0f);
  put(expected, 48, 3.0f);
  put<uint8_t>(expected, 52, 4);
  put<uint8_t>(expected, 53, 5);
  put<uint32_t>(expected, 56, 2);
  put(expected, 72, 0.25f);
  put(expected, 88, -1.0f);
  put(expected, 120, 6.0f);
  put<int32_t>(expected, 144, 7);
  put(expected, 152, 0.5);
  put(expected, 160, 1.0f);  // birth transform: X row
  put(expected, 176, 1.0f);  // Y row
  put(expected, 192, 1.0f);  // Z row
  put(expected, 204, 9.0f);  // translation z
  put(expected, 208, 1.5f);
  put(expected, 228, 2.5f);
  put(expected, 232, 1.25);
  put(expected, 240, 0.75f);
  put(expected, 248, -1.0f);
  put<uint32_t>(expected, 252, 0xDEADBEEF);
  const ParticlePoint q = samplePoint();
  const std::string bytes = written([&](DataStream& s) { return writeParticlePoint(s, q); });
  EXPECT_EQ(hexOf(expected), hexOf(bytes));

  MemoryStream in;
  fillStream(in, bytes);
  ParticlePoint back = {};
  EXPECT_EQ(256, readParticlePoint(in, back));
  EXPECT_EQ(0, std::memcmp(&q, &back, sizeof q));
}

TEST_F(ParticleSaveTest, EmitterStateIsWrittenAtItsOffsets) {
  ParticleEmitterState e = {};
  e.emitting = 1;
  e.phase = 0.25;
  e.inversePeriod = 0.5;
  e.accumulator = 1.75;
  e.lastValue = 3.0;
  e.blend = 0.125f;
  e.period = 2.0;
  e.sampleI = 24;
  e.sampleJ = 25;
  e.sampleFraction = 0.75;
  std::string expected(72, '\0');
  put<uint8_t>(expected, 0, 1);
  put(expected, 8, 0.25);
  put(expected, 16, 0.5);
  put(expected, 24, 1.75);
  put(expected, 32, 3.0);
  put(expected, 40, 0.125f);
  put(expected, 48, 2.0);
  put<int32_t>(expected, 56, 24);
  put<int32_t>(expected, 60, 25);
  put(expected, 64, 0.75);
  EXPECT_EQ(hexOf(expected),
            hexOf(written([&](DataStream& s) { return writeEmitterState(s, e); })));
}

TEST_F(ParticleSaveTest, LayerRecordInOrder) {
  auto layer = makeLayer();
  layer->emittedCount = 3;
  layer->flags = 0x0D;
  layer->layerIndex = 0;
  layer->reserved[1] = 4.0;
  layer->setScale(Vector3(2, 3, 4));
  layer->points.append(samplePoint());
  layer->updateBounds();
  const std::string bytes = written([&](DataStream& s) { return layer->save(s); });

  std::string expected = hex("03 00 00 00  0d 00 00 00");
  expected += written([&](DataStream& s) { return layer->bounds.save(s); });
  ASSERT_EQ(8u + 112u, expected.size());
  expected += written([&](DataStream& s) { return writeEmitterState(s, layer->emitter); });
  expected += hex("01 00 00 00");
  expected += written([&](DataStream& s) { return writeParticlePoint(s, layer->points[0]); });
  expected += hex("00 00 00 00");                                       // layer index
  expected += hex("00 00 00 00 00 00 00 00  00 00 00 00 00 00 10 40");  // 0.0, 4.0
  expected += hex("00 00 00 40  00 00 40 40  00 00 80 40");             // layer scale 2, 3, 4
  expected += hex("00 00 00 40  00 00 40 40  00 00 80 40");             // object scale
  EXPECT_EQ(hexOf(expected), hexOf(bytes));

  // Loading gives the same record back, and the largest half sizes of the
  // loaded bounds.
  auto loaded = makeLayer();
  MemoryStream in;
  fillStream(in, bytes);
  EXPECT_EQ(int32_t(bytes.size()), loaded->load(in));
  EXPECT_EQ(3, loaded->emittedCount);
  EXPECT_EQ(0x0Du, loaded->flags);
  EXPECT_EQ(1, loaded->points.count());
  EXPECT_EQ(layer->bounds.halfSizes(), loaded->largestHalfSizes);
  EXPECT_EQ(Vector3(2, 3, 4), loaded->objectScale);
  EXPECT_EQ(4.0, loaded->reserved[1]);
  EXPECT_EQ(bytes, written([&](DataStream& s) { return loaded->save(s); }));
}

TEST_F(ParticleSaveTest, PointCountIsCheckedAgainstTheBytesLeft) {
  auto layer = makeLayer();
  layer->points.append(samplePoint());
  std::string bytes = written([&](DataStream& s) { return layer->save(s); });
  // The count sits after the two words, the bounds and the state.
  const size_t countAt = 8 + 112 + 72;
  put<uint32_t>(bytes, countAt, 0x00FFFFFF);
  auto loaded = makeLayer();
  loaded->points.append(samplePoint());
  MemoryStream in;
  fillStream(in, bytes);
  LogCapture log;
  EXPECT_LT(loaded->load(in), 0);
  EXPECT_EQ(0, loaded->points.count());
  EXPECT_TRUE(log.contains("16777215"));
  // One point too many for the bytes: refused as well.
  put<uint32_t>(bytes, countAt, 2);
  MemoryStream again;
  fillStream(again, bytes);
  EXPECT_LT(loaded->load(again), 0);
}

// A record cut short is refused with one line naming the field it ends in.
TEST_F(ParticleSaveTest, ARecordCutShortNamesTheFieldItEndsIn) {
  auto layer = makeLayer();
  layer->points.append(samplePoint());
  const std::string bytes = written([&](DataStream& s) { return layer->save(s); });
  const size_t countAt = 8 + 112 + 72;
  const std::string name = "Can't load particle layer [" + makeLayer()->name() + "]: its field [";
  const struct {
    size_t cut;
    const char* field;
  } cases[] = {
      {2, "emitted count"}, {6, "flags"},        {8 + 50, "bounds"},
      {8 + 112 + 3, "emitter"}, {countAt + 1, "point count"}, {bytes.size() - 42, "layer index"},
      {bytes.size() - 30, "reserved"}, {bytes.size() - 20, "layer scale"},
      {bytes.size() - 1, "object scale"},
  };
  for (const auto& c : cases) {
    auto loaded = makeLayer();
    MemoryStream in;
    fillStream(in, bytes.substr(0, c.cut));
    LogCapture log;
    EXPECT_LT(loaded->load(in), 0) << c.field;
    ASSERT_EQ(1u, log.texts().size()) << c.field << ::testing::PrintToString(log.texts());
    EXPECT_EQ(0u, log.texts()[0].find(name + c.field + "]")) << log.texts()[0];
  }
}

// Flips, special floats, cuts, erasures and insertions.
class LayerRecordMutator {
 public:
  explicit LayerRecordMutator(uint32_t seed) : m_random(seed) {}

  std::string mutate(std::string data) {
    for (int steps = 1 + int(next(4)); steps > 0; --steps) {
      const size_t at = data.empty() ? 0 : next(uint32_t(data.size()));
      switch (next(5)) {
        case 0:
          if (!data.empty()) data[at] = char(next(256));
          break;
        case 1: {
          static const std::string special[] = {
              std::string("\x00\x00\xc0\x7f", 4), std::string("\x00\x00\x80\x7f", 4),
              std::string("\x00\x00\x80\xff", 4), std::string("\xff\xff\xff\x7f", 4),
              std::string("\x00\x00\x00\x00", 4)};
          if (data.size() >= 4)
            data.replace(std::min(at - at % 4, data.size() - 4), 4, special[next(5)]);
          break;
        }
        case 2:
          data.resize(at);
          break;
        case 3:
          if (!data.empty()) data.erase(at, next(64));
          break;
        default:
          for (uint32_t n = next(8); n > 0; --n) data.insert(at, 1, char(next(256)));
          break;
      }
    }
    return data;
  }

 private:
  uint32_t next(uint32_t bound) { return bound ? uint32_t(m_random() % bound) : 0; }
  std::mt19937 m_random;
};

TEST_F(ParticleSaveTest, MutatedLayersLoadOrFailCleanly) {
  layerData().frames.rows = {std::vector<ParticleFrame>(2)};
  owner.interfaceParticle = true;
  owner.camera = nullptr;
  auto source = makeLayer();
  for (int i = 0; i < 3; ++i) {
    ParticlePoint q = samplePoint();
    q.age = 0.1f * float(i);
    source->points.append(q);
  }
  source->updateBounds();
  const std::string original = written([&](DataStream& s) { return source->save(s); });
  LayerRecordMutator mutator(20240917);
  LogCapture quiet;
  StillFrameDrawRecord record;
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = mutator.mutate(original);
    MemoryStream in;
    fillStream(in, bytes);
    auto layer = makeLayer();
    if (layer->load(in) < 0) {
      EXPECT_EQ(0, layer->points.count());
      continue;
    }
    // Whatever loaded must run a frame.
    layer->update(data, step(0.05), true);
    layer->updateVisibility();
    layer->updateBounds();
    layer->draw(&record, layerData());
    layer->update(data, step(0.05), false);
  }
}

}  // namespace

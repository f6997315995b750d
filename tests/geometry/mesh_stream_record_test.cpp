// Stream records read into new and existing streams: unknown layouts, wrong
// magic numbers, empty and damaged payloads, and a mutation loop over
// records that must never crash or read outside the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/memory_stream.h"
#include "geometry/zelk_mesh_stream_layouts.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

namespace {

// The bytes of a record of `layout` with `count` vertices whose bytes count
// up from `seed`.
std::string record(uint32_t layout, uint32_t count, int stride, int seed = 1) {
  std::string bytes = hex("12 a0 ef 89");
  bytes.append(reinterpret_cast<const char*>(&layout), 4);
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (uint32_t i = 0; i < count * uint32_t(stride); ++i) bytes += char(seed + int(i));
  return bytes;
}

}  // namespace

TEST(MeshStreamRecord, UnknownLayoutsAndWrongMagicGiveNoStream) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"layout 49", record(49, 1, 20)},
      {"layout 50", record(50, 1, 20)},
      {"layout -1", record(0xffffffffu, 1, 20)},
      {"wrong magic", hex("13 a0 ef 89 00 00 00 00 00 00 00 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream in;
    fillStream(in, c.bytes);
    std::unique_ptr<ZelkMeshStream> out = createMeshStream(0, 1);  // replaced by none
    EXPECT_EQ(-1, readMeshStream(in, out));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(nullptr, createMeshStream(49, 0));
  EXPECT_EQ(nullptr, createMeshStream(0xffffffffu, 0));
}

TEST(MeshStreamRecord, ShortOrDamagedRecordsLeaveNoStream) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"half a header", hex("12 a0 ef 89 05 00")},
      {"no count", hex("12 a0 ef 89 05 00 00 00")},
      {"vertices cut short", record(5, 2, 52).substr(0, 12 + 52 + 10)},
      {"a count beyond the bytes", record(5, 1, 52).replace(8, 4, hex("00 01 00 00"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream in;
    fillStream(in, c.bytes);
    std::unique_ptr<ZelkMeshStream> out;
    EXPECT_LT(readMeshStream(in, out), 0);
    EXPECT_EQ(nullptr, out);
  }
}

TEST(MeshStreamRecord, AnEmptyRecordReadsItsTwelveBytes) {
  MemoryStream in;
  fillStream(in, record(7, 0, 56));
  std::unique_ptr<ZelkMeshStream> out;
  EXPECT_EQ(12, readMeshStream(in, out));
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(7, out->layoutId());
  EXPECT_EQ(0, out->vertexCount());
  EXPECT_FALSE(out->uploaded);
  EXPECT_FALSE(out->deviceBuffer.allocated());
}

TEST(MeshStreamRecord, TheScratchLayoutReadsTwentyFourByteVertices) {
  MemoryStream in;
  fillStream(in, record(48, 2, 24) + "tail");
  std::unique_ptr<ZelkMeshStream> out;
  EXPECT_EQ(12 + 48, readMeshStream(in, out));
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(48, out->layoutId());
  EXPECT_EQ(24, out->stride());
  EXPECT_EQ(2, out->vertexCount());
  EXPECT_EQ(60, in.tell()) << "the bytes after the record stay unread";
}

TEST(MeshStreamRecord, ReadingIntoAStreamWantsItsOwnLayout) {
  ZelkMeshStream_ZelkMS_D_N stream(1);
  stream.setUv(0, VertexUv{3.0f, 4.0f});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"another layout", record(5, 2, 52)},
      {"wrong magic", record(4, 2, 32).replace(0, 1, "\x11")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream in;
    fillStream(in, c.bytes);
    EXPECT_EQ(-1, stream.read(in));
    ASSERT_EQ(1, stream.vertexCount()) << "the vertices stay";
    EXPECT_TRUE(stream.uvEquals(0, VertexUv{3.0f, 4.0f}));
  }

  MemoryStream in;
  const std::string own = record(4, 2, 32, 40);
  fillStream(in, own);
  EXPECT_EQ(12 + 64, stream.read(in));
  ASSERT_EQ(2, stream.vertexCount());
  EXPECT_EQ(own.substr(12), std::string(reinterpret_cast<char*>(stream.vertexData()), 64));
}

// Whatever the bytes, a read answers with a result and leaves either no
// stream or a stream that holds exactly what the result counts.
TEST(MeshStreamRecord, MutatedRecordsFailCleanly) {
  const std::string bases[] = {record(47, 3, 84), record(5, 4, 52), record(0, 0, 20), record(48, 2, 24)};
  std::mt19937 random(6104);
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = bases[round % 4];
    switch (random() % 4) {
      case 0:  // a few flipped bytes
        for (int n = 0; n < 3; ++n) bytes[random() % bytes.size()] ^= char(1 + random() % 255);
        break;
      case 1:  // cut short
        bytes.resize(random() % bytes.size());
        break;
      case 2: {  // a random layout id or count
        const uint32_t v = random();
        std::memcpy(&bytes[4 + 4 * (random() % 2)], &v, 4);
        break;
      }
      default:  // trailing garbage
        for (int n = 0; n < 30; ++n) bytes += char(random());
        break;
    }
    MemoryStream in;
    fillStream(in, bytes);
    std::unique_ptr<ZelkMeshStream> out;
    const int32_t result = readMeshStream(in, out);
    if (result < 0) {
      EXPECT_EQ(nullptr, out);
      ++refused;
    } else {
      ASSERT_NE(nullptr, out);
      EXPECT_EQ(12 + out->byteSize(), result);
      EXPECT_LE(result, int32_t(bytes.size()));
      ++read;
    }

    // The same bytes into an existing stream of the widest layout.
    ZelkMeshStream_ZelkMS2_W_LMC_BUMP existing(1);
    existing.setColor(0, 0xabcdef01u);
    MemoryStream again;
    fillStream(again, bytes);
    const int32_t into = existing.read(again);
    if (into >= 0) {
      EXPECT_EQ(12 + existing.byteSize(), into);
    } else if (existing.vertexCount() == 1) {
      EXPECT_TRUE(existing.colorEquals(0, 0xabcdef01u));
    }
  }
  // The mutations reach both outcomes.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

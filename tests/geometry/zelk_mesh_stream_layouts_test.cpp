// The 49 stream layouts against their table: stride, the offset of every
// component, what each layout answers it has, fallback, name, and each
// layout's stream record byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/zelk_mesh_stream_layouts.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

namespace {

// Offsets in bytes inside a vertex; -1 where the layout lacks the component.
struct LayoutRow {
  // Passed to createMeshStream and to the vertexLayout functions. Here it also equals the row's
  // index. For ids 0 to 47 it is a sum: 1 for weights, 2 for colour, 4 for a normal or 8 for bump,
  // 12 for a lightmap pair, 24 for a second uv pair. So 22 = 2 + 8 + 12 is LMC+Bump.
  int id;
  const char* name;
  // The sum of the sizes of the components present, since a vertex has no padding. Layout 5 is
  // position 12, normal 12, uv 8, indices 4 and weights 16, which makes 52.
  int stride;
  // Declared in the order the components lie in a vertex, after the 12 bytes of position. Each
  // offset is therefore the end of the nearest present component before it.
  int normal, colour, uv, lightmapUv, uv2, binormal, blendIndices, blendWeights;
  // Id of the layout with the weights dropped and bump reduced to a plain normal: 11
  // (DC+Bump+Weights) gives 6 (DC+Normal). A row with neither weights nor bump names itself.
  int fallback;
};

// The rows are filled by position, so the columns must keep the field order of LayoutRow. Position
// has no column because it sits at 0 everywhere. Row 47 has every component and shows the full
// chain: 12, 24, 28, 36, 44, 52, 64, 68, and a stride of 84.
const LayoutRow kRows[] = {
    // id  name                 stride norm col  uv   lm  uv2  bin  idx  wgt  fallback
    { 0, "D",                    20, -1, -1, 12, -1, -1, -1, -1, -1,  0},
    { 1, "D+Weights",            40, -1, -1, 12, -1, -1, -1, 20, 24,  0},
    { 2, "DC",                   24, -1, 12, 16, -1, -1, -1, -1, -1,  2},
    { 3, "DC+Weights",           44, -1, 12, 16, -1, -1, -1, 24, 28,  2},
    { 4, "D+Normal",             32, 12, -1, 24, -1, -1, -1, -1, -1,  4},
    { 5, "D+Normal+Weights",     52, 12, -1, 24, -1, -1, -1, 32, 36,  4},
    { 6, "DC+Normal",            36, 12, 24, 28, -1, -1, -1, -1, -1,  6},
    { 7, "DC+Normal+Weights",    56, 12, 24, 28, -1, -1, -1, 36, 40,  6},
    { 8, "D+Bump",               44, 12, -1, 24, -1, -1, 32, -1, -1,  4},
    { 9, "D+Bump+Weights",       64, 12, -1, 24, -1, -1, 32, 44, 48,  4},
    {10, "DC+Bump",              48, 12, 24, 28, -1, -1, 36, -1, -1,  6},
    {11, "DC+Bump+Weights",      68, 12, 24, 28, -1, -1, 36, 48, 52,  6},
    {12, "LM",                   28, -1, -1, 12, 20, -1, -1, -1, -1, 12},
    {13, "LM+Weights",           48, -1, -1, 12, 20, -1, -1, 28, 32, 12},
    {14, "LMC",                  32, -1, 12, 16, 24, -1, -1, -1, -1, 14},
    {15, "LMC+Weights",          52, -1, 12, 16, 24, -1, -1, 32, 36, 14},
    {16, "LM+Normal",            40, 12, -1, 24, 32, -1, -1, -1, -1, 16},
    {17, "LM+Normal+Weights",    60, 12, -1, 24, 32, -1, -1, 40, 44, 16},
    {18, "LMC+Normal",           44, 12, 24, 28, 36, -1, -1, -1, -1, 18},
    {19, "LMC+Normal+Weights",   64, 12, 24, 28, 36, -1, -1, 44, 48, 18},
    {20, "LM+Bump",              52, 12, -1, 24, 32, -1, 40, -1, -1, 16},
    {21, "LM+Bump+Weights",      72, 12, -1, 24, 32, -1, 40, 52, 56, 16},
    {22, "LMC+Bump",             56, 12, 24, 28, 36, -1, 44, -1, -1, 18},
    {23, "LMC+Bump+Weights",     76, 12, 24, 28, 36, -1, 44, 56, 60, 18},
    {24, "2+D",                  28, -1, -1, 12, -1, 20, -1, -1, -1, 24},
    {25, "2+D+Weights",          48, -1, -1, 12, -1, 20, -1, 28, 32, 24},
    {26, "2+DC",                 32, -1, 12, 16, -1, 24, -1, -1, -1, 26},
    {27, "2+DC+Weights",         52, -1, 12, 16, -1, 24, -1, 32, 36, 26},
    {28, "2+D+Normal",           40, 12, -1, 24, -1, 32, -1, -1, -1, 28},
    {29, "2+D+Normal+Weights",   60, 12, -1, 24, -1, 32, -1, 40, 44, 28},
    {30, "2+DC+Normal",          44, 12, 24, 28, -1, 36, -1, -1, -1, 30},
    {31, "2+DC+Normal+Weights",  64, 12, 24, 28, -1, 36, -1, 44, 48, 30},
    {32, "2+D+Bump",             52, 12, -1, 24, -1, 32, 40, -1, -1, 28},
    {33, "2+D+Bump+Weights",     72, 12, -1, 24, -1, 32, 40, 52, 56, 28},
    {34, "2+DC+Bump",            56, 12, 24, 28, -1, 36, 44, -1, -1, 30},
    {35, "2+DC+Bump+Weights",    76, 12, 24, 28, -1, 36, 44, 56, 60, 30},
    {36, "2+LM",                 36, -1, -1, 12, 20, 28, -1, -1, -1, 36},
    {37, "2+LM+Weights",         56, -1, -1, 12, 20, 28, -1, 36, 40, 36},
    {38, "2+LMC",                40, -1, 12, 16, 24, 32, -1, -1, -1, 38},
    {39, "2+LMC+Weights",        60, -1, 12, 16, 24, 32, -1, 40, 44, 38},
    {40, "2+LM+Normal",          48, 12, -1, 24, 32, 40, -1, -1, -1, 40},
    {41, "2+LM+Normal+Weights",  68, 12, -1, 24, 32, 40, -1, 48, 52, 40},
    {42, "2+LMC+Normal",         52, 12, 24, 28, 36, 44, -1, -1, -1, 42},
    {43, "2+LMC+Normal+Weights", 72, 12, 24, 28, 36, 44, -1, 52, 56, 42},
    {44, "2+LM+Bump",            60, 12, -1, 24, 32, 40, 48, -1, -1, 40},
    {45, "2+LM+Bump+Weights",    80, 12, -1, 24, 32, 40, 48, 60, 64, 40},
    {46, "2+LMC+Bump",           64, 12, 24, 28, 36, 44, 52, -1, -1, 42},
    {47, "2+LMC+Bump+Weights",   84, 12, 24, 28, 36, 44, 52, 64, 68, 42},
    {48, "TEMP",                 24, -1, 12, 16, -1, -1, -1, -1, -1, 48},
};

// One component reached through the stream interface, its value handled as
// the bytes it occupies in a vertex.
struct Component {
  // Shown through SCOPED_TRACE, so that a failure inside the loops names the component as well as
  // the layout.
  const char* name;
  int LayoutRow::*offset;  // null for the position, at 0 in every layout
  // Bytes the value takes in a vertex. The callers size their buffers by it, and the callbacks
  // read or write exactly that many bytes.
  int size;
  // The callbacks are plain function pointers, which works because the lambdas that fill them
  // capture nothing.
  bool (*has)(VertexStreamFormat&);
  void (*set)(VertexStreamFormat&, int, const uint8_t*);
  void (*get)(VertexStreamFormat&, int, uint8_t*);  // `out` holds the value to keep
  // Typed as void* so that components of different types can be compared with one byte address. It
  // is null when the layout lacks the component.
  void* (*ptr)(VertexStreamFormat&, int);
  bool (*equals)(VertexStreamFormat&, int, const uint8_t*);
};

// Copies through memcpy because the bytes come from a string's buffer, which need not be aligned
// for T and holds no T object. T must be trivially copyable.
template <typename T>
T valueOf(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// A macro because the accessor names are pasted together: Uv2 and uv2 give hasUv2, setUv2, getUv2,
// uv2Ptr and uv2Equals. The getter first loads the value from `out`, so when the stream leaves its
// argument untouched, the caller's own bytes are written back unchanged. Without that load, an
// absent component would copy out an uninitialised value.
#define COMPONENT(label, field, T, Upper, lower)                                              \
  Component {                                                                                 \
    label, field, int(sizeof(T)), [](VertexStreamFormat& s) { return s.has##Upper(); },      \
        [](VertexStreamFormat& s, int i, const uint8_t* v) { s.set##Upper(i, valueOf<T>(v)); }, \
        [](VertexStreamFormat& s, int i, uint8_t* out) {                                      \
          T value = valueOf<T>(out);                                                          \
          s.get##Upper(i, value);                                                             \
          std::memcpy(out, &value, sizeof value);                                             \
        },                                                                                    \
        [](VertexStreamFormat& s, int i) -> void* { return s.lower##Ptr(i); },                \
        [](VertexStreamFormat& s, int i, const uint8_t* v) {                                  \
          return s.lower##Equals(i, valueOf<T>(v));                                           \
        }                                                                                     \
  }

// The loops below index this array up to kVertexComponentCount, so a new component needs an entry
// here as well as a LayoutRow field and column. The order is not that of the vertex; offsets come
// from the row, and the index only picks the test value.
const Component kComponents[] = {
    COMPONENT("position", nullptr, Vector3, Position, position),
    COMPONENT("normal", &LayoutRow::normal, Vector3, Normal, normal),
    COMPONENT("binormal", &LayoutRow::binormal, Vector3, Binormal, binormal),
    COMPONENT("uv", &LayoutRow::uv, VertexUv, Uv, uv),
    COMPONENT("uv2", &LayoutRow::uv2, VertexUv, Uv2, uv2),
    COMPONENT("lightmap uv", &LayoutRow::lightmapUv, VertexUv, LightmapUv, lightmapUv),
    COMPONENT("blend indices", &LayoutRow::blendIndices, uint32_t, BlendIndices, blendIndices),
    COMPONENT("blend weights", &LayoutRow::blendWeights, VertexWeights, BlendWeights, blendWeights),
    COMPONENT("colour", &LayoutRow::colour, uint32_t, Color, color),
};

// Distinct bytes for each component, readable as small floats.
std::string valueBytes(int component, int size) {
  std::string bytes;
  // Works in whole floats, so the size must be a multiple of 4, as it is for each entry in
  // kComponents.
  for (int k = 0; k < size / 4; ++k) {
    // For uv, at index 3, this gives 4.0 and 4.25. The longest component has four floats and so
    // adds at most 0.75, which keeps it below the next component's first value. No float is zero,
    // so a written vertex differs from a fresh one in each component.
    const float f = 1.0f + float(component) + 0.25f * float(k);
    bytes.append(reinterpret_cast<const char*>(&f), 4);
  }
  return bytes;
}

// Copies the value as it lies in memory, which is little-endian on a little-endian host: 47
// becomes 2f 00 00 00.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

// Uses three vertices and writes only the middle one, so that a wrong stride or an overrun in
// either direction lands in a neighbour that must stay zero.
TEST(MeshStreamLayouts, EachLayoutPlacesEveryComponentAtItsOffset) {
  // Stops at once if the table and the library disagree on the number of layouts; otherwise a
  // layout added to the library would go untested.
  ASSERT_EQ(size_t(kVertexLayoutCount), sizeof kRows / sizeof kRows[0]);
  for (const LayoutRow& row : kRows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<ZelkMeshStream> stream = createMeshStream(uint32_t(row.id), 3);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(row.id, stream->layoutId());
    EXPECT_EQ(row.stride, stream->stride());
    EXPECT_EQ(3, stream->vertexCount());
    EXPECT_EQ(3 * row.stride, stream->byteSize());
    // The free functions answer from the id alone and must agree with what the stream object says
    // about itself.
    EXPECT_EQ(row.stride, vertexLayoutStride(row.id));
    EXPECT_EQ(row.fallback, vertexLayoutFallback(row.id));
    EXPECT_STREQ(row.name, vertexLayoutName(row.id));

    // Stays valid through the loop because setting a component writes in place; only an operation
    // that replaces the array would invalidate it.
    uint8_t* base = stream->vertexData();
    ASSERT_NE(nullptr, base);
    for (int c = 0; c < kVertexComponentCount; ++c) {
      const Component& component = kComponents[c];
      SCOPED_TRACE(component.name);
      // A null member pointer marks the position, so it must be tested before it is applied to the
      // row.
      const int offset = component.offset ? row.*component.offset : 0;
      const std::string value = valueBytes(c, component.size);
      const auto* valuePtr = reinterpret_cast<const uint8_t*>(value.data());
      // A filler that differs from the test value, so the later checks can tell whether the getter
      // wrote to its argument.
      const std::string kept(size_t(component.size), '\x5a');
      std::string out = kept;
      // For an absent component the setter must do nothing and the pointer must be null. A stray
      // write to vertex 0 or 2 would show up in the zero scan at the end.
      if (offset < 0) {
        EXPECT_FALSE(component.has(*stream));
        EXPECT_EQ(nullptr, component.ptr(*stream, 1));
        component.set(*stream, 1, valuePtr);
        component.get(*stream, 1, reinterpret_cast<uint8_t*>(&out[0]));
        EXPECT_EQ(kept, out) << "an absent component leaves the caller's value alone";
        EXPECT_FALSE(component.equals(*stream, 1, valuePtr));
        continue;
      }
      EXPECT_TRUE(component.has(*stream));
      // Vertex 1, so that the stride takes part in the address.
      EXPECT_EQ(base + row.stride + offset, component.ptr(*stream, 1));
      // In layout 7, with stride 56 and uv at 28, these bytes must appear at base + 84. Reading
      // them through the raw pointer checks the setter without relying on the getter.
      component.set(*stream, 1, valuePtr);
      EXPECT_EQ(hexOf(value), hexOf(std::string(reinterpret_cast<char*>(base + row.stride + offset),
                                                size_t(component.size))));
      // `out` still holds the filler here, so a match proves that the getter delivered the value.
      component.get(*stream, 1, reinterpret_cast<uint8_t*>(&out[0]));
      EXPECT_EQ(value, out);
      EXPECT_TRUE(component.equals(*stream, 1, valuePtr));
      EXPECT_FALSE(component.equals(*stream, 0, valuePtr)) << "vertex 0 is still zero";
    }
    // Only the components of vertex 1 were written, and only where they lie.
    int written = 0;
    // Adds up the sizes of the present components. Together with the exact offsets checked above,
    // a sum equal to the stride leaves no room for padding.
    for (int c = 0; c < kVertexComponentCount; ++c) {
      const int offset = kComponents[c].offset ? row.*kComponents[c].offset : 0;
      if (offset >= 0) written += kComponents[c].size;
    }
    EXPECT_EQ(row.stride, written) << "the components fill the vertex without gaps";
    // Vertex 1 is skipped because it was filled on purpose. The ASSERT ends the test at the first
    // bad byte instead of reporting a long run of them.
    for (int i = 0; i < 3 * row.stride; ++i) {
      if (i < row.stride || i >= 2 * row.stride) {
        ASSERT_EQ(0, base[i]) << "byte " << i;
      }
    }
  }
}

// Fills the raw array rather than using setters, so the record is checked as a plain copy of the
// vertex bytes, and then reads it back through the factory path.
TEST(MeshStreamLayouts, EachLayoutsRecordHoldsItsVerticesByteForByte) {
  for (const LayoutRow& row : kRows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<ZelkMeshStream> stream = createMeshStream(uint32_t(row.id), 2);
    ASSERT_NE(nullptr, stream);
    std::string vertices;
    // Steps of 7 repeat only after 256 bytes, and the largest case has 168, so no two bytes in a
    // record are equal and a shifted or swapped byte is noticed.
    for (int i = 0; i < 2 * row.stride; ++i) vertices += char(i * 7 + row.id);
    std::memcpy(stream->vertexData(), vertices.data(), vertices.size());

    MemoryStream out;
    // The return value counts all bytes written: 12 of header (a constant word, the layout id, the
    // vertex count) and then the vertices. Layout 0 gives 12 + 2 * 20 = 52.
    EXPECT_EQ(12 + 2 * row.stride, stream->write(out));
    const std::string expected = hex("12 a0 ef 89") + le32(uint32_t(row.id)) + hex("02 00 00 00") + vertices;
    EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));

    // Reading has to start at the record's first byte, and writing has moved the stream past it.
    out.seekTo(0);
    std::unique_ptr<ZelkMeshStream> back;
    // The reader is told no layout: it takes the id from the record, creates the matching stream
    // in `back` and returns the bytes consumed.
    EXPECT_EQ(12 + 2 * row.stride, readMeshStream(out, back));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(row.id, back->layoutId());
    // An ASSERT because the next line reads two vertices' worth of memory from the array.
    ASSERT_EQ(2, back->vertexCount());
    EXPECT_EQ(vertices, std::string(reinterpret_cast<char*>(back->vertexData()), vertices.size()));
  }
}

// Two records written by hand from the field table: a skinned vertex with a
// normal, and one vertex of the widest layout.
TEST(MeshStreamLayouts, RecordsMatchHandWrittenBytes) {
  ZelkMeshStream_ZelkMS_W_D_N skinned(1);
  skinned.setPosition(0, Vector3(1.0f, 2.0f, 3.0f));
  skinned.setNormal(0, Vector3(0.0f, 1.0f, 0.0f));
  skinned.setUv(0, VertexUv{0.5f, 0.25f});
  // The low byte is stored first, so this word appears in the record as 01 02 03 04.
  skinned.setBlendIndices(0, 0x04030201u);
  skinned.setBlendWeights(0, VertexWeights{{0.5f, 0.25f, 0.25f, 0.0f}});
  const std::string skinnedRecord = hex(
      "12 a0 ef 89  05 00 00 00  01 00 00 00"
      "00 00 80 3f  00 00 00 40  00 00 40 40"   // position
      "00 00 00 00  00 00 80 3f  00 00 00 00"   // normal
      "00 00 00 3f  00 00 80 3e"                // uv
      "01 02 03 04"                             // blend indices
      "00 00 00 3f  00 00 80 3e  00 00 80 3e  00 00 00 00");  // weights

  // Layout 47, 2f in the record, with all nine components: 12 bytes of header and 84 of vertex
  // make 96.
  ZelkMeshStream_ZelkMS2_W_LMC_BUMP widest(1);
  widest.setPosition(0, Vector3(1.0f, 0.0f, 0.0f));
  widest.setNormal(0, Vector3(0.0f, 0.0f, 1.0f));
  widest.setColor(0, 0xff804020u);
  widest.setUv(0, VertexUv{1.0f, 0.0f});
  widest.setLightmapUv(0, VertexUv{0.5f, 0.5f});
  widest.setUv2(0, VertexUv{2.0f, -2.0f});
  widest.setBinormal(0, Vector3(0.0f, 1.0f, 0.0f));
  widest.setBlendIndices(0, 0x0a000b0cu);
  widest.setBlendWeights(0, VertexWeights{{1.0f, 0.0f, 0.0f, 0.0f}});
  const std::string widestRecord = hex(
      "12 a0 ef 89  2f 00 00 00  01 00 00 00"
      "00 00 80 3f  00 00 00 00  00 00 00 00"   // position
      "00 00 00 00  00 00 00 00  00 00 80 3f"   // normal
      "20 40 80 ff"                             // colour
      "00 00 80 3f  00 00 00 00"                // uv
      "00 00 00 3f  00 00 00 3f"                // lightmap uv
      "00 00 00 40  00 00 00 c0"                // uv2
      "00 00 00 00  00 00 80 3f  00 00 00 00"   // binormal
      "0c 0b 00 0a"                             // blend indices
      "00 00 80 3f  00 00 00 00  00 00 00 00  00 00 00 00");  // weights

  // Holds the streams by base pointer, so both layouts go through the same calls. The pointers do
  // not own; the streams are locals that outlive the loop.
  struct Case {
    ZelkMeshStream* stream;
    std::string record;
  } cases[] = {{&skinned, skinnedRecord}, {&widest, widestRecord}};
  for (Case& c : cases) {
    MemoryStream out;
    EXPECT_EQ(int32_t(c.record.size()), c.stream->write(out));
    EXPECT_EQ(hexOf(c.record), hexOf(streamBytes(out)));

    // Filled from the handwritten bytes rather than from `out`, so the reader is tested
    // independently of the writer.
    MemoryStream in;
    fillStream(in, c.record);
    std::unique_ptr<ZelkMeshStream> back;
    ASSERT_EQ(int32_t(c.record.size()), readMeshStream(in, back));
    Vector3 position;
    back->getPosition(0, position);
    EXPECT_TRUE(c.stream->positionEquals(0, position));
    // Zero differs from the indices in both records, so a getter that wrote nothing would fail the
    // comparison.
    uint32_t indices = 0;
    back->getBlendIndices(0, indices);
    EXPECT_TRUE(c.stream->blendIndicesEquals(0, indices));
  }
}

// Both layouts have a stride of 28 and a uv pair at offset 20, so neither size nor offset tells
// them apart; only the layout's own answers say what the pair means.
TEST(MeshStreamLayouts, TheSecondCoordinatePairIsUv2OrLightmapByLayout) {
  ZelkMeshStream_ZelkMS2_D second(1);
  ZelkMeshStream_ZelkMS_LM lightmapped(1);
  EXPECT_EQ(28, second.stride());
  EXPECT_EQ(28, lightmapped.stride());
  EXPECT_TRUE(second.hasUv2());
  EXPECT_FALSE(second.hasLightmapUv());
  EXPECT_FALSE(lightmapped.hasUv2());
  EXPECT_TRUE(lightmapped.hasLightmapUv());
  EXPECT_EQ(second.vertexData() + 20, reinterpret_cast<uint8_t*>(second.uv2Ptr(0)));
  EXPECT_EQ(lightmapped.vertexData() + 20, reinterpret_cast<uint8_t*>(lightmapped.lightmapUvPtr(0)));
}

TEST(MeshStreamLayouts, TheScratchLayoutAnswersLikeLayoutTwoButForItsId) {
  ZelkMeshStream_ZelkMS_TEMP scratch(2);
  ZelkMeshStream_ZelkMS_DC coloured(2);
  EXPECT_EQ(48, scratch.layoutId());
  EXPECT_EQ(2, coloured.layoutId());
  EXPECT_EQ(coloured.stride(), scratch.stride());
  // Compares presence and placement only, and writes no component values.
  for (int c = 0; c < kVertexComponentCount; ++c) {
    SCOPED_TRACE(kComponents[c].name);
    EXPECT_EQ(kComponents[c].has(coloured), kComponents[c].has(scratch));
    // The two streams have separate arrays, so raw pointers cannot be compared. This turns each
    // into an offset from its own array, or -1 for null: the colour of vertex 1 is at 24 + 12 =
    // 36.
    const auto at = [](VertexStreamFormat& s, void* p) {
      return p ? static_cast<uint8_t*>(p) - s.vertexData() : -1;
    };
    EXPECT_EQ(at(coloured, kComponents[c].ptr(coloured, 1)), at(scratch, kComponents[c].ptr(scratch, 1)));
  }
}

// The vertex declaration table on the software device: the element lists
// read back from the declarations the device made, programmable and
// fixed-function, the fallback ids, a refused declaration, re-creation,
// the state cache's choice by the bound buffer's layout, and the render
// core's make and release.
#include "geometry/vertex_declaration_table.h"

#include <string>
#include <vector>

#include "geometry/dx_stream_buffer.h"
#include "geometry/vertex_layouts.h"
#include "tests/geometry/geometry_device_fixture.h"

namespace vertex_declaration_table_tests {

using namespace platform;
using namespace platform::test;

using Elements = std::vector<D3DVERTEXELEMENT9>;

// The arguments run in reading order, while the structure wants stream, offset, type, method,
// usage and usage index. Stream 0 and the default method are the same for each element in these
// lists.
D3DVERTEXELEMENT9 E(uint16_t offset, D3DDECLUSAGE usage, uint8_t index, D3DDECLTYPE type) {
  return {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

constexpr D3DDECLUSAGE POSITION = D3DDECLUSAGE_POSITION;
constexpr D3DDECLUSAGE NORMAL = D3DDECLUSAGE_NORMAL;
constexpr D3DDECLUSAGE COLOR = D3DDECLUSAGE_COLOR;
constexpr D3DDECLUSAGE TEXCOORD = D3DDECLUSAGE_TEXCOORD;
constexpr D3DDECLUSAGE BINORMAL = D3DDECLUSAGE_BINORMAL;
constexpr D3DDECLUSAGE BLENDINDICES = D3DDECLUSAGE_BLENDINDICES;
constexpr D3DDECLUSAGE BLENDWEIGHT = D3DDECLUSAGE_BLENDWEIGHT;
constexpr D3DDECLTYPE FLOAT2 = D3DDECLTYPE_FLOAT2;
constexpr D3DDECLTYPE FLOAT3 = D3DDECLTYPE_FLOAT3;
constexpr D3DDECLTYPE FLOAT4 = D3DDECLTYPE_FLOAT4;
constexpr D3DDECLTYPE D3DCOLOR = D3DDECLTYPE_D3DCOLOR;
constexpr D3DDECLTYPE UBYTE4 = D3DDECLTYPE_UBYTE4;

bool sameElements(const Elements& a, const Elements& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Stream != b[i].Stream || a[i].Offset != b[i].Offset || a[i].Type != b[i].Type ||
        a[i].Method != b[i].Method || a[i].Usage != b[i].Usage ||
        a[i].UsageIndex != b[i].UsageIndex) {
      return false;
    }
  }
  return true;
}

// For failure messages. E(12, NORMAL, 0, FLOAT3) prints as "12 u3.0 t2; ": offset, usage with its
// index, type.
std::string describe(const Elements& list) {
  std::string out;
  for (const D3DVERTEXELEMENT9& e : list) {
    out += std::to_string(e.Offset) + " u" + std::to_string(e.Usage) + "." +
           std::to_string(e.UsageIndex) + " t" + std::to_string(e.Type) + "; ";
  }
  return out;
}

// The elements a declaration made by the device holds, without the end.
Elements onDevice(IDirect3DVertexDeclaration9* declaration) {
  // A missing declaration gives an empty list, so the comparison fails with a message instead of
  // calling through null.
  if (!declaration) return {};
  uint32_t count = 0;
  // The first call, with a null array, only asks for the count, which includes the end element.
  // The second fills the array, and pop_back() then takes the end off.
  declaration->GetDeclaration(nullptr, &count);
  Elements list(count);
  declaration->GetDeclaration(list.data(), &count);
  if (!list.empty()) list.pop_back();
  return list;
}

// The table's own list of a layout, without the end.
Elements listed(const VertexDeclarationTable& table, int layout) {
  Elements list;
  // Stream 0xFF marks the end element. A null list, as for an id outside the table, gives an empty
  // result.
  for (const D3DVERTEXELEMENT9* e = table.elements(layout); e && e->Stream != 0xFF; ++e) {
    list.push_back(*e);
  }
  return list;
}

// The default of 4 bytes covers D3DCOLOR and UBYTE4, the other types used here. A wider type in a
// new layout needs its own case, or the offsets expected after it come out too small.
uint32_t typeBytes(uint8_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    default: return 4;
  }
}

// 12 + 12 + 8 = 32 bytes. Layouts 5 and 9 are also expected to come out as this list on a
// fixed-function device.
const Elements kLayout4 = {E(0, POSITION, 0, FLOAT3), E(12, NORMAL, 0, FLOAT3),
                           E(24, TEXCOORD, 0, FLOAT2)};

using DeclarationTableTest = GeometryDeviceTest;

TEST_F(DeclarationTableTest, ProgrammableDeclarationsHoldEachLayoutsOwnList) {
  struct Case {
    int layout;
    Elements elements;
  };
  const Case cases[] = {
      {0, {E(0, POSITION, 0, FLOAT3), E(12, TEXCOORD, 0, FLOAT2)}},
      {4, kLayout4},
      {9,
       {E(0, POSITION, 0, FLOAT3), E(12, NORMAL, 0, FLOAT3), E(24, TEXCOORD, 0, FLOAT2),
        E(32, BINORMAL, 0, FLOAT3), E(44, BLENDINDICES, 0, UBYTE4), E(48, BLENDWEIGHT, 0, FLOAT4)}},
      {15,
       {E(0, POSITION, 0, FLOAT3), E(12, COLOR, 0, D3DCOLOR), E(16, TEXCOORD, 0, FLOAT2),
        E(24, TEXCOORD, 1, FLOAT2), E(32, BLENDINDICES, 0, UBYTE4), E(36, BLENDWEIGHT, 0, FLOAT4)}},
      {36,
       {E(0, POSITION, 0, FLOAT3), E(12, TEXCOORD, 0, FLOAT2), E(20, TEXCOORD, 1, FLOAT2),
        E(28, TEXCOORD, 2, FLOAT2)}},
      {47,
       {E(0, POSITION, 0, FLOAT3), E(12, NORMAL, 0, FLOAT3), E(24, COLOR, 0, D3DCOLOR),
        E(28, TEXCOORD, 0, FLOAT2), E(36, TEXCOORD, 1, FLOAT2), E(44, TEXCOORD, 2, FLOAT2),
        E(52, BINORMAL, 0, FLOAT3), E(64, BLENDINDICES, 0, UBYTE4), E(68, BLENDWEIGHT, 0, FLOAT4)}},
      // The scratch layout has layout 2's 24-byte vertex, so it is drawn
      // with layout 2's list.
      {48, {E(0, POSITION, 0, FLOAT3), E(12, COLOR, 0, D3DCOLOR), E(16, TEXCOORD, 0, FLOAT2)}},
  };
  start();
  ASSERT_TRUE(table->create());
  EXPECT_EQ(49u, d3d9Calls("CreateVertexDeclaration").size());
  for (const Case& c : cases) {
    const Elements made = onDevice(table->declaration(c.layout));
    EXPECT_TRUE(sameElements(c.elements, made)) << c.layout << ": " << describe(made);
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(DeclarationTableTest, EveryListCoversItsLayoutsVertexExactly) {
  start();
  ASSERT_TRUE(table->create());
  for (int id = 0; id < 49; ++id) {
    const Elements list = onDevice(table->declaration(id));
    ASSERT_FALSE(list.empty()) << id;
    // Packed in offset order from the position at 0 to the vertex's end.
    uint32_t end = 0;
    for (const D3DVERTEXELEMENT9& e : list) {
      // Each element has to start where the one before ended. Layout 0 goes 0, then 12, and its
      // last FLOAT2 ends at 20, which must be the stride; a gap or an overlap breaks the chain.
      EXPECT_EQ(end, e.Offset) << id << ": " << describe(list);
      end = e.Offset + typeBytes(e.Type);
    }
    EXPECT_EQ(uint32_t(vertexLayoutStride(id)), end) << id << ": " << describe(list);
    EXPECT_EQ(D3DDECLUSAGE_POSITION, list.front().Usage) << id;
  }
}

TEST_F(DeclarationTableTest, SecondUvAndLightmapLayoutsShareTheirLists) {
  start();
  ASSERT_TRUE(table->create());
  const Elements shared = {E(0, POSITION, 0, FLOAT3), E(12, TEXCOORD, 0, FLOAT2),
                           E(20, TEXCOORD, 1, FLOAT2)};
  EXPECT_TRUE(sameElements(shared, onDevice(table->declaration(12))));
  EXPECT_TRUE(sameElements(shared, onDevice(table->declaration(24))));
  // Ids 12 to 23 pair with 24 to 35. The pairs are compared only with each other, so the literal
  // list above pins down 12 and 24 themselves.
  for (int id = 12; id < 24; ++id) {
    EXPECT_TRUE(sameElements(listed(*table, id), listed(*table, id + 12))) << id;
  }
}

TEST_F(DeclarationTableTest, FallbacksDropTheSkinAndTheBinormal) {
  struct Case {
    int layout;
    int fallback;
  };
  // Layout 9 without BINORMAL, BLENDINDICES and BLENDWEIGHT is exactly layout 4. Layouts 0, 4 and
  // 48 map to themselves, and the ids just outside 0 to 48 give kNoVertexLayout.
  const Case cases[] = {{0, 0},   {1, 0},   {3, 2},   {4, 4},   {5, 4},   {8, 4},
                        {9, 4},   {11, 6},  {13, 12}, {21, 16}, {23, 18}, {33, 28},
                        {45, 40}, {47, 42}, {48, 48}, {49, kNoVertexLayout},
                        {-1, kNoVertexLayout}};
  // The fallback ids need neither a device nor a call to create().
  VertexDeclarationTable standalone;
  for (const Case& c : cases) EXPECT_EQ(c.fallback, standalone.fallback(c.layout)) << c.layout;
  EXPECT_EQ(nullptr, standalone.elements(49));
  EXPECT_EQ(nullptr, standalone.declaration(50));
}

TEST_F(DeclarationTableTest, FixedFunctionDeclarationsAreTheFallbacksLists) {
  // The argument 0 gives a fixed-function device here, which the next line asserts so that the
  // test cannot pass on the wrong path.
  start(0);
  ASSERT_TRUE(video->device.isFixedFunction());
  ASSERT_TRUE(table->create());
  EXPECT_TRUE(sameElements(kLayout4, onDevice(table->declaration(9))));
  EXPECT_TRUE(sameElements(kLayout4, onDevice(table->declaration(5))));
  for (int id = 0; id < 49; ++id) {
    // declaration() is asked by the original id and the table's list by the fallback id; the two
    // have to agree for each of the 49.
    EXPECT_TRUE(sameElements(listed(*table, table->fallback(id)), onDevice(table->declaration(id))))
        << id;
  }
}

TEST_F(DeclarationTableTest, ARefusedDeclarationStopsTheTable) {
  start();
  d3d9Script().failures["CreateVertexDeclaration"] = {D3DERR_OUTOFVIDEOMEMORY, 7, 1};
  EXPECT_FALSE(table->create());
  // The script lets seven calls through and refuses the eighth, which is id 7. Ids 0 to 6 stay
  // made. Only one failure is scripted, so a table that carried on would have made id 8.
  for (int id = 0; id < 49; ++id) EXPECT_EQ(id < 7, table->declaration(id) != nullptr) << id;
  EXPECT_EQ((std::vector<std::string>{"Failed to create vertex declaration [7]"}), log.texts());
  EXPECT_EQ(LOG_ERROR, log.messages().front().level);
}

TEST_F(DeclarationTableTest, CreatingAgainReleasesTheFirstSet) {
  start();
  const int before = liveD3D9ResourceCount();
  ASSERT_TRUE(table->create());
  EXPECT_EQ(before + 49, liveD3D9ResourceCount());
  IDirect3DVertexDeclaration9* first = table->declaration(0);
  // The serial is taken now because the second create() releases this object. Serials are
  // compared, not pointers, since a new declaration may get the old address.
  const int firstSerial = serialOf(first);
  ASSERT_TRUE(table->create());
  EXPECT_EQ(before + 49, liveD3D9ResourceCount());
  EXPECT_NE(firstSerial, serialOf(table->declaration(0)));
  EXPECT_TRUE(table->releaseAll());
  EXPECT_EQ(before, liveD3D9ResourceCount());
  for (int id = 0; id < 49; ++id) EXPECT_EQ(nullptr, table->declaration(id)) << id;
}

TEST_F(DeclarationTableTest, WithoutADeviceNothingIsMadeOrSaid) {
  VertexDeclarationTable standalone;
  log.clear();
  EXPECT_FALSE(standalone.create());
  EXPECT_TRUE(log.messages().empty()) << log.texts().front();
  EXPECT_EQ(nullptr, standalone.declaration(0));
}

TEST_F(DeclarationTableTest, TheStateCachePicksTheDeclarationOfTheBoundLayout) {
  start();
  ASSERT_TRUE(table->create());
  DxStreamBuffer buffer;
  ASSERT_TRUE(buffer.allocateVertices(device(), 3, 64, 9, 0));
  ASSERT_TRUE(buffer.bindVertexStream());
  core.stateCache->flush();
  EXPECT_EQ(table->declaration(9), softDevice()->boundDeclaration());
  // No layout, no declaration.
  core.stateCache->setVertexStream(nullptr, kNoVertexLayout, 0);
  core.stateCache->flush();
  EXPECT_EQ(nullptr, softDevice()->boundDeclaration());
  // A refusal names the layout.
  d3d9Script().failures["SetVertexDeclaration"] = {D3DERR_INVALIDCALL, 0, 1};
  ASSERT_TRUE(buffer.bindVertexStream());
  core.stateCache->flush();
  // The bracketed text is the name of layout 9, the layout the buffer was allocated with.
  EXPECT_TRUE(log.has("Can't set vertex stream declaration [D+Bump+Weights]"));
  core.stateCache->setVertexStream(nullptr, kNoVertexLayout, 0);
  core.stateCache->flush();
  buffer.release();
}

TEST_F(DeclarationTableTest, TheRenderCoreMakesTheTableWithItsDeviceObjectsAndReleasesIt) {
  start();
  // The core works on the table that vertexDeclarationTable() returns, so the fixture's table has
  // to be that one for the checks below to see its work.
  ASSERT_EQ(table, vertexDeclarationTable());
  ASSERT_TRUE(core.loadDeviceObjects());
  EXPECT_EQ(49u, d3d9Calls("CreateVertexDeclaration").size());
  for (int id = 0; id < 49; ++id) EXPECT_NE(nullptr, table->declaration(id)) << id;
  core.releaseResources();
  for (int id = 0; id < 49; ++id) EXPECT_EQ(nullptr, table->declaration(id)) << id;
  ASSERT_TRUE(core.loadDeviceObjects());
  // The last id stands for the whole set: the table stops at the first refusal, so 48 exists only
  // if the ones before it do.
  EXPECT_NE(nullptr, table->declaration(48));
  EXPECT_TRUE(log.messages().empty()) << log.texts().front();
}

}  // namespace vertex_declaration_table_tests

// The constant bindings against a constant table that records what it is
// asked to upload: the dirty rule of every setter, the upload counts of
// arrays, the matrix modes and the storage bound of array bindings.
#include "render/vertex_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/shader_shared_values.h"
#include "tests/render/render_test_values.h"

using platform::D3DMATRIX;
using platform::D3DXHANDLE;
using platform::HRESULT;
using platform::IDirect3DDevice9;

namespace {

struct Upload {
  std::string method;
  uint32_t count;
  std::vector<float> floats;
};

// Records every setter call; nothing reaches a device.
class RecordingTable : public platform::ID3DXConstantTable {
 public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  const void* GetBufferPointer() override { return nullptr; }
  uint32_t GetBufferSize() override { return 0; }
  HRESULT GetDesc(platform::D3DXCONSTANTTABLE_DESC*) override { return platform::E_FAIL; }
  HRESULT GetConstantDesc(D3DXHANDLE, platform::D3DXCONSTANT_DESC*, uint32_t*) override {
    return platform::E_FAIL;
  }
  D3DXHANDLE GetConstant(D3DXHANDLE, uint32_t) override { return nullptr; }
  D3DXHANDLE GetConstantByName(D3DXHANDLE, const char*) override { return nullptr; }
  uint32_t GetSamplerIndex(D3DXHANDLE) override { return 0; }
  HRESULT SetFloat(IDirect3DDevice9*, D3DXHANDLE, float v) override {
    return add("SetFloat", 1, &v, 1);
  }
  HRESULT SetFloatArray(IDirect3DDevice9*, D3DXHANDLE, const float* v, uint32_t n) override {
    return add("SetFloatArray", n, v, n);
  }
  HRESULT SetVector(IDirect3DDevice9*, D3DXHANDLE, const platform::D3DXVECTOR4* v) override {
    return add("SetVector", 1, &v->x, 4);
  }
  HRESULT SetVectorArray(IDirect3DDevice9*, D3DXHANDLE, const platform::D3DXVECTOR4* v,
                         uint32_t n) override {
    return add("SetVectorArray", n, &v->x, n * 4);
  }
  HRESULT SetMatrix(IDirect3DDevice9*, D3DXHANDLE, const D3DMATRIX* m) override {
    return add("SetMatrix", 1, &m->m[0][0], 16);
  }
  HRESULT SetMatrixArray(IDirect3DDevice9*, D3DXHANDLE, const D3DMATRIX* m, uint32_t n) override {
    return add("SetMatrixArray", n, &m->m[0][0], n * 16);
  }
  HRESULT SetMatrixTranspose(IDirect3DDevice9*, D3DXHANDLE, const D3DMATRIX* m) override {
    return add("SetMatrixTranspose", 1, &m->m[0][0], 16);
  }
  HRESULT SetMatrixTransposeArray(IDirect3DDevice9*, D3DXHANDLE, const D3DMATRIX* m,
                                  uint32_t n) override {
    return add("SetMatrixTransposeArray", n, &m->m[0][0], n * 16);
  }

  std::vector<Upload> uploads;

 private:
  // Reading every float handed over lets AddressSanitizer see an upload
  // that reaches past the binding's storage.
  HRESULT add(const char* method, uint32_t count, const float* v, size_t floats) {
    uploads.push_back({method, count, std::vector<float>(v, v + floats)});
    return platform::D3D_OK;
  }
};

std::vector<float> floatsOf(const D3DMATRIX& m) { return {&m.m[0][0], &m.m[0][0] + 16}; }

class VertexDataTest : public ::testing::Test {
 protected:
  VertexDataSetup setup(uint32_t elements) {
    VertexDataSetup s;
    s.shared = &shared;
    s.table = &table;
    s.handle = "constant";
    s.elements = elements;
    s.registerIndex = 4;
    return s;
  }

  RecordingTable table;
  ShaderSharedValues shared;
};

}  // namespace

TEST(VertexDataMaths, MultipliesRowMajor) {
  D3DMATRIX a = matrixOf(1);  // rows 1..4, 5..8, ...
  D3DMATRIX b = matrixOf(0);
  D3DMATRIX out;
  multiplyMatrices(a, b, out);
  // Row 0 of a (1 2 3 4) times column 0 of b (0 4 8 12) and column 3 (3 7 11 15).
  EXPECT_EQ(80.0f, out.m[0][0]);
  EXPECT_EQ(110.0f, out.m[0][3]);
  // Row 3 of a (13 14 15 16) times column 1 of b (1 5 9 13).
  EXPECT_EQ(13.0f + 70.0f + 135.0f + 208.0f, out.m[3][1]);
  multiplyMatrices(a, b, a);  // the result may be an operand
  EXPECT_EQ(0, std::memcmp(&a, &out, sizeof a));

  const float p[4] = {1, 2, 3, 4};
  const float q[4] = {1, 2, 3, 5};
  EXPECT_TRUE(compareVector3Bytes(p, q));
  EXPECT_FALSE(compareVector4Bytes(p, q));
}

TEST_F(VertexDataTest, ArrayBindingsStayWithinTheirStorage) {
  // The shader declares more elements than any binding can hold.
  struct Case {
    const char* what;
    std::unique_ptr<VertexData> binding;
    int capacity;
    bool (*set)(VertexData&, int);
  };
  std::vector<Case> cases;
  cases.push_back({"floats", std::make_unique<VertexDataScalarArray>(setup(1000)), 32,
                   [](VertexData& b, int i) { return b.setFloatElement(i, 1.0f); }});
  cases.push_back({"vectors", std::make_unique<VertexDataVectorArray>(setup(1000)), 32,
                   [](VertexData& b, int i) { return b.setElement(i, Vector3(1, 2, 3)); }});
  cases.push_back({"matrices", std::make_unique<VertexDataMatrixArray>(setup(1000)), 300,
                   [](VertexData& b, int i) { return b.setMatrixElement(i, matrixOf(1)); }});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.uploads.clear();
    c.binding->commit(false);
    ASSERT_EQ(1u, table.uploads.size());
    EXPECT_EQ(uint32_t(c.capacity), table.uploads[0].count);

    EXPECT_FALSE(c.set(*c.binding, c.capacity));
    EXPECT_FALSE(c.set(*c.binding, -1));
    EXPECT_TRUE(c.set(*c.binding, c.capacity - 1));
    c.binding->commit(true);
    ASSERT_EQ(2u, table.uploads.size());
    EXPECT_EQ(uint32_t(c.capacity), table.uploads[1].count);
  }
}

TEST_F(VertexDataTest, VectorUploadsOnlyWhatChanged) {
  VertexDataVector v(setup(1));
  v.set(1, 2, 3, 4);
  v.commit(true);
  ASSERT_EQ(1u, table.uploads.size());
  EXPECT_EQ(std::vector<float>({1, 2, 3, 4}), table.uploads[0].floats);

  // The same four floats on a clean binding: nothing to upload.
  const float same[4] = {1, 2, 3, 4};
  v.set4(same);
  v.commit(true);
  EXPECT_EQ(1u, table.uploads.size());

  // Changed and changed back in one frame: the binding stays dirty.
  v.set(9, 9, 9, 9);
  v.set(1, 2, 3, 4);
  v.commit(true);
  ASSERT_EQ(2u, table.uploads.size());
  EXPECT_EQ(std::vector<float>({1, 2, 3, 4}), table.uploads[1].floats);

  // Three floats keep the fourth; a 3-vector sets w to 1.
  const float three[3] = {5, 6, 7};
  v.set3(three);
  v.commit(true);
  EXPECT_EQ(std::vector<float>({5, 6, 7, 4}), table.uploads.back().floats);
  v.set(Vector3(8, 9, 10));
  v.commit(true);
  EXPECT_EQ(std::vector<float>({8, 9, 10, 1}), table.uploads.back().floats);

  // Without the dirty limit the value goes up anyway.
  v.commit(false);
  EXPECT_EQ(5u, table.uploads.size());
}

TEST_F(VertexDataTest, ScalarTakesTheFirstFloat) {
  VertexDataScalar s(setup(1));
  s.set(Vector3(3, 4, 5));
  s.commit(true);
  s.set(3, 7, 7, 7);
  s.commit(true);
  ASSERT_EQ(1u, table.uploads.size());
  EXPECT_EQ("SetFloat", table.uploads[0].method);
  EXPECT_EQ(std::vector<float>({3}), table.uploads[0].floats);
  // Setters a scalar does not hold change nothing.
  EXPECT_FALSE(s.setElement(0, Vector3()));
  s.setMatrix(matrixOf(0), kMatrixPlain);
  s.commit(true);
  EXPECT_EQ(1u, table.uploads.size());
}

TEST_F(VertexDataTest, ArraysUploadThePrefixSetSinceTheLastCommit) {
  VertexDataVectorArray a(setup(8));
  a.commit(false);  // the full upload covers what the shader declares
  ASSERT_EQ(1u, table.uploads.size());
  EXPECT_EQ(8u, table.uploads[0].count);

  a.commit(false);  // nothing set since: even a full commit has nothing
  EXPECT_EQ(1u, table.uploads.size());

  a.setElement(2, Vector3(1, 2, 3));
  a.commit(true);
  ASSERT_EQ(2u, table.uploads.size());
  EXPECT_EQ(3u, table.uploads[1].count);
  EXPECT_EQ(std::vector<float>({1, 2, 3, 1}),
            std::vector<float>(table.uploads[1].floats.begin() + 8, table.uploads[1].floats.end()));

  // Setting a lower index than the highest set since the commit changes
  // nothing more than the value.
  a.setElement(4, Vector3(5, 5, 5));
  a.setElement(1, Vector3(6, 6, 6));
  a.commit(true);
  ASSERT_EQ(3u, table.uploads.size());
  EXPECT_EQ(5u, table.uploads.back().count);
}

TEST_F(VertexDataTest, ArrayElementBelowTheCountComparesWithTheStoredValue) {
  // A fresh binding counts what the shader declares; an element below that
  // count that already holds the value leaves the binding clean.
  VertexDataScalarArray a(setup(8));
  EXPECT_TRUE(a.setFloatElement(2, 0.0f));
  EXPECT_FALSE(a.dirty);
  EXPECT_TRUE(a.setFloatElement(3, 0.5f));
  EXPECT_TRUE(a.dirty);
  a.commit(true);
  ASSERT_EQ(1u, table.uploads.size());
  EXPECT_EQ(8u, table.uploads[0].count);
  EXPECT_EQ(0.5f, table.uploads[0].floats[3]);
}

TEST_F(VertexDataTest, BonesUploadOnceAndThenNothing) {
  VertexDataMatrixArray bones(setup(78));
  bones.commit(false);
  table.uploads.clear();
  for (int i = 0; i < 78; ++i) ASSERT_TRUE(bones.setMatrixElement(i, matrixOf(float(i))));
  bones.commit(true);
  ASSERT_EQ(1u, table.uploads.size());
  EXPECT_EQ(78u, table.uploads[0].count);
  EXPECT_EQ(floatsOf(matrixOf(77)),
            std::vector<float>(table.uploads[0].floats.end() - 16, table.uploads[0].floats.end()));
  bones.commit(true);
  EXPECT_EQ(1u, table.uploads.size());
}

TEST_F(VertexDataTest, MatrixModesAndSharedMatrices) {
  shared.view = matrixOf(1);
  shared.projection = matrixOf(-3);
  shared.viewInverse = matrixOf(100);
  shared.viewProjection = matrixOf(200);
  const D3DMATRIX world = matrixOf(0.5f);
  D3DMATRIX worldView, worldViewProjection;
  multiplyMatrices(world, shared.view, worldView);
  multiplyMatrices(worldView, shared.projection, worldViewProjection);

  struct Case {
    const char* what;
    int mode;   // setMatrix mode, or -1
    int fetch;  // fetchShared kind, or -1
    const char* method;
    D3DMATRIX expected;
  };
  const Case cases[] = {
      {"plain", kMatrixPlain, -1, "SetMatrix", world},
      {"transposed", kMatrixTransposed, -1, "SetMatrixTranspose", world},
      {"world view projection", kMatrixWorldViewProjection, -1, "SetMatrix", worldViewProjection},
      {"world view", kMatrixWorldView, -1, "SetMatrix", worldView},
      {"view", -1, kSharedView, "SetMatrix", shared.view},
      {"inverse view", -1, kSharedViewInverse, "SetMatrix", shared.viewInverse},
      {"view projection", -1, kSharedViewProjection, "SetMatrix", shared.viewProjection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VertexDataMatrix m(setup(1));
    m.setMatrix(matrixOf(-50), kMatrixTransposed);  // a fetch clears the transposed record
    if (c.mode >= 0) m.setMatrix(world, c.mode);
    if (c.fetch >= 0) m.fetchShared(c.fetch);
    table.uploads.clear();
    m.commit(true);
    ASSERT_EQ(1u, table.uploads.size());
    EXPECT_EQ(c.method, table.uploads[0].method);
    EXPECT_EQ(floatsOf(c.expected), table.uploads[0].floats);
  }

  // An unknown mode or kind leaves the value as it was.
  VertexDataMatrix m(setup(1));
  m.setMatrix(world, kMatrixPlain);
  m.commit(true);
  m.setMatrix(matrixOf(9), 3);
  m.fetchShared(7);
  table.uploads.clear();
  m.commit(false);
  ASSERT_EQ(1u, table.uploads.size());
  EXPECT_EQ(floatsOf(world), table.uploads[0].floats);
}

TEST_F(VertexDataTest, RegistersOfTheSameNameFillEightEntries) {
  VertexDataSampler s(setup(1));
  EXPECT_EQ(4, s.registers[0]);
  for (int i = 1; i < kVertexDataRegisters; ++i) {
    EXPECT_EQ(-1, s.registers[i]);
    EXPECT_TRUE(s.addRegister(10 + i));
  }
  EXPECT_FALSE(s.addRegister(99));
  EXPECT_EQ(17, s.registers[7]);
  s.commit(false);
  EXPECT_TRUE(table.uploads.empty());
}

// The software device's draws: the checks against the scene brackets and
// the bound declaration, streams and indices, the record of each draw with
// the state in force, and a lost device that takes draws silently.
#include <cstring>
#include <functional>
#include <vector>

#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

// A quad of four vertices (position and texture coordinates, 20 bytes) on
// stream 0 and six 16-bit indices, bound and in a scene.
class D3D9DrawTest : public D3D9Test {
 public:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(fullscreen(640, 480, 60));
    ASSERT_NE(nullptr, device);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &declaration));
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(80, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                 &vertices, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                D3DPOOL_MANAGED, &indices, nullptr));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, indices->Lock(0, 0, &data, 0));
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(D3D_OK, indices->Unlock());
    ASSERT_EQ(D3D_OK, device->SetVertexDeclaration(declaration));
    ASSERT_EQ(D3D_OK, device->SetStreamSource(0, vertices, 0, 20));
    ASSERT_EQ(D3D_OK, device->SetIndices(indices));
    ASSERT_EQ(D3D_OK, device->BeginScene());
    test::clearD3D9Calls();
  }
  void TearDown() override {
    if (declaration) declaration->Release();
    if (vertices) vertices->Release();
    if (indices) indices->Release();
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
};

}  // namespace

TEST_F(D3D9DrawTest, ADrawIsRecordedWithTheStateInForce) {
  ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1));
  ASSERT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0));
  ASSERT_EQ(D3D_OK, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));

  const std::vector<test::D3D9Draw> draws = test::d3d9Draws();
  ASSERT_EQ(2u, draws.size());
  EXPECT_EQ("DrawPrimitive", draws[0].method);
  EXPECT_EQ(D3DPT_TRIANGLESTRIP, draws[0].type);
  EXPECT_EQ(2u, draws[0].primitiveCount);
  EXPECT_EQ(1u, draws[0].state->renderState(D3DRS_ALPHABLENDENABLE));
  const auto* buffer = static_cast<SoftwareVertexBuffer9*>(vertices);
  EXPECT_EQ(buffer->serial(), draws[0].state->streams[0].buffer);
  EXPECT_EQ(20u, draws[0].state->streams[0].stride);
  EXPECT_EQ(static_cast<SoftwareVertexDeclaration9*>(declaration)->serial(),
            draws[0].state->vertexDeclaration);

  EXPECT_EQ("DrawIndexedPrimitive", draws[1].method);
  EXPECT_EQ(4u, draws[1].numVertices);
  EXPECT_EQ(0u, draws[1].state->renderState(D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(static_cast<SoftwareIndexBuffer9*>(indices)->serial(), draws[1].state->indices);
  EXPECT_EQ((std::vector<double>{double(D3DPT_TRIANGLELIST), 0, 0, 4, 0, 2}),
            test::d3d9Calls("DrawIndexedPrimitive")[0].args);
}

TEST_F(D3D9DrawTest, DrawsThatReadOutsideWhatIsBoundAreRefused) {
  struct Case {
    const char* what;
    std::function<HRESULT(D3D9DrawTest&)> draw;
  };
  auto plain = [](D3DPRIMITIVETYPE type, uint32_t start, uint32_t count) {
    return [=](D3D9DrawTest& t) { return t.device->DrawPrimitive(type, start, count); };
  };
  auto indexed = [](int32_t base, uint32_t min, uint32_t num, uint32_t start, uint32_t count) {
    return [=](D3D9DrawTest& t) {
      return t.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, min, num, start, count);
    };
  };
  const Case cases[] = {
      {"one vertex past the buffer", plain(D3DPT_TRIANGLESTRIP, 1, 2)},
      {"a list of two triangles", plain(D3DPT_TRIANGLELIST, 0, 2)},
      {"no primitives", plain(D3DPT_TRIANGLELIST, 0, 0)},
      {"unknown primitive", plain(D3DPRIMITIVETYPE(7), 0, 1)},
      {"indices past the buffer", indexed(0, 0, 4, 1, 2)},
      {"an index below the range", indexed(0, 1, 3, 0, 2)},
      {"an index above the range", indexed(0, 0, 3, 0, 2)},
      {"no vertices", indexed(0, 0, 0, 0, 1)},
      {"base past the stream", indexed(1, 0, 4, 0, 2)},
      {"base below the stream", indexed(-1, 0, 4, 0, 2)},
      {"outside the scene",
       [](D3D9DrawTest& t) {
         t.device->EndScene();
         const HRESULT r = t.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
         t.device->BeginScene();
         return r;
       }},
      {"no declaration",
       [](D3D9DrawTest& t) {
         t.device->SetVertexDeclaration(nullptr);
         return t.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
       }},
      {"no stream",
       [](D3D9DrawTest& t) {
         t.device->SetStreamSource(0, nullptr, 0, 0);
         return t.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
       }},
      {"stream offset past the data",
       [](D3D9DrawTest& t) {
         t.device->SetStreamSource(0, t.vertices, 64, 20);
         return t.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
       }},
      {"a declaration wider than the stride",
       [](D3D9DrawTest& t) {
         t.device->SetStreamSource(0, t.vertices, 0, 16);
         return t.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
       }},
      {"a declaration wider than the stride, not indexed",
       [](D3D9DrawTest& t) {
         t.device->SetStreamSource(0, t.vertices, 0, 12);
         return t.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
       }},
      {"locked vertex buffer",
       [](D3D9DrawTest& t) {
         void* data = nullptr;
         t.vertices->Lock(0, 0, &data, 0);
         const HRESULT r = t.device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
         t.vertices->Unlock();
         return r;
       }},
      {"no indices",
       [](D3D9DrawTest& t) {
         t.device->SetIndices(nullptr);
         return t.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
       }},
      {"locked index buffer",
       [](D3D9DrawTest& t) {
         void* data = nullptr;
         t.indices->Lock(0, 0, &data, 0);
         const HRESULT r = t.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
         t.indices->Unlock();
         return r;
       }},
  };
  for (const Case& c : cases) {
    test::clearD3D9Calls();
    EXPECT_EQ(D3DERR_INVALIDCALL, c.draw(*this)) << c.what;
    EXPECT_TRUE(test::d3d9Draws().empty()) << c.what;
    // Put the bindings back for the next case.
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertices, 0, 20);
    device->SetIndices(indices);
  }
  // The same bindings draw within their bounds.
  EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_LINELIST, 2, 1));
  EXPECT_EQ(D3D_OK, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1));
  device->SetStreamSource(0, vertices, 20, 20);
  EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
  EXPECT_EQ(4u, test::d3d9Draws().size());
}

TEST_F(D3D9DrawTest, ALostDeviceTakesDrawsAndDrawsNothing) {
  test::loseD3D9Devices(0);
  EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 99));
  EXPECT_EQ(D3D_OK, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));
  EXPECT_TRUE(test::d3d9Draws().empty());
  EXPECT_EQ(1u, test::d3d9Calls("DrawPrimitive").size());
}

TEST_F(D3D9DrawTest, AScriptedFailureRefusesTheDraw) {
  test::d3d9Script().failures["DrawPrimitive"] = {D3DERR_DRIVERINTERNALERROR, 1, 1};
  EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_POINTLIST, 0, 4));
  EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, device->DrawPrimitive(D3DPT_POINTLIST, 0, 4));
  EXPECT_EQ(1u, test::d3d9Draws().size());
}

// The software device's surface planes: a plane of one value until a part
// of it is written, the fills at memory speed, clears of parts of the back
// buffer, of the depth and stencil planes and of render targets of narrow
// formats, Present's copy of a part, and the switch of the call record.
#include <cstring>
#include <vector>

#include "platform/d3d9_software/software_plane.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

TEST(SoftwarePlaneTest, AWholeFillKeepsOneValueAndAPartLaysTheValuesOut) {
  // A plane 4 wide and 3 high.
  SoftwarePlane<uint32_t> plane;
  plane.assign(12, 7u);
  EXPECT_TRUE(plane.uniform());
  EXPECT_EQ(7u, plane[11]);

  // Filling a part with the value the plane already holds changes nothing.
  plane.fillRect(4, 1, 1, 3, 2, 7u);
  EXPECT_TRUE(plane.uniform());

  plane.fillRect(4, 1, 1, 3, 2, 9u);
  EXPECT_FALSE(plane.uniform());
  const uint32_t afterPart[12] = {7, 7, 7, 7, 7, 9, 9, 7, 7, 7, 7, 7};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(afterPart[i], plane[i]) << i;

  // Whole rows: one span.
  plane.fillRect(4, 0, 2, 4, 3, 5u);
  const uint32_t afterRows[12] = {7, 7, 7, 7, 7, 9, 9, 7, 5, 5, 5, 5};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(afterRows[i], plane[i]) << i;

  // The whole plane: one value again, whatever the memory held.
  plane.fillRect(4, 0, 0, 4, 3, 3u);
  EXPECT_TRUE(plane.uniform());
  EXPECT_EQ(3u, plane.front());
  EXPECT_EQ(3u, plane.back());
  // Memory laid out again holds the new value everywhere.
  plane.fill(0, 1, 8u);
  EXPECT_EQ(8u, plane[0]);
  for (size_t i = 1; i < 12; ++i) EXPECT_EQ(3u, plane[i]) << i;

  // An empty rectangle writes nothing.
  plane.fillRect(4, 2, 0, 2, 3, 1u);
  plane.fillRect(4, 0, 1, 4, 1, 1u);
  for (size_t i = 1; i < 12; ++i) EXPECT_EQ(3u, plane[i]) << i;
}

TEST(SoftwarePlaneTest, DataLaysOutTheValueAndDataToOverwriteOnlyTheMemory) {
  SoftwarePlane<float> plane;
  plane.assign(300, 1.0f);
  const float* values = plane.data();
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(1.0f, values[i]) << i;
  EXPECT_FALSE(plane.uniform());
  plane.fill(0.5f);
  float* mine = plane.dataToOverwrite();
  EXPECT_FALSE(plane.uniform());
  for (size_t i = 0; i < 300; ++i) mine[i] = float(i);
  EXPECT_EQ(299.0f, plane.back());
}

// Fills of every kind of value and of lengths around the kilobyte block,
// between guard values that must stay untouched.
template <typename T>
void checkFill(T value, T guard) {
  for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(255), size_t(256), size_t(257),
                       size_t(1023), size_t(1024), size_t(1025), size_t(5000)}) {
    std::vector<T> memory(count + 2, guard);
    fillValues(memory.data() + 1, count, value);
    EXPECT_EQ(guard, memory.front()) << count;
    EXPECT_EQ(guard, memory.back()) << count;
    for (size_t i = 1; i <= count; ++i) ASSERT_EQ(value, memory[i]) << count << " at " << i;
  }
}

TEST(SoftwarePlaneTest, FillsWriteEveryValueAndNothingBeyond) {
  checkFill<uint32_t>(0xFF102030u, 0xDEADBEEFu);  // bytes unlike: 32-bit units
  checkFill<uint32_t>(0x7F7F7F7Fu, 0u);           // bytes alike: memset
  checkFill<float>(1.0f, -2.0f);
  checkFill<float>(0.0f, 3.0f);
  checkFill<uint8_t>(uint8_t(0xA5), uint8_t(0x11));
  // Other widths: the first kilobyte repeated.
  checkFill<uint16_t>(uint16_t(0x1234), uint16_t(0xFFFF));
  checkFill<double>(0.25, -1.0);
}

class D3D9PlaneTest : public D3D9HoldingTest {
 protected:
  void clear(const D3DRECT& rect, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    ASSERT_EQ(D3D_OK, device->Clear(1, &rect, flags, colour, z, stencil));
  }

  // A small windowed device whose depth buffer has stencil bits.
  IDirect3DDevice9* smallDevice() {
    D3DPRESENT_PARAMETERS p = windowed(64, 32);
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return createDevice(p);
  }
};

TEST_F(D3D9PlaneTest, ANewDeviceHoldsItsSurfacesAsSingleValues) {
  device = createDevice(fullscreen(1920, 1080, 60));
  ASSERT_NE(nullptr, device);
  SoftwareDevice9* s = soft(device);
  EXPECT_TRUE(s->backBuffer().pixels.uniform());
  EXPECT_TRUE(s->frontImage().pixels.uniform());
  EXPECT_TRUE(s->depthBuffer().depth.uniform());
  EXPECT_TRUE(s->depthBuffer().stencil.uniform());
  EXPECT_EQ(0u, s->backBuffer().pixel(1919, 1079));
  EXPECT_EQ(1.0f, s->depthBuffer().depth[size_t(1920) * 1080 - 1]);
  EXPECT_EQ(0u, s->depthBuffer().stencil[0]);

  // A whole clear and its Present keep them so.
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr,
                                  D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                  0xFF203040u, 0.75f, 0x5A));
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(s->backBuffer().pixels.uniform());
  EXPECT_TRUE(s->frontImage().pixels.uniform());
  EXPECT_TRUE(s->depthBuffer().depth.uniform());
  EXPECT_TRUE(s->depthBuffer().stencil.uniform());
  EXPECT_EQ(0xFF203040u, s->frontImage().pixel(1000, 500));
  EXPECT_EQ(0.75f, s->depthBuffer().depth[12345]);
  EXPECT_EQ(0x5Au, s->depthBuffer().stencil[12345]);
}

TEST_F(D3D9PlaneTest, PartialClearsOfDepthAndStencilWriteOnlyTheirRectangle) {
  device = smallDevice();
  ASSERT_NE(nullptr, device);
  const SoftwareDepthBuffer& depth = soft(device)->depthBuffer();
  // Depth only, then stencil only over an overlapping rectangle; the second
  // rectangle runs past the surface and is cut to it.
  clear(D3DRECT{4, 2, 10, 6}, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
  clear(D3DRECT{8, 4, 100, 40}, D3DCLEAR_STENCIL, 0, 1.0f, 0x1FF);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const size_t at = size_t(y) * 64 + x;
      const bool inDepth = x >= 4 && x < 10 && y >= 2 && y < 6;
      const bool inStencil = x >= 8 && y >= 4;
      ASSERT_EQ(inDepth ? 0.25f : 1.0f, depth.depth[at]) << x << "," << y;
      // The stencil keeps the value's low eight bits.
      ASSERT_EQ(inStencil ? 0xFFu : 0u, depth.stencil[at]) << x << "," << y;
    }
  }
}

TEST_F(D3D9PlaneTest, PresentCopiesAPartOfTheBackBufferOverWhatWasPresented) {
  device = createDevice(windowed(40, 20));
  ASSERT_NE(nullptr, device);
  SoftwareDevice9* s = soft(device);
  struct Step {
    const char* what;
    D3DRECT paint;      // a part cleared after a whole clear to kBase
    RECT present;       // the part presented
  };
  constexpr uint32_t kFirst = 0xFF112233u, kBase = 0xFF0000FFu, kPart = 0xFFFF8000u;
  const Step steps[] = {
      {"whole rows", {0, 5, 40, 8}, {0, 4, 40, 10}},
      {"a box inside", {10, 3, 20, 9}, {12, 0, 30, 20}},
      {"a box across the edge", {35, 15, 60, 40}, {30, 10, 40, 20}},
  };
  for (const Step& step : steps) {
    // What was presented before: the first colour everywhere.
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kFirst, 1.0f, 0));
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kBase, 1.0f, 0));
    clear(step.paint, D3DCLEAR_TARGET, kPart, 1.0f, 0);
    ASSERT_EQ(D3D_OK, device->Present(&step.present, nullptr, nullptr, nullptr));
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const bool painted =
            x >= step.paint.x1 && x < step.paint.x2 && y >= step.paint.y1 && y < step.paint.y2;
        const bool presented = x >= step.present.left && x < step.present.right &&
                               y >= step.present.top && y < step.present.bottom;
        const uint32_t back = painted ? kPart : kBase;
        ASSERT_EQ(back, s->backBuffer().pixel(uint32_t(x), uint32_t(y)))
            << step.what << " " << x << "," << y;
        ASSERT_EQ(presented ? back : kFirst, s->frontImage().pixel(uint32_t(x), uint32_t(y)))
            << step.what << " " << x << "," << y;
      }
    }
  }
  // A back buffer of one value presented in part over a laid-out front.
  const RECT corner{0, 0, 5, 5};
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kFirst, 1.0f, 0));
  ASSERT_EQ(D3D_OK, device->Present(&corner, nullptr, nullptr, nullptr));
  EXPECT_EQ(kFirst, s->frontImage().pixel(4, 4));
  EXPECT_EQ(kFirst, s->frontImage().pixel(5, 5));  // kFirst from the last step's first Present
  EXPECT_EQ(kPart, s->frontImage().pixel(36, 16));
}

// Clears of render targets whose pixels are not 32-bit D3DCOLOR values: each
// pixel holds the colour in the format's own bits.
TEST_F(D3D9PlaneTest, ClearsOfNarrowTargetsWriteTheFormatsBits) {
  device = smallDevice();
  ASSERT_NE(nullptr, device);
  struct Case {
    D3DFORMAT format;
    uint32_t bytes;
    uint32_t stored;  // 0xFF102030 in the format, little-endian
  };
  // R5G6B5: red 0x10 -> (16 * 31 + 127) / 255 = 2, green 0x20 -> (32 * 63 +
  // 127) / 255 = 8, blue 0x30 -> (48 * 31 + 127) / 255 = 6: 2 << 11 | 8 << 5 | 6.
  // A1R5G5B5: alpha set, 2 << 10 | 4 << 5 | 6 (green (32 * 31 + 127) / 255 = 4).
  // R8G8B8: the three low bytes.
  const Case cases[] = {
      {D3DFMT_R5G6B5, 2, 0x1106u},
      {D3DFMT_A1R5G5B5, 2, 0x8886u},
      {D3DFMT_R8G8B8, 3, 0x102030u},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(13, 7, 1, D3DUSAGE_RENDERTARGET, c.format,
                                            D3DPOOL_DEFAULT, &texture, nullptr))
        << c.format;
    hold(texture);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
    hold(surface);
    ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, surface));
    // All zero first, then a box cut by the right edge.
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
    clear(D3DRECT{3, 2, 20, 5}, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);

    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(D3D_OK,
              device->CreateOffscreenPlainSurface(13, 7, c.format, D3DPOOL_SYSTEMMEM, &copy,
                                                  nullptr));
    hold(copy);
    ASSERT_EQ(D3D_OK, device->GetRenderTargetData(surface, copy));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, 0));
    for (uint32_t y = 0; y < 7; ++y) {
      for (uint32_t x = 0; x < 13; ++x) {
        const uint8_t* at =
            static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * c.bytes;
        uint32_t value = 0;
        std::memcpy(&value, at, c.bytes);
        const bool inside = x >= 3 && y >= 2 && y < 5;
        EXPECT_EQ(inside ? c.stored : 0u, value) << c.format << " at " << x << "," << y;
      }
    }
    copy->UnlockRect();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, back));
    back->Release();
  }
}

// Turns the record off for one test and back on after it.
class RecordingOff {
 public:
  RecordingOff() { test::setD3D9Recording(false); }
  ~RecordingOff() { test::setD3D9Recording(true); }
};

TEST_F(D3D9PlaneTest, WithRecordingOffNothingIsRecordedAndEverythingStillWorks) {
  ASSERT_TRUE(test::d3d9Recording());
  device = smallDevice();
  ASSERT_NE(nullptr, device);
  const size_t before = test::d3d9Calls().size();
  ASSERT_GT(before, 0u);
  {
    RecordingOff off;
    EXPECT_FALSE(test::d3d9Recording());
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(D3D_OK, device->SetVertexShaderConstantF(3, constants, 2));
    D3DMATRIX world{};
    world.m[0][0] = 2.0f;
    EXPECT_EQ(D3D_OK, device->SetTransform(D3DTS_WORLD, &world));
    EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0));
    EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    // The state and the pixels are kept all the same.
    float back[8] = {};
    EXPECT_EQ(D3D_OK, device->GetVertexShaderConstantF(3, back, 2));
    EXPECT_EQ(0, std::memcmp(constants, back, sizeof(back)));
    EXPECT_EQ(2.0f, soft(device)->state().transform(D3DTS_WORLD).m[0][0]);
    EXPECT_EQ(0xFF00FF00u, soft(device)->frontImage().pixel(3, 3));
    // What was recorded before stays; nothing was added.
    EXPECT_EQ(before, test::d3d9Calls().size());
    EXPECT_TRUE(test::d3d9Draws().empty());
  }
  EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0));
  const std::vector<test::D3D9Call> clears = test::d3d9Calls("Clear");
  ASSERT_EQ(1u, clears.size());
  EXPECT_EQ(double(0xFF0000FFu), clears[0].args[2]);
}

}  // namespace

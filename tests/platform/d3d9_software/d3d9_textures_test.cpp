// The software device's textures as the texture code meets them: level chains
// in the formats it uses, surfaces of single levels (and their still-drawing
// answer), cube textures, binding a cube, the size limits of the adapter
// description and creation refused by pool, format or size on request.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

class D3D9TextureTest : public D3D9Test {
 protected:
  void TearDown() override {
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  // The device, made from the description as the test left it.
  IDirect3DDevice9* open() {
    device = createDevice(fullscreen(640, 480, 60));
    return device;
  }

  IDirect3DTexture9* texture(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format,
                             D3DPOOL pool = D3DPOOL_MANAGED, HRESULT* result = nullptr) {
    IDirect3DTexture9* made = nullptr;
    HRESULT r = device->CreateTexture(width, height, levels, 0, format, pool, &made, nullptr);
    if (result) *result = r;
    return made;
  }

  IDirect3DCubeTexture9* cube(uint32_t edge, uint32_t levels, D3DFORMAT format,
                              D3DPOOL pool = D3DPOOL_MANAGED, HRESULT* result = nullptr,
                              uint32_t usage = 0) {
    IDirect3DCubeTexture9* made = nullptr;
    HRESULT r = device->CreateCubeTexture(edge, levels, usage, format, pool, &made, nullptr);
    if (result) *result = r;
    return made;
  }

  IDirect3DDevice9* device = nullptr;
};

TEST_F(D3D9TextureTest, LevelsHoldTheBytesOfTheirFormat) {
  ASSERT_NE(nullptr, open());
  struct Case {
    D3DFORMAT format;
    uint32_t unit;  // bytes per texel, or per 4 x 4 block
    bool blocks;
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 4, false}, {D3DFMT_X8R8G8B8, 4, false}, {D3DFMT_R8G8B8, 3, false},
      {D3DFMT_A1R5G5B5, 2, false}, {D3DFMT_A8, 1, false},       {D3DFMT_L8, 1, false},
      {D3DFMT_P8, 1, false},       {D3DFMT_DXT1, 8, true},      {D3DFMT_DXT2, 16, true},
      {D3DFMT_DXT3, 16, true},     {D3DFMT_DXT4, 16, true},     {D3DFMT_DXT5, 16, true},
  };
  // 10 x 6 halves to 5 x 3, 2 x 1 and 1 x 1.
  const uint32_t widths[] = {10, 5, 2, 1};
  const uint32_t heights[] = {6, 3, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* made = texture(10, 6, 0, c.format);
    ASSERT_NE(nullptr, made);
    ASSERT_EQ(4u, made->GetLevelCount());
    for (uint32_t level = 0; level < 4; ++level) {
      D3DSURFACE_DESC desc;
      ASSERT_EQ(D3D_OK, made->GetLevelDesc(level, &desc));
      EXPECT_EQ(c.format, desc.Format);
      EXPECT_EQ(widths[level], desc.Width);
      EXPECT_EQ(heights[level], desc.Height);
      EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
      D3DLOCKED_RECT locked;
      ASSERT_EQ(D3D_OK, made->LockRect(level, &locked, nullptr, 0));
      const uint32_t across = c.blocks ? (widths[level] + 3) / 4 : widths[level];
      const uint32_t rows = c.blocks ? (heights[level] + 3) / 4 : heights[level];
      EXPECT_EQ(int32_t(across * c.unit), locked.Pitch);
      // The whole level is writable: its last byte is the level's own.
      const TextureLevel& kept = static_cast<SoftwareTexture9*>(made)->levels[level];
      ASSERT_EQ(size_t(across) * c.unit * rows, kept.bytes.size());
      static_cast<uint8_t*>(locked.pBits)[kept.bytes.size() - 1] = 0xA5;
      EXPECT_EQ(0xA5, kept.bytes.back());
      ASSERT_EQ(D3D_OK, made->UnlockRect(level));
    }
    D3DSURFACE_DESC beyond;
    EXPECT_EQ(D3DERR_INVALIDCALL, made->GetLevelDesc(4, &beyond));
    made->Release();
  }
}

TEST_F(D3D9TextureTest, ALevelSurfaceLocksTheTexturesOwnBytes) {
  ASSERT_NE(nullptr, open());
  IDirect3DTexture9* made = texture(8, 4, 2, D3DFMT_A8R8G8B8);
  ASSERT_NE(nullptr, made);
  const int before = test::liveD3D9ResourceCount();
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, made->GetSurfaceLevel(1, &surface));
  ASSERT_NE(nullptr, surface);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3D_OK, surface->GetDesc(&desc));
  EXPECT_EQ(4u, desc.Width);
  EXPECT_EQ(2u, desc.Height);
  EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);

  D3DLOCKED_RECT locked;
  const RECT pixel{3, 1, 4, 2};
  ASSERT_EQ(D3D_OK, surface->LockRect(&locked, &pixel, D3DLOCK_NOSYSLOCK));
  EXPECT_EQ(16, locked.Pitch);
  const uint32_t value = 0x80FF2010u;
  std::memcpy(locked.pBits, &value, 4);
  // The level is locked, whichever way it is asked for.
  D3DLOCKED_RECT other;
  EXPECT_EQ(D3DERR_INVALIDCALL, made->LockRect(1, &other, nullptr, 0));
  ASSERT_EQ(D3D_OK, surface->UnlockRect());
  EXPECT_EQ(D3DERR_INVALIDCALL, surface->UnlockRect());

  ASSERT_EQ(D3D_OK, made->LockRect(1, &other, nullptr, D3DLOCK_READONLY));
  uint32_t read = 0;
  std::memcpy(&read, static_cast<uint8_t*>(other.pBits) + 16 + 12, 4);
  EXPECT_EQ(value, read);
  ASSERT_EQ(D3D_OK, made->UnlockRect(1));

  // The surface keeps its texture: both go with the surface's last release.
  made->Release();
  EXPECT_EQ(before + 1, test::liveD3D9ResourceCount());
  ASSERT_EQ(D3D_OK, surface->GetDesc(&desc));
  surface->Release();
  EXPECT_EQ(before - 1, test::liveD3D9ResourceCount());

  const auto calls = test::d3d9Calls("Surface::LockRect");
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ((std::vector<double>{3, 1, 4, 2, double(D3DLOCK_NOSYSLOCK)}), calls[0].args);
}

TEST_F(D3D9TextureTest, ASurfaceOfAStaticVideoMemoryTextureIsNotLockable) {
  ASSERT_NE(nullptr, open());
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &target, nullptr));
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, target->GetSurfaceLevel(0, &surface));
  D3DLOCKED_RECT locked;
  EXPECT_EQ(D3DERR_INVALIDCALL, surface->LockRect(&locked, nullptr, 0));
  EXPECT_EQ(nullptr, locked.pBits);
  IDirect3DSurface9* none = surface;
  EXPECT_EQ(D3DERR_INVALIDCALL, target->GetSurfaceLevel(1, &none));
  EXPECT_EQ(nullptr, none);
  surface->Release();
  target->Release();
}

TEST_F(D3D9TextureTest, GettingASurfaceAnswersStillDrawingWhenTold) {
  ASSERT_NE(nullptr, open());
  IDirect3DTexture9* made = texture(4, 4, 1, D3DFMT_A8R8G8B8);
  ASSERT_NE(nullptr, made);
  test::d3d9Script().failures["Texture::GetSurfaceLevel"] = {D3DERR_WASSTILLDRAWING, 0, 2};
  test::clearD3D9Calls();
  // The engine's loop: ask again while the device is still drawing.
  IDirect3DSurface9* surface = nullptr;
  HRESULT r;
  int asked = 0;
  do {
    r = made->GetSurfaceLevel(0, &surface);
    ++asked;
  } while (r == D3DERR_WASSTILLDRAWING && asked < 10);
  ASSERT_EQ(D3D_OK, r);
  ASSERT_NE(nullptr, surface);
  const auto calls = test::d3d9Calls("Texture::GetSurfaceLevel");
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(D3DERR_WASSTILLDRAWING, calls[0].result);
  EXPECT_EQ(D3DERR_WASSTILLDRAWING, calls[1].result);
  EXPECT_EQ(D3D_OK, calls[2].result);
  EXPECT_EQ(static_cast<SoftwareTexture9*>(made)->serial(), calls[2].object);
  surface->Release();
  made->Release();
}

TEST_F(D3D9TextureTest, CubeFacesKeepTheirOwnLevels) {
  ASSERT_NE(nullptr, open());
  IDirect3DCubeTexture9* made = cube(16, 0, D3DFMT_A8R8G8B8);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(D3DRTYPE_CUBETEXTURE, made->GetType());
  ASSERT_EQ(5u, made->GetLevelCount());
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3D_OK, made->GetLevelDesc(2, &desc));
  EXPECT_EQ(4u, desc.Width);
  EXPECT_EQ(4u, desc.Height);

  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, made->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &locked, nullptr, 0));
  EXPECT_EQ(32, locked.Pitch);
  std::memset(locked.pBits, 0x5A, 32 * 8);
  // Another face of the same level is free; the same face is not.
  D3DLOCKED_RECT other;
  ASSERT_EQ(D3D_OK, made->LockRect(D3DCUBEMAP_FACE_POSITIVE_Z, 1, &other, nullptr, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL,
            made->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &other, nullptr, 0));
  ASSERT_EQ(D3D_OK, made->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Z, 1));
  ASSERT_EQ(D3D_OK, made->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1));

  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, made->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &surface));
  ASSERT_EQ(D3D_OK, surface->LockRect(&other, nullptr, D3DLOCK_READONLY));
  EXPECT_EQ(0x5A, static_cast<uint8_t*>(other.pBits)[32 * 8 - 1]);
  ASSERT_EQ(D3D_OK, surface->UnlockRect());
  surface->Release();

  const auto* ours = static_cast<SoftwareCubeTexture9*>(made);
  for (uint32_t face = 0; face < 6; ++face) {
    const auto& bytes = ours->faces[face][1].bytes;
    const bool written = face == D3DCUBEMAP_FACE_NEGATIVE_Y;
    EXPECT_EQ(written, std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x5A; }))
        << face;
    EXPECT_EQ(!written, std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
        << face;
  }
  EXPECT_EQ(D3DERR_INVALIDCALL,
            made->LockRect(D3DCUBEMAP_FACES(6), 0, &locked, nullptr, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, made->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 5, &surface));
  EXPECT_EQ(nullptr, surface);
  made->Release();

  // Compressed faces are rows of blocks.
  IDirect3DCubeTexture9* packed = cube(8, 1, D3DFMT_DXT1);
  ASSERT_NE(nullptr, packed);
  ASSERT_EQ(D3D_OK, packed->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &locked, nullptr, 0));
  EXPECT_EQ(16, locked.Pitch);
  EXPECT_EQ(32u, static_cast<SoftwareCubeTexture9*>(packed)->faces[0][0].bytes.size());
  packed->Release();
}

TEST_F(D3D9TextureTest, CubeTexturesAreCheckedAsPlainOnesAre) {
  ASSERT_NE(nullptr, open());
  struct Case {
    const char* what;
    uint32_t edge, levels, usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  };
  const Case cases[] = {
      {"managed", 64, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
      {"render target", 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {"render target, managed", 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL},
      {"no edge", 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"beyond the caps", 8192, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"too many levels", 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"depth format", 4, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    HRESULT r;
    IDirect3DCubeTexture9* made = cube(c.edge, c.levels, c.format, c.pool, &r, c.usage);
    EXPECT_EQ(c.expected, r) << c.what;
    EXPECT_EQ(c.expected == D3D_OK, made != nullptr) << c.what;
    if (made) made->Release();
  }
  const auto calls = test::d3d9Calls("CreateCubeTexture");
  ASSERT_EQ(sizeof cases / sizeof *cases, calls.size());
  EXPECT_EQ(64, calls[0].args[0]);
  EXPECT_EQ(double(D3DFMT_X8R8G8B8), calls[0].args[3]);
}

TEST_F(D3D9TextureTest, ASamplerHoldsEitherACubeOrAPlainTexture) {
  ASSERT_NE(nullptr, open());
  IDirect3DCubeTexture9* sky = cube(8, 1, D3DFMT_A8R8G8B8);
  IDirect3DTexture9* flat = texture(8, 8, 1, D3DFMT_A8R8G8B8);
  ASSERT_NE(nullptr, sky);
  ASSERT_NE(nullptr, flat);
  const int skySerial = static_cast<SoftwareCubeTexture9*>(sky)->serial();
  const int flatSerial = static_cast<SoftwareTexture9*>(flat)->serial();
  test::clearD3D9Calls();

  ASSERT_EQ(D3D_OK, device->SetTexture(2, sky));
  EXPECT_EQ(static_cast<SoftwareCubeTexture9*>(sky), soft(device)->boundCubeTexture(2));
  EXPECT_EQ(nullptr, soft(device)->boundTexture(2));
  EXPECT_EQ(skySerial, soft(device)->state().textures[2]);
  // The device's reference keeps the cube while it is bound.
  const int live = test::liveD3D9ResourceCount();
  sky->Release();
  EXPECT_EQ(live, test::liveD3D9ResourceCount());

  ASSERT_EQ(D3D_OK, device->SetTexture(2, flat));
  EXPECT_EQ(nullptr, soft(device)->boundCubeTexture(2));
  EXPECT_EQ(static_cast<SoftwareTexture9*>(flat), soft(device)->boundTexture(2));
  EXPECT_EQ(live - 1, test::liveD3D9ResourceCount());
  ASSERT_EQ(D3D_OK, device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP));
  ASSERT_EQ(D3D_OK, device->SetTexture(2, nullptr));

  const auto binds = test::d3d9Calls("SetTexture");
  ASSERT_EQ(3u, binds.size());
  EXPECT_EQ((std::vector<double>{2, double(skySerial)}), binds[0].args);
  EXPECT_EQ((std::vector<double>{2, double(flatSerial)}), binds[1].args);
  EXPECT_EQ((std::vector<double>{2, 0}), binds[2].args);
  const auto samplers = test::d3d9Calls("SetSamplerState");
  ASSERT_EQ(1u, samplers.size());
  EXPECT_EQ((std::vector<double>{2, double(D3DSAMP_ADDRESSU), double(D3DTADDRESS_CLAMP)}),
            samplers[0].args);
  flat->Release();
}

TEST_F(D3D9TextureTest, TheAdapterDescriptionLimitsTextureSizes) {
  test::d3d9Script().adapters[0].maxTextureWidth = 2048;
  test::d3d9Script().adapters[0].maxTextureHeight = 1024;
  ASSERT_NE(nullptr, open());
  D3DCAPS9 caps;
  ASSERT_EQ(D3D_OK, device->GetDeviceCaps(&caps));
  EXPECT_EQ(2048u, caps.MaxTextureWidth);
  EXPECT_EQ(1024u, caps.MaxTextureHeight);
  struct Case {
    uint32_t width, height;
    HRESULT expected;
  };
  for (const Case& c : {Case{2048, 1024, D3D_OK}, Case{4096, 16, D3DERR_INVALIDCALL},
                        Case{16, 2048, D3DERR_INVALIDCALL}}) {
    HRESULT r;
    IDirect3DTexture9* made = texture(c.width, c.height, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, &r);
    EXPECT_EQ(c.expected, r) << c.width << "x" << c.height;
    if (made) made->Release();
  }
  HRESULT r;
  EXPECT_EQ(nullptr, cube(2048, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, &r));
  EXPECT_EQ(D3DERR_INVALIDCALL, r);
}

TEST_F(D3D9TextureTest, CreationIsRefusedByPoolFormatAndSizeOnRequest) {
  ASSERT_NE(nullptr, open());
  test::D3D9Failure failure;
  failure.result = D3DERR_OUTOFVIDEOMEMORY;
  failure.times = 1;
  failure.pools = test::poolBit(D3DPOOL_DEFAULT) | test::poolBit(D3DPOOL_MANAGED);
  failure.formats = {D3DFMT_A8R8G8B8};
  failure.minSide = 1024;
  test::d3d9Script().failures["CreateTexture"] = failure;
  struct Case {
    const char* what;
    uint32_t width, height;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  };
  // Calls outside the filter neither fail nor use up the one failure.
  const Case cases[] = {
      {"smaller", 512, 512, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
      {"other format", 1024, 1024, D3DFMT_DXT1, D3DPOOL_MANAGED, D3D_OK},
      {"other pool", 2048, 2048, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3D_OK},
      {"all three match", 16, 1024, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_OUTOFVIDEOMEMORY},
      {"failure used up", 1024, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
  };
  for (const Case& c : cases) {
    HRESULT r;
    IDirect3DTexture9* made = texture(c.width, c.height, 1, c.format, c.pool, &r);
    EXPECT_EQ(c.expected, r) << c.what;
    EXPECT_EQ(c.expected == D3D_OK, made != nullptr) << c.what;
    if (made) made->Release();
  }

  test::D3D9Failure cubes;
  cubes.result = D3DERR_OUTOFVIDEOMEMORY;
  cubes.formats = {D3DFMT_DXT5};
  test::d3d9Script().failures["CreateCubeTexture"] = cubes;
  HRESULT r;
  EXPECT_EQ(nullptr, cube(32, 1, D3DFMT_DXT5, D3DPOOL_MANAGED, &r));
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, r);
  IDirect3DCubeTexture9* other = cube(32, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, &r);
  EXPECT_EQ(D3D_OK, r);
  if (other) other->Release();
}

TEST_F(D3D9TextureTest, TheAdapterNamesItsTextureFormats) {
  test::d3d9Script().adapters[0].textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_DXT1};
  ASSERT_NE(nullptr, open());
  struct Case {
    D3DFORMAT format;
    D3DRESOURCETYPE type;
    HRESULT check;
    HRESULT create;
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3D_OK, D3D_OK},
      {D3DFMT_DXT1, D3DRTYPE_CUBETEXTURE, D3D_OK, D3D_OK},
      {D3DFMT_L8, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL},
      {D3DFMT_DXT5, D3DRTYPE_CUBETEXTURE, D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(c.check,
              d3d()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, c.type, c.format));
    HRESULT r;
    if (c.type == D3DRTYPE_TEXTURE) {
      IDirect3DTexture9* made = texture(8, 8, 1, c.format, D3DPOOL_MANAGED, &r);
      if (made) made->Release();
    } else {
      IDirect3DCubeTexture9* made = cube(8, 1, c.format, D3DPOOL_MANAGED, &r);
      if (made) made->Release();
    }
    EXPECT_EQ(c.create, r);
  }
  // Without a list every format the device can lay out is a texture format.
  test::d3d9Script().adapters[0].textureFormats.clear();
  EXPECT_EQ(D3D_OK, d3d()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                             D3DRTYPE_TEXTURE, D3DFMT_P8));
  EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                          D3DRTYPE_TEXTURE, D3DFMT_D16));
}

}  // namespace

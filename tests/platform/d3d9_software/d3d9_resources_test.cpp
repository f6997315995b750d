// The software device's resources: buffers and texture levels whose locks
// hand out their own memory, the platform's checks of creation and locks,
// vertex declarations, shaders kept with their byte code, and the
// references the device holds to what is bound.
#include <cstring>
#include <vector>

#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

class D3D9ResourceTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(fullscreen(640, 480, 60));
    ASSERT_NE(nullptr, device);
  }
  void TearDown() override {
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  IDirect3DDevice9* device = nullptr;
};

}  // namespace

TEST_F(D3D9ResourceTest, AVertexBufferLockHandsOutItsMemory) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                               D3DPOOL_DEFAULT, &vb, nullptr));
  void* whole = nullptr;
  ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &whole, D3DLOCK_DISCARD));
  for (int i = 0; i < 64; ++i) static_cast<uint8_t*>(whole)[i] = uint8_t(i * 3);
  ASSERT_EQ(D3D_OK, vb->Unlock());
  // A part is the same memory at its offset, holding what was written.
  void* part = nullptr;
  ASSERT_EQ(D3D_OK, vb->Lock(16, 8, &part, D3DLOCK_NOOVERWRITE));
  EXPECT_EQ(static_cast<uint8_t*>(whole) + 16, part);
  EXPECT_EQ(48, static_cast<uint8_t*>(part)[0]);
  ASSERT_EQ(D3D_OK, vb->Unlock());
  const auto* ours = static_cast<SoftwareVertexBuffer9*>(vb);
  EXPECT_EQ(189, ours->memory.bytes[63]);

  D3DVERTEXBUFFER_DESC desc;
  ASSERT_EQ(D3D_OK, vb->GetDesc(&desc));
  EXPECT_EQ(64u, desc.Size);
  EXPECT_EQ(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, desc.Usage);
  EXPECT_EQ(D3DPOOL_DEFAULT, desc.Pool);
  // The locks are in the record with their flags.
  const std::vector<test::D3D9Call> calls = test::d3d9ObjectCalls(ours->serial());
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ("VertexBuffer::Lock", calls[2].method);
  EXPECT_EQ((std::vector<double>{16, 8, double(D3DLOCK_NOOVERWRITE)}), calls[2].args);
  vb->Release();
}

TEST_F(D3D9ResourceTest, BufferLocksAreCheckedAsThePlatformChecksThem) {
  struct Case {
    const char* what;
    uint32_t usage;
    uint32_t offset, size, flags;
    HRESULT expected;
  };
  const uint32_t dynamic = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
  const Case cases[] = {
      {"static, whole", D3DUSAGE_WRITEONLY, 0, 0, 0, D3D_OK},
      {"static, last byte", D3DUSAGE_WRITEONLY, 31, 1, 0, D3D_OK},
      {"static, discard", D3DUSAGE_WRITEONLY, 0, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
      {"static, no overwrite", D3DUSAGE_WRITEONLY, 0, 0, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
      {"dynamic, read-only discard", dynamic, 0, 0, D3DLOCK_DISCARD | D3DLOCK_READONLY,
       D3DERR_INVALIDCALL},
      {"past the end", D3DUSAGE_WRITEONLY, 16, 17, 0, D3DERR_INVALIDCALL},
      {"offset at the end", D3DUSAGE_WRITEONLY, 32, 0, 0, D3DERR_INVALIDCALL},
      {"unknown flag", D3DUSAGE_WRITEONLY, 0, 0, 0x1, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    IDirect3DIndexBuffer9* ib = nullptr;
    const D3DPOOL pool = (c.usage & D3DUSAGE_DYNAMIC) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    ASSERT_EQ(D3D_OK, device->CreateIndexBuffer(32, c.usage, D3DFMT_INDEX16, pool, &ib, nullptr))
        << c.what;
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.expected, ib->Lock(c.offset, c.size, &data, c.flags)) << c.what;
    if (c.expected == D3D_OK) {
      EXPECT_NE(nullptr, data) << c.what;
      EXPECT_EQ(D3D_OK, ib->Unlock()) << c.what;
    } else {
      EXPECT_EQ(nullptr, data) << c.what;
    }
    // Every lock needs its own unlock, and no more.
    EXPECT_EQ(D3DERR_INVALIDCALL, ib->Unlock()) << c.what;
    ib->Release();
  }
}

TEST_F(D3D9ResourceTest, BuffersAreMadeOnlyWithValidArguments) {
  struct Case {
    const char* what;
    uint32_t length, usage;
    D3DFORMAT format;
    D3DPOOL pool;
    bool shared;
    HRESULT expected;
  };
  const Case cases[] = {
      {"16-bit indices", 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, false, D3D_OK},
      {"32-bit indices", 12, 0, D3DFMT_INDEX32, D3DPOOL_SYSTEMMEM, false, D3D_OK},
      {"empty", 0, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, false, D3DERR_INVALIDCALL},
      {"shared handle", 12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, true, D3DERR_INVALIDCALL},
      {"dynamic and managed", 12, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_MANAGED, false,
       D3DERR_INVALIDCALL},
      {"render-target usage", 12, D3DUSAGE_RENDERTARGET, D3DFMT_INDEX16, D3DPOOL_DEFAULT, false,
       D3DERR_INVALIDCALL},
      {"no index format", 12, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false, D3DERR_INVALIDCALL},
  };
  void* handle = nullptr;
  for (const Case& c : cases) {
    IDirect3DIndexBuffer9* ib = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    EXPECT_EQ(c.expected, device->CreateIndexBuffer(c.length, c.usage, c.format, c.pool, &ib,
                                                    c.shared ? &handle : nullptr))
        << c.what;
    if (c.expected != D3D_OK) {
      EXPECT_EQ(nullptr, ib) << c.what;
      continue;
    }
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(D3D_OK, ib->GetDesc(&desc));
    EXPECT_EQ(c.format, desc.Format);
    EXPECT_EQ(c.pool, desc.Pool);
    ib->Release();
  }
  // A device that refuses shows the scripted result.
  test::d3d9Script().failures["CreateVertexBuffer"] = {D3DERR_OUTOFVIDEOMEMORY, 0, 1};
  IDirect3DVertexBuffer9* vb = nullptr;
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY,
            device->CreateVertexBuffer(20, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr));
  EXPECT_EQ(nullptr, vb);
  EXPECT_EQ(D3D_OK, device->CreateVertexBuffer(20, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr));
  vb->Release();
}

TEST_F(D3D9ResourceTest, AFailureScriptedForSomePoolsRefusesOnlyThose) {
  // The default pool refused twice; calls for other pools pass and do not
  // use the failure up.
  test::d3d9Script().failures["CreateVertexBuffer"] = {D3DERR_OUTOFVIDEOMEMORY, 0, 2,
                                                      test::poolBit(D3DPOOL_DEFAULT)};
  test::d3d9Script().failures["CreateIndexBuffer"] = {
      D3DERR_OUTOFVIDEOMEMORY, 0, -1,
      test::poolBit(D3DPOOL_MANAGED) | test::poolBit(D3DPOOL_SYSTEMMEM)};
  struct Step {
    bool vertices;
    D3DPOOL pool;
    HRESULT expected;
  };
  const Step steps[] = {
      {true, D3DPOOL_MANAGED, D3D_OK},
      {true, D3DPOOL_DEFAULT, D3DERR_OUTOFVIDEOMEMORY},
      {true, D3DPOOL_SYSTEMMEM, D3D_OK},
      {true, D3DPOOL_DEFAULT, D3DERR_OUTOFVIDEOMEMORY},
      {true, D3DPOOL_DEFAULT, D3D_OK},
      {false, D3DPOOL_DEFAULT, D3D_OK},
      {false, D3DPOOL_MANAGED, D3DERR_OUTOFVIDEOMEMORY},
      {false, D3DPOOL_SYSTEMMEM, D3DERR_OUTOFVIDEOMEMORY},
  };
  int i = 0;
  for (const Step& step : steps) {
    HRESULT r;
    if (step.vertices) {
      IDirect3DVertexBuffer9* vb = nullptr;
      r = device->CreateVertexBuffer(20, 0, 0, step.pool, &vb, nullptr);
      if (vb) vb->Release();
    } else {
      IDirect3DIndexBuffer9* ib = nullptr;
      r = device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, step.pool, &ib, nullptr);
      if (ib) ib->Release();
    }
    EXPECT_EQ(step.expected, r) << "step " << i++;
  }
}

TEST_F(D3D9ResourceTest, TextureLevelsKeepTheirFormatsAsBytes) {
  struct Case {
    D3DFORMAT format;
    uint32_t width, height, levels;
    uint32_t expectedLevels;
    // Pitch and rows of the top level and of the last.
    uint32_t topPitch, topRows, lastPitch, lastRows;
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 256, 64, 0, 9, 1024, 64, 4, 1},
      {D3DFMT_R5G6B5, 16, 16, 3, 3, 32, 16, 8, 4},
      {D3DFMT_A8, 8, 2, 0, 4, 8, 2, 1, 1},
      {D3DFMT_A16B16G16R16F, 4, 4, 1, 1, 32, 4, 32, 4},
      // Compressed levels are rows of 4 x 4 blocks, at least one block.
      {D3DFMT_DXT1, 256, 64, 0, 9, 512, 16, 8, 1},
      {D3DFMT_DXT3, 64, 64, 0, 7, 256, 16, 16, 1},
      {D3DFMT_DXT5, 6, 10, 2, 2, 32, 3, 16, 2},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(c.width, c.height, c.levels, 0, c.format,
                                            D3DPOOL_MANAGED, &texture, nullptr))
        << c.format;
    ASSERT_EQ(c.expectedLevels, texture->GetLevelCount()) << c.format;
    const auto* ours = static_cast<SoftwareTexture9*>(texture);
    const TextureLevel& top = ours->levels.front();
    const TextureLevel& last = ours->levels.back();
    EXPECT_EQ(c.topPitch, top.pitch) << c.format;
    EXPECT_EQ(c.topRows, top.rows) << c.format;
    EXPECT_EQ(c.lastPitch, last.pitch) << c.format;
    EXPECT_EQ(c.lastRows, last.rows) << c.format;
    EXPECT_EQ(size_t(top.pitch) * top.rows, top.bytes.size()) << c.format;

    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, texture->GetLevelDesc(1 < c.expectedLevels ? 1 : 0, &desc));
    EXPECT_EQ(c.format, desc.Format);
    EXPECT_EQ(c.expectedLevels > 1 ? std::max(1u, c.width / 2) : c.width, desc.Width);
    texture->Release();
  }
}

TEST_F(D3D9ResourceTest, ALockedRectangleIsTheLevelsOwnMemory) {
  IDirect3DTexture9* plain = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain,
                                          nullptr));
  const RECT part{2, 1, 6, 3};
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, plain->LockRect(0, &locked, &part, 0));
  EXPECT_EQ(64, locked.Pitch);
  const uint32_t pixel = 0xFF336699u;
  std::memcpy(locked.pBits, &pixel, 4);
  // A level is locked once at a time.
  D3DLOCKED_RECT again;
  EXPECT_EQ(D3DERR_INVALIDCALL, plain->LockRect(0, &again, nullptr, 0));
  ASSERT_EQ(D3D_OK, plain->UnlockRect(0));
  EXPECT_EQ(D3DERR_INVALIDCALL, plain->UnlockRect(0));
  const auto& bytes = static_cast<SoftwareTexture9*>(plain)->levels[0].bytes;
  uint32_t stored;
  std::memcpy(&stored, bytes.data() + 64 + 8, 4);
  EXPECT_EQ(pixel, stored);
  plain->Release();

  // Compressed levels are locked in whole blocks.
  IDirect3DTexture9* blocks = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT5, D3DPOOL_SYSTEMMEM, &blocks,
                                          nullptr));
  const RECT aligned{4, 8, 12, 16};
  ASSERT_EQ(D3D_OK, blocks->LockRect(0, &locked, &aligned, 0));
  const auto& dxt = static_cast<SoftwareTexture9*>(blocks)->levels[0];
  EXPECT_EQ(64, locked.Pitch);
  EXPECT_EQ(dxt.bytes.data() + 2 * 64 + 16, locked.pBits);
  ASSERT_EQ(D3D_OK, blocks->UnlockRect(0));
  const RECT unaligned{2, 0, 8, 4};
  EXPECT_EQ(D3DERR_INVALIDCALL, blocks->LockRect(0, &locked, &unaligned, 0));
  EXPECT_EQ(nullptr, locked.pBits);
  blocks->Release();
}

TEST_F(D3D9ResourceTest, TexturesOutOfReachOrBadlyAskedForAreRefused) {
  struct Case {
    const char* what;
    uint32_t width, height, levels, usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT create;
    HRESULT lock;  // of level 0, when made
  };
  const Case cases[] = {
      {"managed", 32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3D_OK, D3D_OK},
      {"video memory, static", 32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK,
       D3DERR_INVALIDCALL},
      {"video memory, dynamic", 32, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT, D3D_OK,
       D3D_OK},
      {"render target", 32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK,
       D3DERR_INVALIDCALL},
      {"render target, managed", 32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
       D3DPOOL_MANAGED, D3DERR_INVALIDCALL, D3D_OK},
      {"dynamic, managed", 32, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL, D3D_OK},
      {"no width", 0, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, D3D_OK},
      {"wider than the caps", 8192, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL, D3D_OK},
      {"more levels than the chain", 8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL, D3D_OK},
      {"depth format", 8, 8, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, D3D_OK},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(c.create, device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format,
                                              c.pool, &texture, nullptr))
        << c.what;
    if (c.create != D3D_OK) {
      EXPECT_EQ(nullptr, texture) << c.what;
      continue;
    }
    D3DLOCKED_RECT locked;
    EXPECT_EQ(c.lock, texture->LockRect(0, &locked, nullptr, 0)) << c.what;
    if (c.lock == D3D_OK) texture->UnlockRect(0);
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(1, &locked, nullptr, 0)) << c.what;
    texture->Release();
  }
  // A texture that makes its own mip levels shows one.
  IDirect3DTexture9* autogen = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, &autogen, nullptr));
  EXPECT_EQ(1u, autogen->GetLevelCount());
  autogen->Release();
}

TEST_F(D3D9ResourceTest, VertexDeclarationsKeepTheirElements) {
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &declaration));
  uint32_t count = 0;
  ASSERT_EQ(D3D_OK, declaration->GetDeclaration(nullptr, &count));
  ASSERT_EQ(5u, count);
  D3DVERTEXELEMENT9 back[5];
  ASSERT_EQ(D3D_OK, declaration->GetDeclaration(back, &count));
  EXPECT_EQ(0, std::memcmp(elements, back, sizeof back));
  declaration->Release();

  struct Case {
    const char* what;
    D3DVERTEXELEMENT9 element;
  };
  const Case bad[] = {
      {"unused type", {0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}},
      {"unknown usage", {0, 0, D3DDECLTYPE_FLOAT3, 0, 14, 0}},
      {"unknown method", {0, 0, D3DDECLTYPE_FLOAT3, 7, D3DDECLUSAGE_POSITION, 0}},
      {"odd offset", {0, 2, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}},
      {"stream beyond the caps", {16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}},
      {"usage twice", {0, 20, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}},
  };
  for (const Case& c : bad) {
    const D3DVERTEXELEMENT9 list[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}, c.element, D3DDECL_END()};
    IDirect3DVertexDeclaration9* made = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVertexDeclaration(list, &made)) << c.what;
    EXPECT_EQ(nullptr, made) << c.what;
  }
  // A list without its end within the longest length is refused.
  std::vector<D3DVERTEXELEMENT9> endless;
  for (uint8_t i = 0; i < MAXD3DDECLLENGTH; ++i) {
    endless.push_back({0, uint16_t(i * 4), D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD,
                       uint8_t(i % 16)});
    endless.back().Usage = uint8_t(i / 16);
  }
  endless.push_back(D3DDECL_END());
  EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVertexDeclaration(endless.data(), &declaration));
}

TEST_F(D3D9ResourceTest, ShadersAreCheckedByTheirVersionTokenAndKept) {
  struct Case {
    bool vertex;
    uint32_t version;
    HRESULT expected;
  };
  // The default adapter runs shader model 2.0.
  const Case cases[] = {
      {true, D3DVS_VERSION(1, 1), D3D_OK},           {true, D3DVS_VERSION(2, 0), D3D_OK},
      {true, D3DVS_VERSION(2, 1), D3DERR_INVALIDCALL}, {true, D3DVS_VERSION(3, 0), D3DERR_INVALIDCALL},
      {true, D3DVS_VERSION(1, 2), D3DERR_INVALIDCALL}, {true, D3DPS_VERSION(2, 0), D3DERR_INVALIDCALL},
      {false, D3DPS_VERSION(1, 4), D3D_OK},          {false, D3DPS_VERSION(2, 0), D3D_OK},
      {false, D3DPS_VERSION(3, 0), D3DERR_INVALIDCALL}, {false, D3DVS_VERSION(1, 1), D3DERR_INVALIDCALL},
      {false, 0x12345678u, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    // A comment that holds an end token does not end the code (then a nop).
    const uint32_t code[] = {c.version, 0x0002FFFEu, 0x0000FFFFu, 0x42424242u,
                             0x00000000u, 0x0000FFFFu};
    uint32_t size = 0;
    if (c.vertex) {
      IDirect3DVertexShader9* shader = nullptr;
      ASSERT_EQ(c.expected, device->CreateVertexShader(code, &shader)) << std::hex << c.version;
      if (!shader) continue;
      ASSERT_EQ(D3D_OK, shader->GetFunction(nullptr, &size));
      shader->Release();
    } else {
      IDirect3DPixelShader9* shader = nullptr;
      ASSERT_EQ(c.expected, device->CreatePixelShader(code, &shader)) << std::hex << c.version;
      if (!shader) continue;
      ASSERT_EQ(D3D_OK, shader->GetFunction(nullptr, &size));
      std::vector<uint32_t> back(size / 4);
      ASSERT_EQ(D3D_OK, shader->GetFunction(back.data(), &size));
      EXPECT_EQ(std::vector<uint32_t>(code, code + 6), back);
      shader->Release();
    }
    EXPECT_EQ(sizeof(uint32_t) * 6, size);
  }
  // A code without an end token within the bound is refused.
  std::vector<uint32_t> endless((size_t(1) << 20) + 4, 0x01000002u);
  endless[0] = D3DVS_VERSION(2, 0);
  IDirect3DVertexShader9* shader = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVertexShader(endless.data(), &shader));
}

TEST_F(D3D9ResourceTest, SoftwareVertexProcessingRunsEveryVertexShaderModel) {
  IDirect3DDevice9* software = createDevice(windowed(64, 64), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  ASSERT_NE(nullptr, software);
  const uint32_t code[] = {D3DVS_VERSION(3, 0), 0x0000FFFFu};
  IDirect3DVertexShader9* shader = nullptr;
  EXPECT_EQ(D3D_OK, software->CreateVertexShader(code, &shader));
  ASSERT_NE(nullptr, shader);
  shader->Release();
  software->Release();
}

TEST_F(D3D9ResourceTest, TheDeviceHoldsWhatIsBoundUntilItGoes) {
  const int before = test::liveD3D9ResourceCount();
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(40, 0, 0, D3DPOOL_MANAGED, &vb, nullptr));
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                          nullptr));
  ASSERT_EQ(D3D_OK, device->SetStreamSource(0, vb, 0, 20));
  ASSERT_EQ(D3D_OK, device->SetTexture(3, texture));
  EXPECT_EQ(before + 2, test::liveD3D9ResourceCount());
  // The program's references go; the bindings keep the resources.
  EXPECT_EQ(1u, vb->Release());
  EXPECT_EQ(1u, texture->Release());
  EXPECT_EQ(before + 2, test::liveD3D9ResourceCount());
  EXPECT_EQ(vb, static_cast<IDirect3DVertexBuffer9*>(soft(device)->boundStream(0)));
  // Unbinding lets the buffer go; the device's end lets the texture go.
  ASSERT_EQ(D3D_OK, device->SetStreamSource(0, nullptr, 0, 0));
  EXPECT_EQ(before + 1, test::liveD3D9ResourceCount());
  device->Release();
  device = nullptr;
  EXPECT_EQ(before, test::liveD3D9ResourceCount());
}

TEST_F(D3D9ResourceTest, AResourceOfAnotherDeviceIsNotBound) {
  IDirect3DDevice9* other = createDevice(windowed(64, 64));
  ASSERT_NE(nullptr, other);
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, other->CreateVertexBuffer(40, 0, 0, D3DPOOL_MANAGED, &vb, nullptr));
  ASSERT_EQ(D3D_OK, other->CreateIndexBuffer(40, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr));
  ASSERT_EQ(D3D_OK, other->CreateTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetStreamSource(0, vb, 0, 20));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetIndices(ib));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetTexture(0, texture));
  EXPECT_EQ(D3D_OK, other->SetStreamSource(0, vb, 0, 20));
  vb->Release();
  ib->Release();
  texture->Release();
  other->Release();
}

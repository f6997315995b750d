// The OpenGL device's volume textures: their creation and locks, a pixel
// shader's texld through a dcl_volume sampler at known coordinates, and the
// one render target a pixel shader may write.
#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"

using namespace platform;

namespace {

class GlDeviceVolumeTest : public GlDeviceShaderTest {
 protected:
  // A 2 x 2 x 2 volume whose texel (x, y, z) is kTexels[z][y][x], written
  // through one lock of the whole level.
  IDirect3DVolumeTexture9* cube() {
    IDirect3DVolumeTexture9* v = nullptr;
    EXPECT_EQ(D3D_OK, device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, &v, nullptr));
    if (!v) return nullptr;
    owned.push_back(v);
    D3DLOCKED_BOX box;
    EXPECT_EQ(D3D_OK, v->LockBox(0, &box, nullptr, 0));
    EXPECT_EQ(8, box.RowPitch);
    EXPECT_EQ(16, box.SlicePitch);
    for (int z = 0; z < 2; ++z) {
      for (int y = 0; y < 2; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.pBits) +
                                                z * box.SlicePitch + y * box.RowPitch);
        row[0] = kTexels[z][y][0];
        row[1] = kTexels[z][y][1];
      }
    }
    EXPECT_EQ(D3D_OK, v->UnlockBox(0));
    return v;
  }

  static constexpr uint32_t kTexels[2][2][2] = {
      {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}},
      {{0xFF804020u, 0xFF208040u}, {0xFF402080u, 0xFF000000u}},
  };
};

constexpr uint32_t GlDeviceVolumeTest::kTexels[2][2][2];

TEST_F(GlDeviceVolumeTest, CapsOfferVolumeTexturesWithLevels) {
  D3DCAPS9 caps;
  ASSERT_EQ(D3D_OK, device->GetDeviceCaps(&caps));
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP);
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_MIPVOLUMEMAP);
  EXPECT_GE(caps.MaxVolumeExtent, 256u);
  EXPECT_EQ(1u, caps.NumSimultaneousRTs);
}

TEST_F(GlDeviceVolumeTest, ALevelChainHalvesEverySideDownToOne) {
  IDirect3DVolumeTexture9* v = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVolumeTexture(8, 4, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &v, nullptr));
  owned.push_back(v);
  EXPECT_EQ(D3DRTYPE_VOLUMETEXTURE, v->GetType());
  ASSERT_EQ(4u, v->GetLevelCount());
  const uint32_t sides[4][3] = {{8, 4, 2}, {4, 2, 1}, {2, 1, 1}, {1, 1, 1}};
  for (uint32_t l = 0; l < 4; ++l) {
    D3DVOLUME_DESC d;
    ASSERT_EQ(D3D_OK, v->GetLevelDesc(l, &d));
    EXPECT_EQ(D3DRTYPE_VOLUME, d.Type);
    EXPECT_EQ(D3DFMT_A8R8G8B8, d.Format);
    EXPECT_EQ(sides[l][0], d.Width) << l;
    EXPECT_EQ(sides[l][1], d.Height) << l;
    EXPECT_EQ(sides[l][2], d.Depth) << l;
  }
  D3DVOLUME_DESC d;
  EXPECT_EQ(D3DERR_INVALIDCALL, v->GetLevelDesc(4, &d));
}

TEST_F(GlDeviceVolumeTest, CreationAndLocksAreRefusedOutsideTheirRules) {
  struct Case {
    const char* what;
    uint32_t width, height, depth, levels, usage;
    D3DFORMAT format;
    D3DPOOL pool;
  };
  const Case cases[] = {
      {"no depth", 2, 2, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {"past the extent", 2, 2, 4096, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {"more levels than the chain", 4, 4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {"a compressed format", 4, 4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED},
      {"a depth format", 4, 4, 4, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT},
      {"a render target", 4, 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT},
      {"dynamic and managed", 4, 4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IDirect3DVolumeTexture9* v = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVolumeTexture(c.width, c.height, c.depth,
                                                              c.levels, c.usage, c.format,
                                                              c.pool, &v, nullptr));
    EXPECT_EQ(nullptr, v);
  }

  IDirect3DVolumeTexture9* video = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                &video, nullptr));
  owned.push_back(video);
  D3DLOCKED_BOX box;
  EXPECT_EQ(D3DERR_INVALIDCALL, video->LockBox(0, &box, nullptr, 0)) << "static video memory";

  IDirect3DVolumeTexture9* v = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &v, nullptr));
  owned.push_back(v);
  const D3DBOX outside{0, 0, 4, 4, 2, 5};
  const D3DBOX empty{1, 1, 1, 2, 0, 1};
  EXPECT_EQ(D3DERR_INVALIDCALL, v->LockBox(0, &box, &outside, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, v->LockBox(0, &box, &empty, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, v->LockBox(1, &box, nullptr, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, v->LockBox(0, &box, nullptr, D3DLOCK_DISCARD)) << "not dynamic";
  EXPECT_EQ(D3DERR_INVALIDCALL, v->UnlockBox(0)) << "not locked";
  // A box starts at its corner; locks do not nest.
  const D3DBOX inner{1, 2, 3, 4, 3, 4};
  ASSERT_EQ(D3D_OK, v->LockBox(0, &box, &inner, 0));
  D3DLOCKED_BOX whole;
  EXPECT_EQ(D3DERR_INVALIDCALL, v->LockBox(0, &whole, nullptr, 0));
  EXPECT_EQ(D3D_OK, v->UnlockBox(0));
  ASSERT_EQ(D3D_OK, v->LockBox(0, &whole, nullptr, D3DLOCK_READONLY));
  EXPECT_EQ(static_cast<uint8_t*>(whole.pBits) + 3 * 64 + 2 * 16 + 1 * 4,
            static_cast<uint8_t*>(box.pBits));
  EXPECT_EQ(D3D_OK, v->UnlockBox(0));
}

TEST_F(GlDeviceVolumeTest, TexldOfAVolumeSamplerReadsTheTexelOfItsSlice) {
  device->SetTexture(0, cube());
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
  device->SetVertexShader(passThrough());
  // The coordinates' s and t from the quad, r from c1.z.
  device->SetPixelShader(pixelShader(
      "ps_2_0\n"
      "dcl t0.xy\n"
      "dcl_volume s0\n"
      "mov r1, t0\n"
      "mov r1.z, c1.z\n"
      "texld r0, r1, s0\n"
      "mov oC0, r0\n"));
  // Over the whole target s runs 0..1 left to right and t top to bottom:
  // columns 0..7 read x 0, 8..15 x 1, and rows likewise y; r 0.25 is slice
  // 0 and 0.75 slice 1 of two.
  for (int slice = 0; slice < 2; ++slice) {
    SCOPED_TRACE(slice);
    const float r[4] = {0, 0, slice ? 0.75f : 0.25f, 0};
    device->SetPixelShaderConstantF(1, r, 1);
    begin(kClear);
    drawClipQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
    finish();
    for (uint32_t y = 0; y < kHeight; y += 3) {
      for (uint32_t x = 0; x < kWidth; x += 3) {
        EXPECT_EQ(kTexels[slice][y / 8][x / 8], pixel(x, y)) << x << ", " << y;
      }
    }
  }
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(GlDeviceVolumeTest, AVolumeSamplerWithAnotherKindOfTextureReadsNone) {
  IDirect3DTexture9* flat = texture(1, 1, {0xFFFFFFFFu});
  device->SetTexture(0, flat);
  device->SetVertexShader(passThrough());
  device->SetPixelShader(pixelShader("ps_2_0\ndcl t0.xyz\ndcl_volume s0\n"
                                     "texld r0, t0, s0\nmov oC0, r0\n"));
  begin(0xFF336699u);
  drawClipQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
  finish();
  // GL reads a texture unit without a complete texture as (0, 0, 0, 1).
  EXPECT_EQ(0xFF000000u, pixel(8, 8));
}

TEST_F(GlDeviceVolumeTest, APixelShaderWritingASecondTargetIsRefused) {
  for (const char* out : {"oC1", "oC3"}) {
    SCOPED_TRACE(out);
    const std::vector<uint32_t> body =
        assemble(std::string("ps_2_0\ndcl v0\nmov oC0, v0\nmov ") + out + ", v0\n");
    ASSERT_FALSE(body.empty());
    reports.clear();
    IDirect3DPixelShader9* s = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreatePixelShader(body.data(), &s));
    EXPECT_EQ(nullptr, s);
    ASSERT_EQ(1u, reports.size());
    EXPECT_NE(std::string::npos, reports[0].find(std::string("writes ") + out)) << reports[0];
  }
}

}  // namespace

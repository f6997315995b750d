// Render-to-texture passes on the OpenGL device as the engine's screenshot
// and still-frame passes make them: a D3DX render-to-surface object over an
// X8R8G8B8 target with its own depth buffer, opened inside the frame's
// scene, cleared, drawn into and read back through a system-memory copy.
#include <gtest/gtest.h>

#include "platform/d3dx9/d3dx9_render_target.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

TEST_F(D3D9GlTest, RenderToSurfaceInsideTheFrameSceneIsReadBack) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                  D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  owned.push_back(target);
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(device, 8, 4, D3DFMT_X8R8G8B8, true, D3DFMT_D24S8, &rts),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  owned.push_back(level);

  begin(0xFF000000u);  // the frame's own scene is open, as in the game
  D3DVIEWPORT9 vp{0, 0, 8, 4, 0.0f, 1.0f};
  ASSERT_EQ(rts->BeginScene(level, &vp), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                          0xFF203040u, 1.0f, 0),
            D3D_OK);
  drawRect(0, 0, 4, 4, 0.5f, 0xFFC08010u);  // the left half
  ASSERT_EQ(rts->EndScene(0), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  rts->Release();

  const std::vector<uint32_t> pixels = readBack(level, 8, 4, D3DFMT_X8R8G8B8);
  ASSERT_EQ(pixels.size(), 32u);
  // The colour bytes of X8R8G8B8; the fourth byte is not part of the value.
  auto at = [&](int x, int y) { return pixels[size_t(y) * 8 + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(0, 0), 0xC08010u);
  EXPECT_EQ(at(3, 3), 0xC08010u);
  EXPECT_EQ(at(4, 0), 0x203040u);
  EXPECT_EQ(at(7, 3), 0x203040u);
}

// An event query answers a BOOL: TRUE once the commands before its end
// marker have run; a size of 0 only polls, and a buffer too small for the
// BOOL or missing is refused.
TEST_F(D3D9GlTest, EventQueryAnswersTrueOnceReached) {
  IDirect3DQuery9* query = nullptr;
  ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
  owned.push_back(query);
  EXPECT_EQ(query->GetType(), D3DQUERYTYPE_EVENT);
  EXPECT_EQ(query->GetDataSize(), 4u);
  begin();
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);

  uint32_t small = 0xABu;
  EXPECT_EQ(query->GetData(&small, 2, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);
  EXPECT_EQ(small, 0xABu);
  EXPECT_EQ(query->GetData(nullptr, 4, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);

  uint32_t reached = 0xDEADBEEFu;
  HRESULT r = S_FALSE;
  for (int i = 0; i < 100000 && r == S_FALSE; ++i) {
    r = query->GetData(&reached, sizeof reached, D3DGETDATA_FLUSH);
    if (r == S_FALSE) {
      EXPECT_EQ(reached, 0xDEADBEEFu);  // nothing is written before the event
    }
  }
  ASSERT_EQ(r, S_OK);
  EXPECT_EQ(reached, 1u);
  // Once reached it stays reached, also for a poll without a buffer.
  reached = 0;
  EXPECT_EQ(query->GetData(&reached, sizeof reached, 0), S_OK);
  EXPECT_EQ(reached, 1u);
  EXPECT_EQ(query->GetData(nullptr, 0, 0), S_OK);
}

// The OpenGL device's Present: the front image of a back buffer without
// alpha is opaque at every pixel, whatever the number of pixels, and one
// with alpha keeps what was cleared into it.
#include "tests/platform/d3d9_gl_fixture.h"

using namespace platform;

TEST_F(D3D9GlTest, PresentMakesEveryPixelOfABackBufferWithoutAlphaOpaque) {
  struct Case {
    uint32_t width, height;
    D3DFORMAT format;
    uint32_t shown;
  } cases[] = {
      {7, 1, D3DFMT_X8R8G8B8, 0xFF336699u},   // fewer pixels than a block
      {5, 3, D3DFMT_X8R8G8B8, 0xFF336699u},   // a block and a part
      {16, 2, D3DFMT_X8R8G8B8, 0xFF336699u},  // whole blocks
      {5, 3, D3DFMT_A8R8G8B8, 0x40336699u},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS p = windowed(c.width, c.height);
    p.BackBufferFormat = c.format;
    IDirect3DDevice9* other = nullptr;
    ASSERT_EQ(gl->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &other),
              D3D_OK);
    EXPECT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40336699u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(other->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    auto* d = static_cast<gl::Device9*>(other);
    ASSERT_EQ(d->frontImage().size(), size_t(c.width) * c.height);
    for (size_t i = 0; i < d->frontImage().size(); ++i) {
      EXPECT_EQ(d->frontImage()[i], c.shown) << c.width << " x " << c.height << ", pixel " << i;
    }
    EXPECT_EQ(other->Release(), 0u);
  }
}

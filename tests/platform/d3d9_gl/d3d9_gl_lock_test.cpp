// The OpenGL device's locks of texture levels and plain surfaces: a lock
// that writes sends its level to GL at the unlock, a read-only lock sends
// nothing (its memory may not be written, so GL keeps what it holds).
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

namespace {

constexpr uint32_t kSent = 0xFF20C040u;
constexpr uint32_t kScribbled = 0xFFE01080u;

// Writes `colour` into every texel of a 2 x 2 locked level.
void fill(const D3DLOCKED_RECT& locked, uint32_t colour) {
  for (int y = 0; y < 2; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
    row[0] = row[1] = colour;
  }
}

}  // namespace

TEST_F(D3D9GlTest, ReadOnlyLocksSendNothingAndWritingLocksSendTheirLevel) {
  // The colour GL holds after each lock of the level: one that writes
  // sends the memory, a read-only one leaves the sent colour in place.
  struct Step {
    uint32_t flags;
    uint32_t written;
    uint32_t shown;
  } steps[] = {
      {0, kSent, kSent},
      {D3DLOCK_READONLY, kScribbled, kSent},
      {0, kScribbled, kScribbled},
  };
  IDirect3DTexture9* t = texture(2, 2, {0, 0, 0, 0});
  device->SetTexture(0, t);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  IDirect3DSurface9* plain = plainSurface(2, 2, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_NE(plain, nullptr);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  owned.push_back(back);
  for (const Step& s : steps) {
    D3DLOCKED_RECT locked;
    // The texture's level, drawn over the whole back buffer.
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, s.flags), D3D_OK);
    fill(locked, s.written);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    begin();
    drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
    finish();
    EXPECT_EQ(pixel(3, 12), s.shown) << "texture, lock flags " << s.flags;
    // The plain surface, stretched over the back buffer.
    ASSERT_EQ(plain->LockRect(&locked, nullptr, s.flags), D3D_OK);
    fill(locked, s.written);
    ASSERT_EQ(plain->UnlockRect(), D3D_OK);
    ASSERT_EQ(device->StretchRect(plain, nullptr, back, nullptr, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(pixel(12, 3), s.shown) << "plain surface, lock flags " << s.flags;
  }
  // A second unlock has nothing to send and is refused.
  EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(plain->UnlockRect(), D3DERR_INVALIDCALL);
}

// A managed level lets its memory copy go once GL holds it; a later lock
// gets the content back from GL, so a lock of a part keeps the rest, and a
// read-only lock reads what was sent. Plain and block formats alike.
TEST_F(D3D9GlTest, ManagedLevelsReadTheirContentBackFromGlAtTheNextLock) {
  struct Case {
    D3DFORMAT format;
    uint32_t blockBytes;  // bytes of one 4 x 4 block, 0 for 32-bit texels
  } cases[] = {{D3DFMT_A8R8G8B8, 0}, {D3DFMT_DXT1, 8}};
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    owned.push_back(t);
    // A pattern with a distinct byte everywhere, sent whole.
    const size_t bytes = c.blockBytes ? size_t(2) * 2 * c.blockBytes : size_t(8) * 8 * 4;
    const uint32_t rows = c.blockBytes ? 2 : 8;
    std::vector<uint8_t> sent(bytes);
    for (size_t i = 0; i < bytes; ++i) sent[i] = uint8_t(i * 7 + 3);
    // DXT1 blocks whose first colour is above the second (four-colour mode)
    // read back exactly as sent.
    if (c.blockBytes) {
      for (size_t b = 0; b < bytes; b += 8) {
        sent[b] = 0xFF, sent[b + 1] = 0xFF, sent[b + 2] = 0x00, sent[b + 3] = 0x00;
      }
    }
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const size_t rowBytes = bytes / rows;
    for (uint32_t y = 0; y < rows; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &sent[y * rowBytes],
                  rowBytes);
    }
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // Read-only: the content GL holds.
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (uint32_t y = 0; y < rows; ++y) {
      EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                            &sent[y * rowBytes], rowBytes),
                0)
          << "format " << c.format << " row " << y;
    }
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // A lock of the first row (of blocks) only: the other rows stay.
    const RECT top = {0, 0, 8, c.blockBytes ? 4 : 1};
    ASSERT_EQ(t->LockRect(0, &locked, &top, 0), D3D_OK);
    std::memset(locked.pBits, 0x11, rowBytes);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 0x11) << "format " << c.format;
    for (uint32_t y = 1; y < rows; ++y) {
      EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                            &sent[y * rowBytes], rowBytes),
                0)
          << "format " << c.format << " row " << y << " after the partial lock";
    }
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  }
}

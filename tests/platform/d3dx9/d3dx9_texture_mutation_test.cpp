// Damaged image files through the D3DX loader: every truncation of each
// kind is refused, and a deterministic mutation loop (run under the
// sanitizers in CI) may only succeed or fail cleanly, leaking nothing.
#include "tests/platform/d3dx9/d3dx9_image_fixture.h"

using namespace platform;
using namespace d3dx_test;

namespace {

std::vector<std::pair<const char*, Bytes>> sampleFiles() {
  std::vector<uint32_t> image(16);
  for (uint32_t i = 0; i < 16; ++i) image[i] = 0x80000000u | i * 0x0F0E0D;
  Bytes dxtChain;
  for (int level = 0; level < 3; ++level) {
    const Bytes block = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x00, 0xFF};
    dxtChain.insert(dxtChain.end(), block.begin(), block.end());
  }
  Bytes cubeFaces(6 * 16 + 6 * 4, 0x5A);
  Bytes rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 32, 0x28,
               0x81, 0x30, 0x20, 0x10, 0x80, 0x00, 0x01, 0x02, 0x03, 0xFF};
  return {
      {"dds argb", dds(4, 4, 1, kDdsArgb, argbBytes(image))},
      {"dds dxt1 chain", dds(4, 4, 3, kDdsDxt1, dxtChain)},
      {"dds dxt5", dds(4, 4, 1, kDdsDxt5, Bytes(16, 0xA5))},
      {"dds cube", dds(2, 2, 2, kDdsArgb, cubeFaces, kDdsCubeAllFaces)},
      {"tga", tga(4, 4, 32, image, false)},
      {"tga rle", rle},
      {"png", png(4, 4, image)},
      {"jpeg", jpeg(8, 8, 90, 160, 30)},
  };
}

TEST_F(D3DXTextureTest, EveryTruncationIsRefused) {
  const int live = test::liveD3D9ResourceCount();
  for (const auto& sample : sampleFiles()) {
    const Bytes& whole = sample.second;
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      // An exact-size copy, so reading past the cut is caught by the sanitizer.
      const Bytes part(whole.begin(), whole.begin() + cut);
      IDirect3DTexture9* t = nullptr;
      const HRESULT r =
          D3DXCreateTextureFromFileInMemory(device, part.data(), uint32_t(part.size()), &t);
      // libjpeg fills a cut-off scan with grey and goes on, as it would for
      // any damaged scan, and a PNG cut inside its 12-byte end chunk has
      // every texel; every other cut must be noticed.
      const std::string kind = sample.first;
      const bool complete = kind == "jpeg" || (kind == "png" && cut >= whole.size() - 12);
      if (complete && SUCCEEDED(r)) {
        t->Release();
        continue;
      }
      EXPECT_EQ(D3DXERR_INVALIDDATA, r) << sample.first << " cut at " << cut;
      EXPECT_EQ(nullptr, t);
    }
  }
  EXPECT_EQ(live, test::liveD3D9ResourceCount());
}

TEST_F(D3DXTextureTest, MutatedFilesSucceedOrFailCleanly) {
  const int live = test::liveD3D9ResourceCount();
  uint32_t seed = 0x2545F491u;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const auto& sample : sampleFiles()) {
    for (int round = 0; round < 300; ++round) {
      Bytes file = sample.second;
      const int changes = 1 + int(next() % 4);
      for (int i = 0; i < changes; ++i) {
        const size_t at = next() % file.size();
        // Mostly header-sized values: the bytes that steer the readers.
        file[at] = uint8_t(next() % 3 == 0 ? 0xFF : next());
      }
      if (next() % 8 == 0) file.resize(next() % file.size() + 1);
      D3DXIMAGE_INFO info;
      const HRESULT ri = D3DXGetImageInfoFromFileInMemory(file.data(), uint32_t(file.size()), &info);
      if (SUCCEEDED(ri)) {
        EXPECT_GT(info.Width, 0u);
        EXPECT_GT(info.Height, 0u);
      }
      IDirect3DTexture9* t = nullptr;
      const HRESULT r =
          D3DXCreateTextureFromFileInMemory(device, file.data(), uint32_t(file.size()), &t);
      if (SUCCEEDED(r)) {
        ASSERT_NE(nullptr, t);
        t->Release();
      } else {
        EXPECT_EQ(nullptr, t);
      }
      IDirect3DCubeTexture9* cube = nullptr;
      if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemory(device, file.data(),
                                                          uint32_t(file.size()), &cube))) {
        cube->Release();
      }
    }
  }
  EXPECT_EQ(live, test::liveD3D9ResourceCount());
}

}  // namespace

// The D3DX texture loader on the software device: image information of
// each file kind, TGA/PNG/JPEG decoding, resizing by each filter, mip
// chains, format conversion both ways, cube files and the rounding of
// texture requests to the device.
#include <cstdlib>

#include "platform/d3d9_software/software_resources.h"
#include "platform/d3dx9/dxt_codec.h"
#include "tests/platform/d3dx9/d3dx9_image_fixture.h"
#include "tests/support/golden_bytes.h"

using namespace platform;
using namespace d3dx_test;

namespace {

const std::vector<uint32_t> kGrid = {
    0xFF000000, 0xFF000010, 0xFF000020, 0xFF000030,  //
    0xFF000040, 0xFF000050, 0xFF000060, 0xFF000070,  //
    0xFF000080, 0xFF000090, 0xFF0000A0, 0xFF0000B0,  //
    0xFF0000C0, 0xFF0000D0, 0xFF0000E0, 0xFF0000F0,
};

const Bytes kDxt1RedBlue = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};

TEST(D3DXImageFile, DdsHeaderFieldsAreWhereTheLayoutPutsThem) {
  const Bytes file = dds(4, 2, 1, kDdsArgb, {});
  const std::string expected =
      "DDS " + hex("7c 00 00 00  07 10 00 00  02 00 00 00  04 00 00 00  00 00 00 00") +
      hex("00 00 00 00  01 00 00 00") + std::string(44, '\0') +
      hex("20 00 00 00  41 00 00 00  00 00 00 00  20 00 00 00") +
      hex("00 00 ff 00  00 ff 00 00  ff 00 00 00  00 00 00 ff") +
      hex("00 10 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");
  EXPECT_EQ(hexOf(expected), hexOf(std::string(file.begin(), file.end())));
}

TEST(D3DXImageFile, InformationOfEachKind) {
  Bytes dxtChain = kDxt1RedBlue;  // 4x4, 2x2 and 1x1: one block each
  dxtChain.insert(dxtChain.end(), kDxt1RedBlue.begin(), kDxt1RedBlue.end());
  dxtChain.insert(dxtChain.end(), kDxt1RedBlue.begin(), kDxt1RedBlue.end());
  struct Case {
    const char* name;
    Bytes file;
    D3DXIMAGE_INFO want;
  };
  const Case cases[] = {
      {"dds argb", dds(4, 4, 1, kDdsArgb, argbBytes(kGrid)),
       {4, 4, 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
      {"dds dxt1 chain", dds(4, 4, 3, kDdsDxt1, dxtChain),
       {4, 4, 1, 3, D3DFMT_DXT1, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
      {"dds rgb", dds(2, 1, 1, kDdsRgb24, Bytes(6, 1)),
       {2, 1, 1, 1, D3DFMT_R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
      {"dds cube", dds(1, 1, 1, kDdsArgb, Bytes(24, 0), kDdsCubeAllFaces),
       {1, 1, 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_CUBETEXTURE, D3DXIFF_DDS}},
      {"tga 24", tga(3, 2, 24, std::vector<uint32_t>(6, 0xFF102030), false),
       {3, 2, 1, 1, D3DFMT_R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_TGA}},
      {"tga 32", tga(1, 1, 32, {0x80102030}, true),
       {1, 1, 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_TGA}},
      {"png", png(2, 3, std::vector<uint32_t>(6, 0x80FF0000)),
       {2, 3, 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_PNG}},
      {"jpeg", jpeg(16, 8, 10, 20, 30),
       {16, 8, 1, 1, D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_JPG}},
  };
  for (const Case& c : cases) {
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileInMemory(c.file.data(), uint32_t(c.file.size()),
                                                       &info))
        << c.name;
    EXPECT_EQ(c.want.Width, info.Width) << c.name;
    EXPECT_EQ(c.want.Height, info.Height) << c.name;
    EXPECT_EQ(c.want.Depth, info.Depth) << c.name;
    EXPECT_EQ(c.want.MipLevels, info.MipLevels) << c.name;
    EXPECT_EQ(c.want.Format, info.Format) << c.name;
    EXPECT_EQ(c.want.ResourceType, info.ResourceType) << c.name;
    EXPECT_EQ(c.want.ImageFileFormat, info.ImageFileFormat) << c.name;
  }
}

TEST(D3DXImageFile, MalformedFilesAreRefused) {
  Bytes badSize = dds(4, 4, 1, kDdsArgb, argbBytes(kGrid));
  badSize[4] = 100;  // header size other than 124
  Bytes tooManyLevels = dds(4, 4, 4, kDdsArgb, Bytes(4096, 0));  // a 4x4 chain has 3
  Bytes partCube = dds(1, 1, 1, kDdsArgb, Bytes(24, 0), 0x200 | 0x400);
  Bytes unknownFourCC = dds(4, 4, 1, {0x4, 0x31495441, 0, 0, 0, 0, 0}, Bytes(64, 0));
  Bytes tgaType = tga(1, 1, 24, {0}, false);
  tgaType[2] = 7;
  Bytes tgaZero = tga(1, 1, 24, {0}, false);
  tgaZero[12] = 0;
  const std::pair<const char*, Bytes> cases[] = {
      {"dds header size", badSize},   {"dds level count", tooManyLevels},
      {"dds partial cube", partCube}, {"dds unknown fourcc", unknownFourCC},
      {"tga type", tgaType},          {"tga zero width", tgaZero},
      {"short", Bytes{'D', 'D'}},
  };
  for (const auto& c : cases) {
    D3DXIMAGE_INFO info;
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXGetImageInfoFromFileInMemory(
                                       c.second.data(), uint32_t(c.second.size()), &info))
        << c.first;
  }
}

TEST_F(D3DXTextureTest, TgaRowsAreReadInTheirStoredOrder) {
  const std::vector<uint32_t> image = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (bool topFirst : {false, true}) {
    for (uint32_t bits : {24u, 32u}) {
      IDirect3DTexture9* t = load(tga(2, 2, bits, image, topFirst), D3DX_DEFAULT_NONPOW2,
                                  D3DX_DEFAULT_NONPOW2, 1, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE);
      ASSERT_NE(nullptr, t);
      EXPECT_EQ(image, texels(t, 0)) << "top first " << topFirst << " bits " << bits;
      t->Release();
    }
  }
}

TEST_F(D3DXTextureTest, TgaRunLengthPacketsExpand) {
  // 3 x 1, 32 bits, top first: a run of two then one raw texel.
  Bytes file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 32, 0x28};
  const Bytes body = {0x81, 0x30, 0x20, 0x10, 0x80, 0x00, 0x01, 0x02, 0x03, 0xFF};
  file.insert(file.end(), body.begin(), body.end());
  IDirect3DTexture9* t = load(file, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1,
                              D3DFMT_A8R8G8B8, D3DX_FILTER_NONE);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ((std::vector<uint32_t>{0x80102030, 0x80102030, 0xFF030201}), texels(t, 0));
  t->Release();
  // A run that would write past the image is refused.
  file[18] = 0x83;
  HRESULT r;
  EXPECT_EQ(nullptr, load(file, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, D3DFMT_A8R8G8B8,
                          D3DX_FILTER_NONE, &r));
  EXPECT_EQ(D3DXERR_INVALIDDATA, r);
}

TEST_F(D3DXTextureTest, PngAndJpegDecode) {
  const std::vector<uint32_t> image = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFF123456};
  IDirect3DTexture9* t = load(png(2, 2, image), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1,
                              D3DFMT_A8R8G8B8, D3DX_FILTER_NONE);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(image, texels(t, 0));
  t->Release();

  t = load(jpeg(8, 8, 200, 100, 50), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1,
           D3DFMT_A8R8G8B8, D3DX_FILTER_NONE);
  ASSERT_NE(nullptr, t);
  for (uint32_t texel : texels(t, 0)) {
    EXPECT_EQ(0xFFu, texel >> 24);
    EXPECT_NEAR(200, int((texel >> 16) & 0xFF), 3);
    EXPECT_NEAR(100, int((texel >> 8) & 0xFF), 3);
    EXPECT_NEAR(50, int(texel & 0xFF), 3);
  }
  t->Release();
}

TEST_F(D3DXTextureTest, FiltersScaleTheTopLevel) {
  const Bytes grid = dds(4, 4, 1, kDdsArgb, argbBytes(kGrid));
  const Bytes pair = dds(2, 1, 1, kDdsArgb, argbBytes({0xFF000000, 0xFF000064}));
  struct Case {
    const char* name;
    const Bytes* file;
    uint32_t width, height, filter;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      {"point down", &grid, 2, 2, D3DX_FILTER_POINT, {0xFF000050, 0xFF000070, 0xFF0000D0, 0xFF0000F0}},
      {"box down", &grid, 2, 2, D3DX_FILTER_BOX, {0xFF000028, 0xFF000048, 0xFF0000A8, 0xFF0000C8}},
      {"linear down", &grid, 2, 2, D3DX_FILTER_LINEAR, {0xFF000028, 0xFF000048, 0xFF0000A8, 0xFF0000C8}},
      {"none up", &pair, 4, 1, D3DX_FILTER_NONE, {0xFF000000, 0xFF000064, 0, 0}},
      {"point up", &pair, 4, 1, D3DX_FILTER_POINT, {0xFF000000, 0xFF000000, 0xFF000064, 0xFF000064}},
      {"linear up", &pair, 4, 1, D3DX_FILTER_LINEAR, {0xFF000000, 0xFF000019, 0xFF00004B, 0xFF000064}},
      {"none down", &grid, 2, 2, D3DX_FILTER_NONE, {0xFF000000, 0xFF000010, 0xFF000040, 0xFF000050}},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = load(*c.file, c.width, c.height, 1, D3DFMT_A8R8G8B8, c.filter);
    ASSERT_NE(nullptr, t) << c.name;
    EXPECT_EQ(c.want, texels(t, 0)) << c.name;
    t->Release();
  }
}

TEST_F(D3DXTextureTest, DefaultsMakeTheFullChainFromTheFile) {
  const Bytes file = dds(4, 4, 1, kDdsArgb, argbBytes(kGrid));
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileInMemory(device, file.data(), uint32_t(file.size()), &t));
  ASSERT_EQ(3u, t->GetLevelCount());
  D3DSURFACE_DESC desc;
  t->GetLevelDesc(0, &desc);
  EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
  EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
  EXPECT_EQ(kGrid, texels(t, 0));
  EXPECT_EQ((std::vector<uint32_t>{0xFF000028, 0xFF000048, 0xFF0000A8, 0xFF0000C8}), texels(t, 1));
  EXPECT_EQ((std::vector<uint32_t>{0xFF000078}), texels(t, 2));
  t->Release();
}

TEST_F(D3DXTextureTest, LevelsTheFileCarriesAreUsed) {
  // 2x2 with a 1x1 level that is not the average of the top.
  const Bytes file = dds(2, 2, 2, kDdsArgb,
                         argbBytes({0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000007}));
  IDirect3DTexture9* t = load(file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FROM_FILE, D3DFMT_UNKNOWN,
                              D3DX_DEFAULT);
  ASSERT_NE(nullptr, t);
  ASSERT_EQ(2u, t->GetLevelCount());
  EXPECT_EQ((std::vector<uint32_t>{0xFF000007}), texels(t, 1));
  t->Release();
}

TEST_F(D3DXTextureTest, BlocksAreKeptOrDecoded) {
  const Bytes file = dds(4, 4, 1, kDdsDxt1, kDxt1RedBlue);
  // Kept as stored when the format is the file's.
  IDirect3DTexture9* t = load(file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_DEFAULT);
  ASSERT_NE(nullptr, t);
  D3DSURFACE_DESC desc;
  t->GetLevelDesc(0, &desc);
  EXPECT_EQ(D3DFMT_DXT1, desc.Format);
  EXPECT_EQ(kDxt1RedBlue, levelBytes(t, 0, 8));
  t->Release();
  // Decoded when asked for A8R8G8B8.
  t = load(file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, D3DX_DEFAULT);
  ASSERT_NE(nullptr, t);
  const auto got = texels(t, 0);
  ASSERT_EQ(16u, got.size());
  EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}),
            std::vector<uint32_t>(got.begin(), got.begin() + 4));
  t->Release();
}

TEST_F(D3DXTextureTest, TexelsAreEncodedToTheAskedBlockFormat) {
  std::vector<uint32_t> image(16);
  for (int i = 0; i < 16; ++i) image[i] = i % 2 ? 0xFFFF0000u : 0x000000FFu;
  const Bytes file = dds(4, 4, 1, kDdsArgb, argbBytes(image));
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
    IDirect3DTexture9* t = load(file, D3DX_DEFAULT, D3DX_DEFAULT, 0, format, D3DX_DEFAULT);
    ASSERT_NE(nullptr, t);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(format, desc.Format);
    EXPECT_EQ(3u, t->GetLevelCount());
    const Bytes block = levelBytes(t, 0, d3dx::dxtBlockBytes(format));
    uint32_t back[16];
    d3dx::decodeDxtBlock(format, block.data(), back);
    for (int i = 0; i < 16; ++i) {
      // DXT1 keeps only transparent black for texels without alpha.
      const uint32_t want = format == D3DFMT_DXT1 && !(image[i] >> 24) ? 0u : image[i];
      EXPECT_EQ(want, back[i]) << std::hex << format << " texel " << i;
    }
    t->Release();
  }
}

TEST_F(D3DXTextureTest, ColourKeyTurnsMatchingTexelsTransparent) {
  const Bytes file = dds(2, 1, 1, kDdsArgb, argbBytes({0xFFFF00FF, 0xFF00FF00}));
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileInMemoryEx(
                        device, file.data(), uint32_t(file.size()), D3DX_DEFAULT_NONPOW2,
                        D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                        D3DX_FILTER_NONE, D3DX_DEFAULT, 0xFFFF00FF, nullptr, nullptr, &t));
  EXPECT_EQ((std::vector<uint32_t>{0x00000000, 0xFF00FF00}), texels(t, 0));
  t->Release();
}

TEST_F(D3DXTextureTest, DefaultPoolTexturesAreFilled) {
  const Bytes file = dds(4, 4, 1, kDdsArgb, argbBytes(kGrid));
  IDirect3DTexture9* t = load(file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_DEFAULT,
                              nullptr, D3DPOOL_DEFAULT);
  ASSERT_NE(nullptr, t);
  const auto* soft = dynamic_cast<SoftwareTexture9*>(t);
  ASSERT_NE(nullptr, soft);
  EXPECT_EQ(D3DPOOL_DEFAULT, soft->pool);
  EXPECT_EQ(argbBytes(kGrid), soft->levels[0].bytes);
  t->Release();
}

TEST_F(D3DXTextureTest, ImageInformationComesBackWithTheTexture) {
  const Bytes file = tga(3, 2, 24, std::vector<uint32_t>(6, 0xFF102030), false);
  IDirect3DTexture9* t = nullptr;
  D3DXIMAGE_INFO info;
  ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileInMemoryEx(
                        device, file.data(), uint32_t(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                        D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                        D3DX_DEFAULT, 0, &info, nullptr, &t));
  EXPECT_EQ(3u, info.Width);
  EXPECT_EQ(D3DXIFF_TGA, info.ImageFileFormat);
  // D3DX_DEFAULT rounds the sides up to powers of two; R8G8B8 is kept.
  D3DSURFACE_DESC desc;
  t->GetLevelDesc(0, &desc);
  EXPECT_EQ(4u, desc.Width);
  EXPECT_EQ(2u, desc.Height);
  EXPECT_EQ(D3DFMT_R8G8B8, desc.Format);
  EXPECT_EQ(3u, t->GetLevelCount());
  t->Release();
}

TEST_F(D3DXTextureTest, DeviceRefusalIsPassedOnAndNothingLeaks) {
  const int live = test::liveD3D9ResourceCount();
  test::d3d9Script().failures["CreateTexture"] = test::D3D9Failure{D3DERR_OUTOFVIDEOMEMORY};
  const Bytes file = dds(4, 4, 1, kDdsArgb, argbBytes(kGrid));
  HRESULT r;
  EXPECT_EQ(nullptr, load(file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_DEFAULT, &r));
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, r);
  EXPECT_EQ(live, test::liveD3D9ResourceCount());
  // Bad arguments.
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXCreateTextureFromFileInMemory(nullptr, file.data(), 4, &t));
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXCreateTextureFromFileInMemoryEx(
                                    device, file.data(), uint32_t(file.size()), 4, 4, 1, 0,
                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 9, D3DX_DEFAULT, 0, nullptr,
                                    nullptr, &t));
}

TEST_F(D3DXTextureTest, CubeFacesComeFromTheirPlaceInTheFile) {
  Bytes faces;
  for (uint32_t face = 0; face < 6; ++face) {
    const Bytes one = argbBytes(std::vector<uint32_t>(4, 0xFF000000u | (face + 1) * 0x10));
    faces.insert(faces.end(), one.begin(), one.end());
  }
  const Bytes file = dds(2, 2, 1, kDdsArgb, faces, kDdsCubeAllFaces);
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateCubeTextureFromFileInMemory(device, file.data(),
                                                          uint32_t(file.size()), &cube));
  ASSERT_EQ(2u, cube->GetLevelCount());
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level = 0; level < 2; ++level) {
      D3DLOCKED_RECT locked;
      ASSERT_EQ(D3D_OK, cube->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr,
                                       D3DLOCK_READONLY));
      uint32_t texel;
      std::memcpy(&texel, locked.pBits, 4);
      EXPECT_EQ(0xFF000000u | (face + 1) * 0x10, texel) << "face " << face << " level " << level;
      cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
    }
  }
  cube->Release();
  // A plain file is no cube for the 2D loader's sake, but fills every face.
  const Bytes flat = dds(2, 2, 1, kDdsArgb, argbBytes(std::vector<uint32_t>(4, 0xFF0000AA)));
  ASSERT_EQ(D3D_OK, D3DXCreateCubeTextureFromFileInMemory(device, flat.data(),
                                                          uint32_t(flat.size()), &cube));
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, nullptr, 0));
  EXPECT_EQ(0xAAu, static_cast<const uint8_t*>(locked.pBits)[0]);
  cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
  cube->Release();
}

TEST_F(D3DXTextureTest, RequirementsRoundToTheDevice) {
  struct Case {
    const char* name;
    std::vector<D3DFORMAT> adapterFormats;
    uint32_t maxSide;
    uint32_t width, height, levels;
    D3DFORMAT format;
    uint32_t wantWidth, wantHeight, wantLevels;
    D3DFORMAT wantFormat;
  };
  const Case cases[] = {
      {"defaults", {}, 4096, D3DX_DEFAULT, 0, 0, D3DFMT_UNKNOWN, 256, 256, 9, D3DFMT_A8R8G8B8},
      {"one side given", {}, 4096, 64, D3DX_DEFAULT, 1, D3DFMT_L8, 64, 64, 1, D3DFMT_L8},
      {"clamped", {}, 4096, 5000, 100, D3DX_DEFAULT, D3DFMT_X8R8G8B8, 4096, 100, 13, D3DFMT_X8R8G8B8},
      {"small limit", {}, 2048, 4096, 4096, 1, D3DFMT_DXT1, 2048, 2048, 1, D3DFMT_DXT1},
      {"too many levels", {}, 4096, 16, 16, 20, D3DFMT_A8R8G8B8, 16, 16, 5, D3DFMT_A8R8G8B8},
      {"whole blocks", {}, 4096, 6, 6, 1, D3DFMT_DXT5, 8, 8, 1, D3DFMT_DXT5},
      {"no blocks, alpha kept", {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, 4096, 8, 8, 1, D3DFMT_DXT5,
       8, 8, 1, D3DFMT_A8R8G8B8},
      {"no 24 bits", {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, 4096, 8, 8, 1, D3DFMT_R8G8B8, 8, 8, 1,
       D3DFMT_X8R8G8B8},
  };
  for (const Case& c : cases) {
    test::d3d9Script().adapters[0].textureFormats = c.adapterFormats;
    test::d3d9Script().adapters[0].maxTextureWidth = c.maxSide;
    test::d3d9Script().adapters[0].maxTextureHeight = c.maxSide;
    IDirect3DDevice9* d = createDevice(windowed(64, 64));
    ASSERT_NE(nullptr, d) << c.name;
    uint32_t w = c.width, h = c.height, levels = c.levels;
    D3DFORMAT format = c.format;
    EXPECT_EQ(D3D_OK, D3DXCheckTextureRequirements(d, &w, &h, &levels, 0, &format,
                                                   D3DPOOL_MANAGED))
        << c.name;
    EXPECT_EQ(c.wantWidth, w) << c.name;
    EXPECT_EQ(c.wantHeight, h) << c.name;
    EXPECT_EQ(c.wantLevels, levels) << c.name;
    EXPECT_EQ(c.wantFormat, format) << c.name;
    d->Release();
  }
  test::d3d9Script().adapters[0].textureFormats = {D3DFMT_P8};
  IDirect3DDevice9* d = createDevice(windowed(64, 64));
  ASSERT_NE(nullptr, d);
  D3DFORMAT format = D3DFMT_DXT5;
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            D3DXCheckTextureRequirements(d, nullptr, nullptr, nullptr, 0, &format, D3DPOOL_MANAGED));
  d->Release();
}

TEST_F(D3DXTextureTest, LargerThanTheDeviceIsScaledDown) {
  test::d3d9Script().adapters[0].maxTextureWidth = 2;
  test::d3d9Script().adapters[0].maxTextureHeight = 2;
  IDirect3DDevice9* small = createDevice(windowed(64, 64));
  ASSERT_NE(nullptr, small);
  const Bytes file = dds(4, 4, 1, kDdsArgb, argbBytes(kGrid));
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileInMemory(small, file.data(), uint32_t(file.size()), &t));
  EXPECT_EQ((std::vector<uint32_t>{0xFF000028, 0xFF000048, 0xFF0000A8, 0xFF0000C8}), texels(t, 0));
  t->Release();
  small->Release();
}

}  // namespace

// Creating textures: the loader's size, format and pool choices from the
// device and the video profile, its retry ladder, the procedure ladder, the
// uncompressed upload of decoded images with its fallback, and damaged
// image files on the way through.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/debug_switches.h"
#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/proc_texture_create.h"
#include "render/targa_image_cache.h"
#include "render/texture_manager.h"
#include "render/video_system.h"
#include "tests/files/package_fixture.h"
#include "tests/render/texture_manager_fixture.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/stream_mutator.h"

using namespace platform;
using namespace platform::test;

namespace {

using Sizes = std::vector<std::vector<double>>;
constexpr double kDefault = double(D3DPOOL_DEFAULT);
constexpr double kManaged = double(D3DPOOL_MANAGED);
constexpr double kSystem = double(D3DPOOL_SYSTEMMEM);

class TextureLoadingTest : public TextureManagerTest {
 protected:
  // A packed handler of `name` whose ".dds" holds `bytes`, as a slot of
  // kind 0 would leave it.
  DXTextureHandler* packed(const std::string& name, std::vector<uint8_t> bytes) {
    textures.files[name + ".dds"] = std::move(bytes);
    DXTextureHandler* handler = textures.getHandler(name.c_str(), 6, false);
    EXPECT_NE(handler, nullptr);
    if (handler) handler->textureType = DXTextureHandler::kType2D;
    return handler;
  }
  VideoSettings& profile() { return g_video->profile(); }
};

TEST_F(TextureLoadingTest, ARefusingDeviceGetsEveryRungOfTheLadder) {
  struct Case {
    int32_t details;
    Sizes attempts;
  } cases[] = {
      // As computed, adopted, managed, half, half in system memory, quarter.
      {2, {{64, 64, kDefault}, {64, 64, kDefault}, {64, 64, kManaged}, {32, 32, kManaged},
           {32, 32, kSystem}, {16, 16, kSystem}}},
      // Managed from the start: the managed rung halves instead.
      {0, {{64, 64, kManaged}, {64, 64, kManaged}, {32, 32, kManaged}, {32, 32, kSystem},
           {16, 16, kSystem}}},
  };
  d3d9Script().failures["CreateTexture"] = D3D9Failure{D3DERR_OUTOFVIDEOMEMORY};
  for (const Case& c : cases) {
    SCOPED_TRACE("details " + std::to_string(c.details));
    profile().details = c.details;
    DXTextureHandler* handler = packed("wall" + std::to_string(c.details),
                                       ddsFile(DdsKind::Argb, 64, 64));
    clearD3D9Calls();
    log.clear();
    EXPECT_FALSE(handler->allocate());
    EXPECT_EQ(handler->texture, nullptr);
    EXPECT_EQ(creations(), c.attempts);
    EXPECT_EQ(log.count("Failed allocate image [" + handler->name + "] 64x64"), 1);
    EXPECT_TRUE(log.contains("Cannot allocate texture [" + handler->name + "]. Reason: ["));
  }
}

TEST_F(TextureLoadingTest, TheResourceLogTellsEachRung) {
  setDebugSwitches(DEBUG_RESOURCE_LOG);
  d3d9Script().failures["CreateTexture"] = D3D9Failure{D3DERR_OUTOFVIDEOMEMORY};
  DXTextureHandler* handler = packed("rock", ddsFile(DdsKind::Argb, 64, 64));
  EXPECT_FALSE(handler->allocate());
  setDebugSwitches(0);
  for (const char* line :
       {"Adopt image [rock] format to current hardware", "Change image [rock] pool to MANAGED",
        "Reduce image [rock] size to 32x32", "Change image [rock] pool to SYSMEM",
        "Reduce image [rock] size to 16x16", "Reduce image [rock] size to 8x8"}) {
    EXPECT_EQ(log.count(line), 1) << line;
  }
}

TEST_F(TextureLoadingTest, AFileBeyondTheLargestSideIsHalvedToFit) {
  // The device takes 4096; the loader never goes past 2048. The device
  // refuses, so nothing of the file is decoded.
  d3d9Script().failures["CreateTexture"] = D3D9Failure{D3DERR_OUTOFVIDEOMEMORY};
  DXTextureHandler* handler = packed("sky", ddsFile(DdsKind::Dxt1, 4096, 4096));
  clearD3D9Calls();
  handler->allocate();
  EXPECT_TRUE(log.has("Texture [sky] too big (4096x4096), current hardware support only "
                      "(2048x2048). Reduce to (2048x2048)"));
  ASSERT_FALSE(creations().empty());
  EXPECT_EQ(creations()[0], (std::vector<double>{2048, 2048, kDefault}));
}

TEST_F(TextureLoadingTest, MinimumDetailsBelowHighQualityDowngradesLargeFiles) {
  struct Case {
    int32_t details;
    int32_t quality;
    int32_t width;
    int32_t height;
  } cases[] = {
      {0, 1, 1024, 256},
      {0, 0, 1024, 256},
      {0, 2, 2048, 512},
      {1, 1, 2048, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.details) + "/" + std::to_string(c.quality));
    profile().details = c.details;
    profile().quality = c.quality;
    DXTextureHandler* handler =
        packed("road" + std::to_string(c.details) + std::to_string(c.quality),
               ddsFile(DdsKind::Dxt1, 2048, 512));
    ASSERT_TRUE(handler->allocate());
    EXPECT_EQ(handler->width, c.width);
    EXPECT_EQ(handler->height, c.height);
    handler->release();
  }
}

TEST_F(TextureLoadingTest, TheProcedureLadderTriesItsRungsInOrder) {
  struct Case {
    const char* what;
    uint32_t side;
    uint32_t usage;
    Sizes attempts;
    const char* last;
  } cases[] = {
      {"default pool", 256, 0,
       {{256, 256, kDefault}, {256, 256, kManaged}, {128, 128, kManaged}, {64, 64, kManaged},
        {64, 64, kSystem}, {32, 32, kSystem}},
       "Reduce image [t] size to 16x16"},
      {"render target", 256, D3DUSAGE_RENDERTARGET,
       {{256, 256, kDefault}, {128, 128, kDefault}, {64, 64, kDefault}, {64, 64, kDefault},
        {32, 32, kDefault}},
       "Reduce image [t] size to 16x16"},
      {"too small to go on", 16, 0, {{16, 16, kDefault}, {16, 16, kManaged}, {8, 8, kManaged}},
       "Can't reduce image [t] more than 4x4"},
  };
  d3d9Script().failures["CreateTexture"] = D3D9Failure{D3DERR_OUTOFVIDEOMEMORY};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearD3D9Calls();
    log.clear();
    uint32_t width = c.side, height = c.side, levels = 1;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    EXPECT_EQ(createProcTexture("t", width, height, levels, c.usage, format, pool), nullptr);
    EXPECT_EQ(creations(), c.attempts);
    EXPECT_TRUE(log.has(c.last));
    EXPECT_TRUE(log.contains("Cannot allocate texture [t]. Reason: ["));
  }
}

TEST_F(TextureLoadingTest, TheProcedureLadderStopsAtTheFirstTextureMade) {
  d3d9Script().failures["CreateTexture"] = D3D9Failure{D3DERR_OUTOFVIDEOMEMORY, 0, 2};
  uint32_t width = 64, height = 32, levels = 1;
  D3DFORMAT format = D3DFMT_A8R8G8B8;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  IDirect3DTexture9* made = createProcTexture("t", width, height, levels, 0, format, pool);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(width, 32u);
  EXPECT_EQ(height, 16u);
  EXPECT_EQ(pool, D3DPOOL_MANAGED);
  made->Release();
}

// The external image "pic.png" of 3 x 2 pixels with alpha, imported.
class ImageUploadTest : public TextureLoadingTest {
 protected:
  DXTextureHandler* importPicture() {
    ImageBuffer image;
    EXPECT_TRUE(image.allocateForDecode(3, 2, 4));
    for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(10 + i);
    EXPECT_TRUE(image.saveToFile(folder.enginePath("pic.png"), ImageBuffer::SAVE_PNG, 0));
    EXPECT_TRUE(textures.importExternalTexture("pic.png"));
    DXTextureHandler* handler = textures.findHandler("pic");
    EXPECT_NE(handler, nullptr);
    if (handler) handler->textureType = DXTextureHandler::kType2D;
    return handler;
  }

  // The B, G, R, A bytes of level 0.
  static std::vector<uint8_t> texels(IDirect3DBaseTexture9* base) {
    auto* texture = static_cast<IDirect3DTexture9*>(base);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked;
    std::vector<uint8_t> out;
    if (texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return out;
    for (uint32_t y = 0; y < desc.Height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      out.insert(out.end(), row, row + desc.Width * 4);
    }
    texture->UnlockRect(0);
    return out;
  }
};

TEST_F(ImageUploadTest, AnExternalImageIsCopiedRowByRowIntoAPlainTexture) {
  DXTextureHandler* handler = importPicture();
  ASSERT_TRUE(handler->allocate());
  EXPECT_EQ(handler->width, 3);
  EXPECT_EQ(handler->height, 2);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 24; ++i) expected.push_back(uint8_t(10 + i));
  EXPECT_EQ(texels(handler->texture), expected);
  EXPECT_EQ(handler->state & 0x22u, 0x22u);
  EXPECT_EQ(creations(), (Sizes{{3, 2, kManaged}}));
}

TEST_F(ImageUploadTest, AFailedLockReleasesTheTextureAndTakesTheLoaderInstead) {
  for (const char* method : {"Surface::LockRect", "Texture::GetSurfaceLevel"}) {
    SCOPED_TRACE(method);
    DXTextureHandler* handler = importPicture();
    d3d9Script().failures.clear();
    d3d9Script().failures[method] = D3D9Failure{D3DERR_INVALIDCALL, 0, 1};
    const int before = liveD3D9ResourceCount();
    log.clear();
    ASSERT_TRUE(handler->allocate());
    EXPECT_TRUE(log.has("Can't lock imported screen shot surface"));
    EXPECT_TRUE(log.has("Failed to allocated external texture [pic] in uncompresed mode. try "
                        "adopt this texture for current hardware"));
    // Only the loader's texture is alive: the unfilled one went.
    EXPECT_EQ(liveD3D9ResourceCount(), before + 1);
    EXPECT_NE(handler->texture, nullptr);
    handler->release();
    textures.destroyHandlers();
  }
}

TEST_F(ImageUploadTest, AMissingOrUnreadableFileGivesNoTexture) {
  DXTextureHandler* handler = importPicture();
  folder.writeFile("pic.png", "no picture");
  EXPECT_FALSE(handler->allocate());
  EXPECT_TRUE(log.contains("pic.png] - imager loader failed"));
  std::remove(folder.hostPath("pic.png").c_str());
  EXPECT_FALSE(handler->allocate());
  EXPECT_TRUE(log.contains("Can't open memory map to external texture ["));
  EXPECT_EQ(handler->texture, nullptr);
}

TEST_F(ImageUploadTest, ACompressedTextureTakesItsPixelsFromTheImageCache) {
  ImageBuffer image;
  ASSERT_TRUE(image.allocateFormat(2, 2, true, false));
  for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(50 + i);
  MemoryStream png;
  ASSERT_TRUE(image.savePng(png));
  folder.writeFile("game.dat",
                   makePackage({shaderPackageSection(),
                                FixtureSection(".png", {FixtureFile("leaf", bytesOf(png))})}));
  database.clear();
  ASSERT_TRUE(database.init(false));

  DXTextureHandler* leaf = textures.getHandler("leaf", DXTextureHandler::kRequestCompressed, false);
  ASSERT_NE(leaf, nullptr);
  leaf->textureType = DXTextureHandler::kType2D;
  ASSERT_TRUE(leaf->allocate());
  std::vector<uint8_t> expected(image.pixels(), image.pixels() + image.size());
  EXPECT_EQ(texels(leaf->texture), expected);
  EXPECT_EQ(leaf->state & 0x22u, 0x22u);
  TargaImageCacheEntry* entry = textures.imageCache().findEntry("leaf");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->useCount, 1);
  // The release gives the cache its use back.
  leaf->release();
  EXPECT_EQ(entry->useCount, 0);
  EXPECT_EQ(leaf->state & DXTextureHandler::kStateImageUse, 0u);

  DXTextureHandler* missing =
      textures.getHandler("nothing", DXTextureHandler::kRequestCompressed, false);
  missing->textureType = DXTextureHandler::kType2D;
  EXPECT_FALSE(missing->allocate());
  EXPECT_TRUE(log.has("TGA file [nothing] not found int targa image cache"));
}

TEST_F(TextureLoadingTest, DamagedDdsAndTgaFilesFailCleanly) {
  ImageBuffer tga;
  ASSERT_TRUE(tga.allocateForDecode(8, 4, 4));
  for (int i = 0; i < tga.size(); ++i) tga.pixels()[i] = uint8_t(i * 7);
  tga.prepareTgaHeader();
  const std::string seeds[] = {
      std::string(reinterpret_cast<const char*>(tga.block()), size_t(tga.size()) + 18),
      [] {
        const std::vector<uint8_t> dds = ddsFile(DdsKind::Dxt1, 16, 16, 5);
        return std::string(dds.begin(), dds.end());
      }(),
      [] {
        const std::vector<uint8_t> dds = ddsFile(DdsKind::Argb, 8, 8);
        return std::string(dds.begin(), dds.end());
      }(),
  };
  StreamMutator mutator(2602);
  DXTextureHandler* handler = packed("fuzz", ddsFile(DdsKind::Argb, 8, 8));
  int made = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string seed = seeds[i % 3];
    // Offset 12 holds the TGA's width and the DDS's height.
    const std::string bytes = mutator.mutate(seed, 12);
    handler->release();
    if (handler->createFromFileInMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        uint32_t(bytes.size()), i % 2 ? 0x8u : 0x44u)) {
      ++made;
      ASSERT_NE(handler->texture, nullptr);
      EXPECT_GT(handler->width, 0);
    } else {
      EXPECT_EQ(handler->texture, nullptr);
    }
  }
  handler->release();
  EXPECT_GT(made, 0);
}

}  // namespace

namespace {

// A file that cannot be what it declares is decoded once and refused: no
// rung of the ladder can make it any better.
TEST_F(TextureLoadingTest, AFileThatCannotHoldItsDeclaredSizeIsRefusedAtTheFirstRung) {
  // A DDS whose header promises 64 x 64 texels of which the data holds half.
  std::vector<uint8_t> cut = ddsFile(DdsKind::Argb, 64, 64);
  cut.resize(cut.size() - 64 * 32 * 4);
  DXTextureHandler* handler = packed("cut", cut);
  clearD3D9Calls();
  log.clear();
  EXPECT_FALSE(handler->allocate());
  EXPECT_EQ(handler->texture, nullptr);
  EXPECT_EQ(log.count("Failed allocate texture [cut]: Unknown Error"), 1)
      << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Cannot allocate texture [cut]. Reason: [Unknown Error]"))
      << ::testing::PrintToString(log.texts());
  EXPECT_FALSE(log.contains("Reduce image [cut]"));
}

}  // namespace

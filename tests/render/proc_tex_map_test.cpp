// The texel-filled procedural maps: their sizing by quality, the fill of
// every level, the grey map "procwhitemap" and its registration, and what
// every procedural handler answers through the handler interface.
#include <memory>

#include "render/proc_tex_map.h"
#include "tests/render/texture_manager_fixture.h"

using namespace platform;

namespace {

// A map whose texels are their own position: red = u, green = v.
class PositionMap : public Proc2DTexMap {
 public:
  PositionMap(uint32_t w, uint32_t h) {
    name = "procposition";
    requestedWidth = w;
    requestedHeight = h;
  }
  D3DXVECTOR4 fillTexel(const D3DXVECTOR2& position,
                        const D3DXVECTOR2& texelSize) const override {
    ++calls;
    return D3DXVECTOR4{position.x, position.y, 0.0f, 1.0f};
  }
  mutable int calls = 0;
};

class ProcTexMapTest : public TextureManagerTest {
 protected:
  void setDetails(int32_t details) { video->profile().details = details; }

  // Level `level`'s texel (x, y) of a handler's texture.
  uint32_t texel(DXTextureHandler& handler, uint32_t level, uint32_t x, uint32_t y) {
    auto* t = static_cast<IDirect3DTexture9*>(handler.texture);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY));
    const uint32_t value = *reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4);
    t->UnlockRect(level);
    return value;
  }
};

TEST_F(ProcTexMapTest, SizeForQualityIsThePowerOfTwoHalvedAtMinimumDetails) {
  struct Case {
    int32_t details;
    uint32_t side;
    uint32_t size;
  };
  const Case cases[] = {{1, 0, 1}, {1, 1, 1}, {1, 3, 4}, {1, 5, 8}, {1, 8, 8}, {2, 9, 16},
                        {2, 512, 512}, {0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 2}, {0, 5, 4},
                        {0, 8, 4}};
  for (const Case& c : cases) {
    setDetails(c.details);
    EXPECT_EQ(c.size, Proc2DTexMap::sizeForQuality(c.side)) << c.details << " " << c.side;
  }
}

TEST_F(ProcTexMapTest, AMapIsMadeAtItsSizeForQualityAndFilledOnEveryLevel) {
  struct Case {
    int32_t details;
    int32_t width, height;
    uint32_t levels;
    uint32_t pool;
  };
  const Case cases[] = {{0, 2, 4, 3, D3DPOOL_MANAGED},
                        {1, 4, 8, 4, D3DPOOL_DEFAULT},
                        {2, 4, 8, 4, D3DPOOL_DEFAULT}};
  for (const Case& c : cases) {
    setDetails(c.details);
    PositionMap map(3, 5);
    EXPECT_EQ(c.pool, map.pool);
    ASSERT_TRUE(map.allocate()) << c.details;
    EXPECT_EQ(c.width, map.width);
    EXPECT_EQ(c.height, map.height);
    auto* t = static_cast<IDirect3DTexture9*>(map.texture);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(c.levels, t->GetLevelCount());
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(uint32_t(c.width), desc.Width);
    EXPECT_EQ(uint32_t(c.height), desc.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    // Every texel of every level was asked for.
    int texels = 0;
    for (uint32_t i = 0; i < c.levels; ++i) {
      t->GetLevelDesc(i, &desc);
      texels += int(desc.Width * desc.Height);
    }
    EXPECT_EQ(texels, map.calls);
    // The first texel of level 0 sits at (1/2w, 1/2h); the last level's
    // single texel at the centre.
    const uint32_t first = texel(map, 0, 0, 0);
    EXPECT_EQ(uint32_t(std::lround(255.0f / (2 * c.width))), (first >> 16) & 0xFF);
    EXPECT_EQ(uint32_t(std::lround(255.0f / (2 * c.height))), (first >> 8) & 0xFF);
    EXPECT_EQ(0xFF808000u, texel(map, c.levels - 1, 0, 0));
    EXPECT_GT(map.memorySize, 0u);
  }
}

TEST_F(ProcTexMapTest, AnUnsizedMapKeepsItsRequestAndIsNotFilled) {
  PositionMap map(3, 5);
  map.levels = 1;
  ASSERT_TRUE(map.allocateSized(false));
  EXPECT_EQ(3, map.width);
  EXPECT_EQ(5, map.height);
  EXPECT_EQ(0, map.calls);
}

TEST_F(ProcTexMapTest, AFailedFillReleasesTheTexture) {
  const int live = test::liveD3D9ResourceCount();
  test::d3d9Script().failures["Texture::LockRect"] = {E_FAIL, 0, 1};
  PositionMap map(4, 4);
  EXPECT_FALSE(map.allocate());
  EXPECT_EQ(nullptr, map.texture);
  EXPECT_EQ(live, test::liveD3D9ResourceCount());
  EXPECT_TRUE(log.has("Can't fill procedural texture [procposition]"));
}

TEST_F(ProcTexMapTest, TheInterfaceImageOptionBecomesItsState) {
  PositionMap map(1, 1);
  map.options = DXTextureHandler::kOptionInterfaceImage;
  ASSERT_TRUE(map.allocate());
  EXPECT_NE(0u, map.state & DXTextureHandler::kStateInterfaceImage);
  map.options = 0;
  ASSERT_TRUE(map.allocate());
  EXPECT_EQ(0u, map.state & DXTextureHandler::kStateInterfaceImage);
}

TEST_F(ProcTexMapTest, TheWhiteMapIsOneGreyTexelAtEveryDetail) {
  textures.registerProceduralHandlers();
  DXTextureHandler* handler = textures.findHandler("procwhitemap");
  ASSERT_NE(nullptr, handler);
  ASSERT_NE(nullptr, dynamic_cast<ProcWhiteMap*>(handler));
  for (int32_t details : {2, 0}) {
    setDetails(details);
    handler->release();
    ASSERT_TRUE(handler->allocate());
    EXPECT_EQ(1, handler->width);
    EXPECT_EQ(1, handler->height);
    // (0.5, 0.5, 0.5, 1.0).
    EXPECT_EQ(0xFF808080u, texel(*handler, 0, 0, 0));
  }
  // A second registration keeps the handler.
  textures.registerProceduralHandlers();
  EXPECT_EQ(handler, textures.findHandler("procwhitemap"));
}

TEST_F(ProcTexMapTest, AProceduralHandlerAnswersAsThePartsOfItsKindDo) {
  ProcWhiteMap map;
  std::string text = "something much longer than the description of the map";
  map.describe(text);
  EXPECT_EQ("*** Procedural texture ***", text);
  EXPECT_EQ(4, map.kind());
  EXPECT_TRUE(map.isInterfaceImage());
  EXPECT_EQ(uint32_t(D3DFMT_A8R8G8B8), map.textureFormat());
  map.setFormat(D3DFMT_X8R8G8B8);
  EXPECT_EQ(uint32_t(D3DFMT_X8R8G8B8), map.textureFormat());
  EXPECT_FALSE(map.allocateMovie());
  EXPECT_FALSE(map.needsReallocation());
  EXPECT_FALSE(map.play());
  EXPECT_FALSE(map.isPlaying());
  EXPECT_FALSE(map.isMovie());
  EXPECT_EQ(0, map.reservedQuery());
  EXPECT_EQ(nullptr, map.renderToSurface());
  EXPECT_EQ(0u, map.levels);
}

}  // namespace

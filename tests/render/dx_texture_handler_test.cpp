// Texture handlers: the kind chosen for a name, attaching and detaching on
// texture slots, the memory estimate, the packed and image kinds' probes
// and allocation through the manager's services, and the enumerator names.
#include "render/dx_texture_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9_software/software_resources.h"
#include "platform/d3d9_software/software_texture.h"
#include "render/texture_slot.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// The file database as a set of "name.ext" entries, plus the manager's state.
class FakeServices : public TextureHandlerServices {
 public:
  bool managerAllocated() override { return allocated; }
  bool textureCaching() override { return caching; }
  bool resourceLog() override { return logResources; }
  bool hasFile(const std::string& name, const char* extension) override {
    return files.count(name + extension) != 0;
  }
  bool readFile(const std::string& name, const char* extension,
                std::vector<uint8_t>& out) override {
    if (!hasFile(name, extension)) return false;
    out = contents;
    return true;
  }
  bool createFromFileInMemory(DXTextureHandler& handler, const uint8_t* bytes, uint32_t size,
                              uint32_t loadFlags) override {
    loads.push_back(loadFlags);
    loadedBytes.assign(bytes, bytes + size);
    if (!loadSucceeds) return false;
    handler.texture = new SoftwareTexture9(0, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    return true;
  }
  bool allocateFromImage(DXTextureHandler& handler) override {
    imageAllocations.push_back(handler.name);
    return false;
  }
  void dropImageUse(DXTextureHandler& handler) override { droppedUses.push_back(handler.name); }

  bool allocated = false;
  bool caching = false;
  bool logResources = false;
  bool loadSucceeds = true;
  std::set<std::string> files;
  std::vector<uint8_t> contents;
  std::vector<uint32_t> loads;
  std::vector<uint8_t> loadedBytes;
  std::vector<std::string> imageAllocations;
  std::vector<std::string> droppedUses;
};

class DXTextureHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { textureHandlerServices() = &services; }
  void TearDown() override { textureHandlerServices() = nullptr; }

  FakeServices services;
};

// A handler whose allocation is scripted and counted.
class CountingHandler : public DXTextureHandler {
 public:
  bool allocate() override {
    ++allocations;
    if (!succeed) return false;
    texture = new SoftwareTexture9(0, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    return true;
  }
  int allocations = 0;
  bool succeed = true;
};

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// A 4 x 4 one-level DDS file with a four-character-code pixel format:
// magic, 124-byte header (flags caps|height|width|pixelformat|linearsize),
// pixel format at offset 76 (size 32, flags 0x4 fourcc), caps 0x1000, then
// one block.
std::vector<uint8_t> fourCcDds(const char* fourCc, uint32_t blockBytes) {
  std::vector<uint8_t> out(128 + blockBytes, 0);
  std::memcpy(out.data(), "DDS ", 4);
  putU32(out, 4, 124);
  putU32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
  putU32(out, 12, 4);  // height
  putU32(out, 16, 4);  // width
  putU32(out, 20, blockBytes);
  putU32(out, 76, 32);
  putU32(out, 80, 0x4);
  std::memcpy(out.data() + 84, fourCc, 4);
  putU32(out, 108, 0x1000);
  return out;
}

TEST_F(DXTextureHandlerTest, KindChosenForANameAndRequest) {
  services.files = {"rock.dds", "rock.jpg", "stone.dds", "leaf.png", "bark.jpg"};
  struct Case {
    const char* name;
    int32_t request;
    int32_t kind;  // -1: no handler
  };
  const Case cases[] = {
      {"rock", 6, 1},          // the ".dds" wins for a plain name
      {">mono;>rock", 6, 2},   // a prefixed name never matches a ".dds"
      {">mono;>stone", 6, -1}, // its plain name exists only as ".dds"
      {"leaf", 6, 2},          {"bark", 6, 2},       {"none", 6, -1},
      {">clamp;>none", 6, -1}, {"none", 0, 1},       {"none", 1, 1},
      {"none", 2, 2},          {"rock", 3, -1},      {"rock", 7, -1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<DXTextureHandler> handler(DXTextureHandler::create(c.name, c.request));
    SCOPED_TRACE(std::string(c.name) + " request " + std::to_string(c.request));
    if (c.kind < 0) {
      EXPECT_EQ(nullptr, handler);
    } else {
      ASSERT_NE(nullptr, handler);
      EXPECT_EQ(c.kind, handler->kind());
      EXPECT_EQ(c.name, handler->name);
    }
  }
}

TEST_F(DXTextureHandlerTest, NewHandlersStartEmpty) {
  DXPackedTextureHandler packed("a");
  DXCompressedPackedTextureHandler compressed("b");
  DXFileTextureHandler file("c");
  for (DXTextureHandler* h : {static_cast<DXTextureHandler*>(&packed),
                              static_cast<DXTextureHandler*>(&compressed),
                              static_cast<DXTextureHandler*>(&file)}) {
    EXPECT_EQ(nullptr, h->texture);
    EXPECT_EQ(-1.0, h->lastUse);
    EXPECT_EQ(4, h->textureType);
    EXPECT_EQ(0, h->references);
    EXPECT_EQ(0u, h->options);
  }
  EXPECT_EQ(0x2u, packed.state);
  EXPECT_EQ(0u, compressed.state);
  EXPECT_EQ(0x2u, file.state);
  // Without a movie decoder the compressed kind plays nothing.
  EXPECT_FALSE(compressed.allocateMovie());
  EXPECT_FALSE(compressed.play());
  EXPECT_FALSE(compressed.isPlaying());
  EXPECT_FALSE(compressed.isMovie());
}

TEST_F(DXTextureHandlerTest, NamesAreCutToTheirBuffers) {
  const std::string longName(300, 'n');
  EXPECT_EQ(255u, DXPackedTextureHandler(longName).name.size());
  EXPECT_EQ(255u, DXCompressedPackedTextureHandler(longName).name.size());
  DXFileTextureHandler longPath(std::string(1100, 'p'));
  EXPECT_EQ(1023u, longPath.path.size());
  EXPECT_EQ(255u, longPath.name.size());

  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {{"C:\\shots\\My.Image.tga", "My.Image"},
                        {"shots/photo.png", "photo"},
                        {"plain", "plain"},
                        {"dir.v2\\noext", "noext"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, DXFileTextureHandler(c.path).name) << c.path;
  }
}

TEST_F(DXTextureHandlerTest, AttachingTwiceToOneEntryFails) {
  TextureSlot slot;
  slot.set(0, "Wall", 0, 0, 0);
  DXPackedTextureHandler first("wall"), second("wall2");
  ASSERT_TRUE(first.attach(0, slot, 0x100));
  EXPECT_EQ(&first, slot.mainHandler);
  EXPECT_EQ(0, first.textureType);

  LogCapture log;
  EXPECT_FALSE(second.attach(0, slot, 0));
  EXPECT_TRUE(log.has(" Texture [wall] already allocated. Possible reference overload"));
  EXPECT_EQ(&first, slot.mainHandler);
  EXPECT_EQ(0, second.references);
  EXPECT_FALSE(first.attach(0, slot, 0));
  EXPECT_EQ(1, first.references);

  // A second slot while the first holds the handler adds no options.
  TextureSlot cube;
  cube.set(1, "other", 0, 0, 0);
  ASSERT_TRUE(first.attach(0, cube, 0x200));
  EXPECT_EQ(2, first.references);
  EXPECT_EQ(0x100u, first.options);
  EXPECT_EQ(0, first.textureType);  // the first slot's type stays

  EXPECT_TRUE(first.detach(0, slot, false));
  EXPECT_TRUE(first.detach(0, cube, false));
}

TEST_F(DXTextureHandlerTest, FrameEntriesGrowByDoubling) {
  TextureSlot slot;
  slot.set(0, "fire", 0, 0, 0);
  DXPackedTextureHandler a("fire0000"), b("fire0001"), c("fire0002");
  ASSERT_TRUE(a.attach(1, slot, 0));
  EXPECT_EQ(1, slot.frameHandlers.count());
  ASSERT_TRUE(c.attach(3, slot, 0));
  EXPECT_EQ(4, slot.frameHandlers.count());
  ASSERT_TRUE(b.attach(2, slot, 0));
  EXPECT_EQ(4, slot.frameHandlers.count());
  EXPECT_EQ(&a, slot.frameHandlers[0]);
  EXPECT_EQ(&b, slot.frameHandlers[1]);
  EXPECT_EQ(&c, slot.frameHandlers[2]);
  EXPECT_EQ(nullptr, slot.frameHandlers[3]);
  EXPECT_EQ(nullptr, slot.mainHandler);
  EXPECT_TRUE(a.detach(1, slot, false));
  EXPECT_TRUE(b.detach(2, slot, false));
  EXPECT_TRUE(c.detach(3, slot, false));
  EXPECT_EQ(nullptr, slot.frameHandlers[2]);
  slot.frameHandlers.release();
}

TEST_F(DXTextureHandlerTest, WrongDetachIsRefused) {
  TextureSlot slot;
  slot.set(0, "Floor", 0, 0, 0);
  DXPackedTextureHandler held("floor"), other("tiles");
  ASSERT_TRUE(held.attach(0, slot, 0));
  LogCapture log;
  EXPECT_FALSE(other.detach(0, slot, true));
  EXPECT_TRUE(log.has("Texture [floor] not attached to [tiles]"));
  EXPECT_FALSE(held.detach(5, slot, true));  // past the frame array
  EXPECT_FALSE(held.detach(-1, slot, true));
  EXPECT_EQ(&held, slot.mainHandler);
  EXPECT_EQ(1, held.references);
  EXPECT_TRUE(held.detach(0, slot, true));
  EXPECT_EQ(0, held.references);
}

TEST_F(DXTextureHandlerTest, DetachReleasesOnlyWhenAskedAtCountZero) {
  services.allocated = true;
  for (bool releaseNow : {false, true}) {
    TextureSlot a, b;
    a.set(0, "a", 0, 0, 0);
    b.set(0, "b", 0, 0, 0);
    CountingHandler handler;
    ASSERT_TRUE(handler.attach(0, a, 0));
    ASSERT_TRUE(handler.attach(0, b, 0));
    ASSERT_NE(nullptr, handler.texture);
    handler.lastUse = 3.0;
    EXPECT_TRUE(handler.detach(0, a, releaseNow));
    EXPECT_NE(nullptr, handler.texture);  // still held by b
    EXPECT_TRUE(handler.detach(0, b, releaseNow));
    EXPECT_EQ(0, handler.references);
    EXPECT_EQ(releaseNow, handler.texture == nullptr) << releaseNow;
    EXPECT_EQ(releaseNow ? -1.0 : 3.0, handler.lastUse);
  }
}

TEST_F(DXTextureHandlerTest, AttachAllocatesOnlyWhenDue) {
  struct Case {
    const char* what;
    bool managerAllocated;
    bool caching;
    double lastUse;
    uint32_t options;
    bool allocates;
  };
  const Case cases[] = {
      {"manager allocated", true, false, -1.0, 0, true},
      {"manager not allocated", false, false, -1.0, 0, false},
      {"allocate always", false, false, -1.0, 0x400000, true},
      {"manual allocation", true, false, -1.0, 0x40000, false},
      {"caching, never used", true, true, -1.0, 0, false},
      {"caching, used", true, true, 2.0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services.allocated = c.managerAllocated;
    services.caching = c.caching;
    TextureSlot slot;
    slot.set(0, "s", 0, 0, 0);
    CountingHandler handler;
    handler.lastUse = c.lastUse;
    handler.ageingDeadline = 9.0;
    ASSERT_TRUE(handler.attach(0, slot, c.options));
    EXPECT_EQ(c.allocates ? 1 : 0, handler.allocations);
    EXPECT_EQ(c.allocates ? 0.0 : 9.0, handler.ageingDeadline);
    EXPECT_TRUE(handler.detach(0, slot, true));
  }
}

TEST_F(DXTextureHandlerTest, FailedAllocationLeavesTheSlotEmpty) {
  services.allocated = true;
  TextureSlot slot;
  slot.set(0, "s", 0, 0, 0);
  CountingHandler handler;
  handler.succeed = false;
  EXPECT_FALSE(handler.attach(0, slot, 0));
  EXPECT_EQ(1, handler.allocations);
  EXPECT_EQ(0, handler.references);
  EXPECT_EQ(nullptr, slot.mainHandler);
}

TEST_F(DXTextureHandlerTest, MemoryEstimateOfLevelChains) {
  // 256 x 256 DXT1, 9 levels: (w/2)*h + 128 each.
  // 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2 + 0 = 43690, + 9 * 128.
  DXPackedTextureHandler dxt("ground");
  dxt.texture = new SoftwareTexture9(0, 256, 256, 9, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
  services.logResources = true;
  LogCapture log;
  dxt.measureMemory(true);
  EXPECT_EQ(44842u, dxt.memorySize);
  EXPECT_EQ(256, dxt.width);
  EXPECT_EQ(256, dxt.height);
  // 44842 / 1024 = 43.7910...
  EXPECT_TRUE(log.has(
      "(#) +43.791 Kb [ground] (D3DFMT_DXT1)  256x256 x9 [D3DPOOL_MANAGED Texture memory]"));

  struct Case {
    D3DFORMAT format;
    uint32_t levels;
    uint32_t bytes;  // of a 64 x 32 chain
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 1, 64 * 4 * 32 + 128},
      {D3DFMT_R8G8B8, 1, 64 * 3 * 32 + 128},
      {D3DFMT_A1R5G5B5, 1, 64 * 2 * 32 + 128},
      {D3DFMT_L8, 1, 64 * 32 + 128},
      {D3DFMT_DXT5, 1, 64 * 32 + 128},
      // 64x32, 32x16, 16x8 at four bytes a texel.
      {D3DFMT_X8R8G8B8, 3, 8192 + 2048 + 512 + 3 * 128},
  };
  services.logResources = false;
  for (const Case& c : cases) {
    DXPackedTextureHandler h("x");
    h.texture = new SoftwareTexture9(0, 64, 32, c.levels, 0, c.format, D3DPOOL_MANAGED);
    h.measureMemory(false);
    EXPECT_EQ(c.bytes, h.memorySize) << DXTextureHandler::formatName(c.format);
    EXPECT_EQ(32, h.height);
  }

  // A cube counts one face; nothing without a texture.
  DXPackedTextureHandler cube("sky");
  cube.texture = new SoftwareCubeTexture9(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  cube.measureMemory(true);
  EXPECT_EQ(16u * 4 * 16 + 128, cube.memorySize);
  DXPackedTextureHandler none("none");
  none.memorySize = 77;
  none.measureMemory(true);
  EXPECT_EQ(77u, none.memorySize);
}

TEST_F(DXTextureHandlerTest, PackedAllocationReadsTheDdsFile) {
  DXPackedTextureHandler missing("lost");
  LogCapture log;
  EXPECT_FALSE(missing.allocate());
  EXPECT_TRUE(log.has("Missed texture [lost.dds]"));
  EXPECT_TRUE(services.loads.empty());

  services.files = {"brick.dds"};
  services.contents = {1, 2, 3};
  for (uint32_t options : {0u, 0x200u}) {
    DXPackedTextureHandler brick("brick");
    brick.options = options;
    ASSERT_TRUE(brick.allocate());
    ASSERT_NE(nullptr, brick.texture);
    EXPECT_EQ(options ? 0x20u : 0u, services.loads.back());
    EXPECT_EQ(services.contents, services.loadedBytes);
    EXPECT_TRUE(brick.allocate());  // kept, not loaded again
  }
  EXPECT_EQ(2u, services.loads.size());

  services.loadSucceeds = false;
  DXPackedTextureHandler refused("brick");
  EXPECT_FALSE(refused.allocate());
  EXPECT_EQ(nullptr, refused.texture);
}

TEST_F(DXTextureHandlerTest, PackedProbeTakesAlphaFromTheDdsFormat) {
  services.files = {"t.dds"};
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t stateBefore;
    uint32_t stateAfter;
  };
  const Case cases[] = {
      {fourCcDds("DXT5", 16), 0, 0x6},
      {fourCcDds("DXT3", 16), 0, 0x6},
      {fourCcDds("DXT1", 8), 0x2, 0x4},
      {{'D', 'D', 'S', ' ', 1, 2}, 0x2, 0x6},  // unreadable: alpha as it was
      {{'D', 'D', 'S', ' ', 1, 2}, 0x0, 0x4},
  };
  for (const Case& c : cases) {
    services.contents = c.bytes;
    DXPackedTextureHandler h("t");
    h.state = c.stateBefore;
    LogCapture log;
    h.probe();
    EXPECT_EQ(c.stateAfter, h.state) << c.bytes.size();
    if (c.bytes.size() < 128) {
      EXPECT_TRUE(log.contains("Cannot get alpha channel info for texture [t]. Reason: ["));
    }
  }
}

TEST_F(DXTextureHandlerTest, CompressedProbeLooksForThePng) {
  services.files = {"leaf.png"};
  struct Case {
    const char* name;
    uint32_t state;
  };
  const Case cases[] = {{"leaf", 0x6}, {">mono;>leaf", 0x6}, {"bark", 0x4}};
  for (const Case& c : cases) {
    DXCompressedPackedTextureHandler h(c.name);
    h.state = 0x2;
    h.probe();
    EXPECT_EQ(c.state, h.state) << c.name;
  }
}

TEST_F(DXTextureHandlerTest, CompressedAllocationAndRelease) {
  DXCompressedPackedTextureHandler movie("intro");
  movie.options = 0x20000;
  EXPECT_TRUE(movie.allocate());  // the movie side makes the texture
  EXPECT_TRUE(services.imageAllocations.empty());

  DXCompressedPackedTextureHandler image(">mono;>leaf");
  EXPECT_FALSE(image.allocate());
  EXPECT_EQ(std::vector<std::string>{">mono;>leaf"}, services.imageAllocations);

  image.state |= 0x20;
  image.release();
  image.release();  // the use is dropped once
  EXPECT_EQ(std::vector<std::string>{">mono;>leaf"}, services.droppedUses);
  EXPECT_EQ(0u, image.state & 0x20);

  textureHandlerServices() = nullptr;
  LogCapture log;
  EXPECT_FALSE(image.allocate());
  EXPECT_TRUE(log.has("TGA file [>mono;>leaf] not found int targa image cache"));
}

TEST_F(DXTextureHandlerTest, PlainTextureNames) {
  struct Case {
    const char* name;
    const char* plain;
  };
  const Case cases[] = {{"grass", "grass"}, {">mono;>icon", "icon"},
                        {">clamp;mono;>Icon2", "Icon2"}, {"", ""}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.plain, DXTextureHandler::plainTextureName(c.name)) << c.name;
  }
}

TEST(TextureHandlerNamesTest, PoolAndFormatEnumerators) {
  EXPECT_STREQ("D3DPOOL_DEFAULT", DXTextureHandler::poolName(0));
  EXPECT_STREQ("D3DPOOL_MANAGED", DXTextureHandler::poolName(1));
  EXPECT_STREQ("D3DPOOL_SYSTEMMEM", DXTextureHandler::poolName(2));
  EXPECT_STREQ("D3DPOOL_SCRATCH", DXTextureHandler::poolName(3));
  EXPECT_STREQ("Unknown Pool", DXTextureHandler::poolName(4));

  struct Case {
    uint32_t value;
    const char* name;
  };
  const Case cases[] = {
      {0, "D3DFMT_UNKNOWN"},           {20, "D3DFMT_R8G8B8"},
      {21, "D3DFMT_A8R8G8B8"},         {36, "D3DFMT_A16B16G16R16"},
      {40, "D3DFMT_A8P8"},             {41, "D3DFMT_P8"},
      {52, "D3DFMT_A4L4"},             {67, "D3DFMT_A2W10V10U10"},
      {70, "D3DFMT_D16_LOCKABLE"},     {79, "D3DFMT_D24X4S4"},
      {82, "D3DFMT_D32F_LOCKABLE"},    {83, "D3DFMT_D24FS8"},
      {100, "D3DFMT_VERTEXDATA"},      {102, "D3DFMT_INDEX32"},
      {110, "D3DFMT_Q16W16V16U16"},    {116, "D3DFMT_A32B32G32R32F"},
      {117, "D3DFMT_CxV8U8"},          {0x31545844, "D3DFMT_DXT1"},
      {0x35545844, "D3DFMT_DXT5"},     {0x59565955, "D3DFMT_UYVY"},
      {0x32595559, "D3DFMT_YUY2"},     {0x47424752, "D3DFMT_R8G8_B8G8"},
      {0x42475247, "D3DFMT_G8R8_G8B8"}, {0x3154454D, "D3DFMT_MULTI2_ARGB8"},
      // Values of the later extended interface and gaps are unknown.
      {84, "Unknown Format"},          {85, "Unknown Format"},
      {118, "Unknown Format"},         {119, "Unknown Format"},
      {199, "Unknown Format"},         {1, "Unknown Format"},
      {0x7fffffff, "Unknown Format"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.name, DXTextureHandler::formatName(c.value)) << c.value;
  }
}

}  // namespace

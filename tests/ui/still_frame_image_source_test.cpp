// Image sources on a started render core: allocation once per name and
// frame value, the quality the profile asks for, Flash sources whose file
// holds no movie (those with one: flash_player_host_test), video sources
// that cannot play and the end of a video, animated textures with their
// frames, the mask cast and the hardware cursor made from an item's image.
#include "ui/still_frame_image_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "platform/cursor.h"
#include "render/dx_texture_handler.h"
#include "render/targa_image_cache.h"
#include "render/texture_manager.h"
#include "script/lua_binding.h"
#include "script/script_engine.h"
#include "script/script_sources.h"
#include "tests/files/package_fixture.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/shader_runtime.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_ui_services.h"

namespace {

using SourceBits = StillFrameImageSource;

// The render core's texture-slot services, counting the handlers attached
// and noting the names asked for, with a profile of the test's choosing.
class SourceCountingSlots : public TextureSlotServices {
 public:
  SourceCountingSlots() : m_inner(textureSlotServices()) {
    m_profile = m_inner->profile();
    textureSlotServices() = this;
  }
  ~SourceCountingSlots() override { textureSlotServices() = m_inner; }
  bool handlerExists(const char* name, int32_t request) override {
    asked.push_back(name);
    return m_inner->handlerExists(name, request);
  }
  bool attachToSlot(int32_t frame, const char* name, TextureSlot& slot,
                    uint32_t options) override {
    ++attaches;
    return m_inner->attachToSlot(frame, name, slot, options);
  }
  Profile profile() override { return m_profile; }
  bool textureCaching() override { return m_inner->textureCaching(); }
  double frameTime() override { return m_inner->frameTime(); }
  void setStageTexture(int32_t stage, DXTextureHandler* handler) override {
    m_inner->setStageTexture(stage, handler);
  }
  void setSamplerState(int32_t stage, uint32_t type, uint32_t value) override {
    m_inner->setSamplerState(stage, type, value);
  }
  int32_t addressModeCount() override { return m_inner->addressModeCount(); }
  uint32_t addressMode(int32_t index) override { return m_inner->addressMode(index); }
  bool samplerFilters(int32_t samplerSet, bool full, uint32_t filters[3]) override {
    return m_inner->samplerFilters(samplerSet, full, filters);
  }
  uint32_t maxAnisotropy(bool full) override { return m_inner->maxAnisotropy(full); }

  void setProfile(int32_t quality, int32_t width) {
    m_profile.quality = quality;
    m_profile.resWidth = width;
  }

  int attaches = 0;
  std::vector<std::string> asked;

 private:
  TextureSlotServices* m_inner;
  Profile m_profile;
};

// A video handler that reports its end as the test says.
class SourceVideoHandler : public DXTextureHandler {
 public:
  bool hasEnded() const override { return ended; }
  bool isLooping() const override { return looping; }
  bool ended = false;
  bool looping = false;
};

// The scripts of the event tests: onEnd counts its calls.
class SourceTestScripts : public ScriptResourceReader {
 public:
  int count() override { return 1; }
  const char* nameAt(int index) override { return index == 0 ? "events" : nullptr; }
  bool read(const char* name, MemoryStream& target) override {
    static const std::string text = "ended = 0\nfunction onEnd(item) ended = ended + 1 end\n";
    if (std::string(name) != "events") return false;
    target.releaseBuffer();
    return target.write(text.data(), int32_t(text.size())) == int32_t(text.size());
  }
};

// The window's cursor as the application sets it, on the platform.
class SourceCursorServices : public StillFrameUiServices {
 public:
  SourceCursorServices() : m_saved(stillFrameUiServices()) { stillFrameUiServices() = this; }
  ~SourceCursorServices() override {
    stillFrameUiServices() = m_saved;
    platform::SetCursor(nullptr);
  }
  uint32_t findObject(const char*) override { return 0; }
  void resetCursor() override { platform::SetCursor(nullptr); }
  void setCursor(platform::HCURSOR cursor) override { platform::SetCursor(cursor); }
  bool activityFlag() override { return true; }
  int32_t cameraMode() override { return CAMERA_MODE_STILLFRAME; }

 private:
  StillFrameUiServices* m_saved;
};

class StillFrameImageSourceTest : public RenderCoreTest {
 protected:
  void SetUp() override { start(); }

  // A 4 x 2 image of that name beside the program, registered as a texture.
  void importTexture(const std::string& name) {
    folder.writeFile("assets/.keep", "");
    ImageBuffer image;
    ASSERT_TRUE(image.allocateForDecode(4, 2, 3));
    for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(i * 9);
    ASSERT_TRUE(image.saveToFile(folder.enginePath("assets/" + name + ".jpg"),
                                 ImageBuffer::SAVE_JPEG, 90));
    ASSERT_TRUE(core.textureManager->importExternalTexture("assets\\" + name + ".jpg"));
  }

  // The game package holds these sections beside the shaders.
  void package(std::vector<FixtureSection> sections) {
    sections.push_back(shaderPackageSection());
    folder.writeFile("game.dat", makePackage(sections));
    database.clear();
    ASSERT_TRUE(database.init(false));
  }

  StillFrameScriptDataItem& newItem(const char* name) {
    StillFrameScriptDataItem* item = items->data().create(name);
    EXPECT_NE(item, nullptr);
    return *item;
  }
};

TEST_F(StillFrameImageSourceTest, TheSameNameAndFrameValueAllocateOnce) {
  importTexture("ring");
  SourceCountingSlots slots;
  StillFrameScriptDataItem& item = newItem("holder");
  StillFrameImageSource& source = item.image().source;
  const struct {
    const char* name;
    int32_t frameValue;
    bool allocates;
  } steps[] = {
      {"ring", 0, true},
      {"ring", 0, false},
      {"RING", 0, false},  // names are kept lower-cased
      {"ring", 1, true},   // another frame value
      {"ring", 1, false},
  };
  for (const auto& step : steps) {
    const int before = slots.attaches;
    log.clear();
    EXPECT_TRUE(source.setSource(item, step.name, step.frameValue, nullptr)) << step.name;
    EXPECT_EQ(step.allocates, slots.attaches > before) << step.name << " " << step.frameValue;
    ASSERT_NE(source.texture.mainHandler, nullptr);
    EXPECT_EQ(1, source.texture.mainHandler->references);
  }
  EXPECT_FALSE(log.contains("twice"));
}

TEST_F(StillFrameImageSourceTest, TheQualityIsTheProfilesFromEightHundredPixelsUp) {
  importTexture("ring");
  SourceCountingSlots slots;
  StillFrameScriptDataItem& item = newItem("holder");
  item.image().source.texture.set(0, "ring", 0, 0, 0);
  const struct {
    int32_t quality, width;
    const char* firstAsked;
  } cases[] = {
      {2, 1024, "ring-high"},
      {2, 800, "ring-high"},
      {2, 799, "ring-low"},
      {1, 640, "ring-low"},
      {1, 1024, "ring"},
  };
  for (const auto& c : cases) {
    item.image().source.release();
    slots.setProfile(c.quality, c.width);
    slots.asked.clear();
    EXPECT_TRUE(item.image().source.allocate(item, false));
    ASSERT_FALSE(slots.asked.empty());
    EXPECT_EQ(c.firstAsked, slots.asked.front()) << c.quality << " at " << c.width;
  }
}

TEST_F(StillFrameImageSourceTest, NothingIsAllocatedBeforeTheDeviceExists) {
  importTexture("ring");
  SourceCountingSlots slots;
  StillFrameScriptDataItem& item = newItem("holder");
  platform::IDirect3DDevice9* device = g_video->device.d3dDevice;
  g_video->device.d3dDevice = nullptr;
  const bool set = item.image().source.setSource(item, "ring", 0, nullptr);
  g_video->device.d3dDevice = device;
  EXPECT_FALSE(set);
  EXPECT_EQ(0, slots.attaches);
  EXPECT_STREQ("ring", item.image().source.texture.name);
  EXPECT_TRUE(item.image().source.allocate(item, true));
  EXPECT_EQ(1, slots.attaches);
}

TEST_F(StillFrameImageSourceTest, AColonNameIsAMovieOnlyWhenItsFlashFileExists) {
  package({FixtureSection(".flash", {FixtureFile("intro", "no movie")})});
  StillFrameScriptDataItem& item = newItem("screen");
  StillFrameImageSource& source = item.image().source;
  log.clear();
  // A file that holds no movie makes no instance.
  EXPECT_FALSE(source.setSource(item, ":Intro", 0, nullptr));
  EXPECT_TRUE(log.has("Can't allocate external renderer [intro]"));
  EXPECT_TRUE(source.isFlash());
  EXPECT_STREQ("intro", source.texture.name);
  EXPECT_FALSE(source.empty());

  log.clear();
  StillFrameScriptDataItem& other = newItem("other");
  EXPECT_FALSE(other.image().source.setSource(other, ":outro", 0, nullptr));
  EXPECT_FALSE(other.image().source.isFlash());
  EXPECT_STREQ(":outro", other.image().source.texture.name);
  EXPECT_FALSE(log.contains("external renderer"));
}

TEST_F(StillFrameImageSourceTest, AVideoCannotPlayAndNeverEnds) {
  importTexture("clip");
  StillFrameScriptDataItem& item = newItem("player");
  item.setItemRect(0.0f, 0.0f, 100.0f, 50.0f);
  SourceTestScripts scripts;
  ScriptEngine engine;
  ScriptEngine* previous = g_scriptEngine;
  g_scriptEngine = &engine;
  engine.setResourceReader(&scripts);
  ASSERT_TRUE(engine.open());
  registerImageClass(engine.state());
  ASSERT_TRUE(item.setEventHandler(ON_ACTION, "onEnd"));

  StillFrameItemImage& slot = item.image();
  slot.source.flags |= SourceBits::kVideo;
  log.clear();
  EXPECT_TRUE(slot.source.setSource(item, "clip", 0, nullptr));
  EXPECT_TRUE(log.has("Can't play video [clip] on stillframe [player]"));
  ASSERT_NE(nullptr, slot.source.texture.mainHandler);
  EXPECT_EQ(float(slot.source.texture.mainHandler->width), item.transform.width);
  EXPECT_EQ(float(slot.source.texture.mainHandler->height), item.transform.height);
  for (int frame = 0; frame < 3; ++frame) slot.checkVideoEnd(item);
  lua_getglobal(engine.state(), "ended");
  EXPECT_EQ(0, lua_tointeger(engine.state(), -1));
  lua_pop(engine.state(), 1);
  EXPECT_NE(nullptr, slot.source.texture.mainHandler);

  engine.close();
  g_scriptEngine = previous;
}

TEST_F(StillFrameImageSourceTest, AVideoThatEndsFiresOnActionOnceAndLetsGoOfItsTexture) {
  StillFrameScriptDataItem& item = newItem("player");
  SourceTestScripts scripts;
  ScriptEngine engine;
  ScriptEngine* previous = g_scriptEngine;
  g_scriptEngine = &engine;
  engine.setResourceReader(&scripts);
  ASSERT_TRUE(engine.open());
  registerImageClass(engine.state());
  ASSERT_TRUE(item.setEventHandler(ON_ACTION, "onEnd"));

  const struct {
    uint32_t flags;
    bool ended, looping;
    int fired;
  } cases[] = {
      {SourceBits::kVideo, true, false, 1},
      {SourceBits::kVideo, true, true, 0},
      {SourceBits::kVideo, false, false, 0},
      {0, true, false, 0},  // not a video source
  };
  for (const auto& c : cases) {
    SourceVideoHandler handler;
    // Attached without a texture of its own.
    handler.options = DXTextureHandler::kOptionManualAllocation;
    handler.ended = c.ended;
    handler.looping = c.looping;
    StillFrameItemImage& slot = item.image();
    slot.source.flags = c.flags;
    slot.source.texture.set(0, "clip", 0, 0, 0);
    ASSERT_TRUE(handler.attach(0, slot.source.texture, 0));
    ASSERT_EQ(0, luaL_dostring(engine.state(), "ended = 0"));
    slot.checkVideoEnd(item);
    slot.checkVideoEnd(item);
    lua_getglobal(engine.state(), "ended");
    EXPECT_EQ(c.fired, lua_tointeger(engine.state(), -1)) << c.ended << c.looping << c.flags;
    lua_pop(engine.state(), 1);
    EXPECT_EQ(c.fired == 1, slot.source.texture.mainHandler == nullptr);
    slot.source.texture.release(0);
    EXPECT_EQ(0, handler.references);
  }
  engine.close();
  g_scriptEngine = previous;
}

TEST_F(StillFrameImageSourceTest, AnAnimatedTextureHoldsItsNumberedFrames) {
  for (int frame = 0; frame < 10; ++frame) importTexture("anim000" + std::to_string(frame));
  struct Layer : StillFrameAnimLayer {
    const char* animTextureName() const override { return "anim"; }
    float animFps() const override { return 20.0f; }
  } layer;
  StillFrameScriptDataItem& item = newItem("flames");
  StillFrameItemImage& slot = item.image();
  EXPECT_TRUE(slot.setAnimatedSource(item, &layer, true, false));
  ASSERT_NE(nullptr, slot.source.texture.mainHandler);
  EXPECT_EQ("anim0000", slot.source.texture.mainHandler->name);
  EXPECT_EQ(16, slot.source.texture.frameHandlers.count());
  EXPECT_EQ(9, slot.source.frameCount());
  EXPECT_FLOAT_EQ(500.0f, slot.animDuration());
  slot.anim.pos = 0.95f;
  EXPECT_EQ(9, slot.animFrame());
  EXPECT_EQ("anim0009", slot.source.texture.frameHandlers[8]->name);
}

TEST_F(StillFrameImageSourceTest, CastToMaskCopiesTheImageUnderClampDrawnWhole) {
  importTexture("ring");
  StillFrameScriptDataItem& item = newItem("button");
  StillFrameItemImage& image = item.image();
  ASSERT_TRUE(image.source.setSource(item, "ring", 0, nullptr));
  image.x = 0.25f;
  image.dy = 0.5f;
  image.source.flags |= SourceBits::kAdditive;
  item.mask().x = 0.75f;
  item.mask().dx = 3.0f;
  EXPECT_TRUE(item.castToMask());
  const StillFrameItemImage& mask = item.mask();
  EXPECT_STREQ(">clamp>ring", mask.source.texture.name);
  EXPECT_EQ(0.0f, mask.x);
  EXPECT_EQ(0.0f, mask.y);
  EXPECT_EQ(1.0f, mask.dx);
  EXPECT_EQ(1.0f, mask.dy);
  EXPECT_NE(0u, mask.source.flags & SourceBits::kAdditive);
  EXPECT_NE(0u, item.flags & StillFrameScriptDataItem::kMaskIsImageCopy);
  EXPECT_STREQ("ring", image.source.texture.name);
  EXPECT_EQ(0.25f, image.x);
}

class StillFrameHardwareCursorTest : public StillFrameImageSourceTest {
 protected:
  void SetUp() override {
    StillFrameImageSourceTest::SetUp();
    ImageBuffer arrow;
    ASSERT_TRUE(arrow.allocateFormat(2, 2, true, false));
    for (int i = 0; i < arrow.size(); ++i) arrow.pixels()[i] = uint8_t(40 + i);
    MemoryStream png;
    ASSERT_TRUE(arrow.savePng(png));
    ImageBuffer plain;
    ASSERT_TRUE(plain.allocateForDecode(2, 2, 3));
    ASSERT_TRUE(plain.saveToFile(folder.enginePath("plain.jpg"), ImageBuffer::SAVE_JPEG, 90));
    package({FixtureSection(".png", {FixtureFile("arrow", bytesOf(png))}),
             FixtureSection(".jpg", {FixtureFile("plain", folder.readFile("plain.jpg"))})});
    savedSupport = stillFrameSettings().supportHardwareCursor;
    platform::SetCursor(nullptr);
  }
  void TearDown() override { stillFrameSettings().supportHardwareCursor = savedSupport; }

  StillFrameScriptDataItem& cursorItem(const char* image, float width, float height) {
    StillFrameScriptDataItem& item = newItem("pointer");
    item.setItemRect(0.0f, 0.0f, width, height);
    item.image().source.texture.set(0, image, 0, 0, 0);
    return item;
  }

  SourceCursorServices services;
  bool savedSupport = true;
};

TEST_F(StillFrameHardwareCursorTest, ASmallItemBecomesTheWindowsCursorWithItsHotSpot) {
  StillFrameScriptDataItem& item = cursorItem("arrow", 32.0f, 32.0f);
  log.clear();
  EXPECT_TRUE(item.castToHardwareCursor(1, 0));
  const platform::test::CursorInfo info = platform::test::cursorInfo(platform::GetCursor());
  ASSERT_TRUE(info.valid);
  EXPECT_FALSE(info.system);
  EXPECT_EQ(1, info.hotspotX);
  EXPECT_EQ(0, info.hotspotY);
  ASSERT_GE(info.pixels.size(), 4u);
  EXPECT_EQ(40, info.pixels[0]);
  EXPECT_EQ(43, info.pixels[3]);
  EXPECT_NE(0u, item.flags2 & StillFrameScriptDataItem::kHardwareCursor);
  // The use of the cached image is given back.
  TargaImageCacheEntry* entry = core.textureManager->imageCache().findEntry("arrow");
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(0, entry->useCount);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameHardwareCursorTest, ALargerOrStyledItemHidesTheCursor) {
  const struct {
    float width, height;
    const char* style;
  } cases[] = {{33.0f, 16.0f, ""}, {16.0f, 33.0f, ""}, {32.0f, 32.0f, "button"}};
  for (const auto& c : cases) {
    StillFrameScriptDataItem& item = cursorItem("arrow", c.width, c.height);
    item.style = c.style;
    platform::SetCursor(platform::LoadCursorA(platform::IDC_ARROW));
    EXPECT_TRUE(item.castToHardwareCursor(0, 0)) << c.width << "x" << c.height;
    EXPECT_EQ(nullptr, platform::GetCursor());
    EXPECT_EQ(0u, item.flags2 & StillFrameScriptDataItem::kHardwareCursor);
    items->data().deleteItem(&item);
  }
}

TEST_F(StillFrameHardwareCursorTest, AnImageThatCannotBeHadIsReported) {
  const struct {
    const char* image;
    const char* message;
    int level;
  } cases[] = {
      {"nothing", "cast2hwcursor: TGA file [nothing] not found in targa image cache", LOG_INFO},
      {"plain", "cast2hwcursor: Failed to load tga image plain", LOG_ERROR},
  };
  for (const auto& c : cases) {
    StillFrameScriptDataItem& item = cursorItem(c.image, 16.0f, 16.0f);
    platform::HCURSOR before = platform::LoadCursorA(platform::IDC_ARROW);
    platform::SetCursor(before);
    log.clear();
    EXPECT_FALSE(item.castToHardwareCursor(0, 0)) << c.image;
    EXPECT_TRUE(log.has(c.message)) << c.image;
    bool levelSeen = false;
    for (const LogMessage& m : log.messages()) levelSeen |= m.level == c.level;
    EXPECT_TRUE(levelSeen) << c.image;
    EXPECT_EQ(before, platform::GetCursor());
    EXPECT_EQ(0u, item.flags2 & StillFrameScriptDataItem::kHardwareCursor);
    items->data().deleteItem(&item);
  }
}

TEST_F(StillFrameHardwareCursorTest, TheSettingTurnsTheCastOff) {
  stillFrameSettings().supportHardwareCursor = false;
  StillFrameScriptDataItem& item = cursorItem("arrow", 16.0f, 16.0f);
  EXPECT_FALSE(item.castToHardwareCursor(0, 0));
  EXPECT_EQ(nullptr, platform::GetCursor());
  EXPECT_EQ(0u, item.flags2 & StillFrameScriptDataItem::kHardwareCursor);
}

TEST_F(StillFrameHardwareCursorTest, EachCursorMadeIsFreedOnceTheWindowShowsAnother) {
  StillFrameScriptDataItem& item = cursorItem("arrow", 64.0f, 64.0f);
  // Hiding first frees whatever an earlier cast left.
  ASSERT_TRUE(item.castToHardwareCursor(0, 0));
  const int before = platform::test::liveCursorCount();
  item.setItemRect(0.0f, 0.0f, 16.0f, 16.0f);
  ASSERT_TRUE(item.castToHardwareCursor(0, 0));
  ASSERT_TRUE(item.castToHardwareCursor(1, 1));
  EXPECT_EQ(before + 1, platform::test::liveCursorCount());
  EXPECT_EQ(1, platform::test::cursorInfo(platform::GetCursor()).hotspotX);
  item.setItemRect(0.0f, 0.0f, 64.0f, 64.0f);
  ASSERT_TRUE(item.castToHardwareCursor(0, 0));
  EXPECT_EQ(before, platform::test::liveCursorCount());
}

}  // namespace

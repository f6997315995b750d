// The interface fonts: find-or-create with the file check, the header step
// with its messages, the clock cleared after a load while the window is
// inactive, and a mutation loop over ".font4" tables.
#include "render/font_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/resource_fixture.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"
#include "tests/ui/text_font_fixture.h"

namespace {

// Takes fonts from request to loaded glyph table, against a package with one good table,
// "console", and one unreadable one, "broken". requestFont() finds or creates an item without
// loading it, fontGlyphTable() loads on first use, and the holder's flags record the outcome,
// which decides what later calls do. SetUp clears the shared header reader after saving it, and
// TearDown puts it back.
class FontResourceTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    savedReader = ZelkFontHandler::headerReader();
    ZelkFontHandler::headerReader() = nullptr;
    writePackage("art.dat", {{".font4", {{"console", textFontBytes()},
                                           {"broken", "NOT A FONT TABLE"}}}});
    ASSERT_TRUE(db.init(false));
  }
  void TearDown() override {
    ZelkFontHandler::headerReader() = savedReader;
    // The clock test ends its loop with the window inactive, so the flag is reset here, even after
    // a failed assertion.
    setClockWindowActive(true);
    ResourceTest::TearDown();
  }

  FontData fonts;
  ZelkFontHandler::HeaderReader savedReader = nullptr;
};

TEST_F(FontResourceTest, AMissingFileIsReportedOnceAndNeverLoaded) {
  LogCapture log;
  FontData::Item* font = requestFont(fonts, "Ghost");
  ASSERT_NE(nullptr, font);
  EXPECT_EQ(std::vector<std::string>{"Fail while create font data [ghost]: Resource file "
                                     "[ghost.font4] not found"},
            log.texts());
  // The item is still returned, but marked busy. That mark lasts, so the later glyph table call
  // gives null and logs nothing more.
  EXPECT_EQ(ResourceHolderBase::kBusy, font->holder.flags);
  log.clear();
  EXPECT_EQ(nullptr, fontGlyphTable(*font));
  EXPECT_EQ(font, requestFont(fonts, "ghost"));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(font->holder.headerLoaded());
}

TEST_F(FontResourceTest, FontsAreFoundByLowerCasedNameInSortedOrder) {
  LogCapture log;
  FontData::Item* console = requestFont(fonts, "CONSOLE");
  FontData::Item* broken = requestFont(fonts, "broken");
  ASSERT_NE(nullptr, console);
  EXPECT_EQ(console, requestFont(fonts, "console"));
  EXPECT_EQ(2, fonts.count());
  // "console" was requested first, yet "broken" sorts ahead of it. Three requests leave two items,
  // since "CONSOLE" and "console" are the same font.
  EXPECT_EQ(broken, fonts.items[0]);
  EXPECT_EQ(console, fonts.items[1]);
  EXPECT_TRUE(log.messages().empty());
  // Found but not loaded until asked.
  EXPECT_FALSE(console->holder.headerLoaded());
}

TEST_F(FontResourceTest, TheGlyphTableLoadsOnDemandOnce) {
  FontData::Item* font = requestFont(fonts, "console");
  ASSERT_NE(nullptr, font);
  LogCapture log;
  const FontGlyphTable* table = fontGlyphTable(*font);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(160, table->glyphs().count());
  EXPECT_EQ(34u, table->glyphOfCode(u'A'));
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded, font->holder.flags);
  EXPECT_EQ(table, fontGlyphTable(*font));
  EXPECT_TRUE(log.messages().empty());
  // Loading directly a second time is refused with a message, while fontGlyphTable() above
  // returned the same table silently.
  EXPECT_FALSE(loadFontHeader(font->holder));
  EXPECT_EQ(std::vector<std::string>{"Can't twice load font data [console] header resource: "
                                     "Already in RAM"},
            log.texts());
}

TEST_F(FontResourceTest, ABadTableFailsAndStaysUnavailable) {
  FontData::Item* font = requestFont(fonts, "broken");
  ASSERT_NE(nullptr, font);
  LogCapture log;
  EXPECT_EQ(nullptr, fontGlyphTable(*font));
  EXPECT_TRUE(log.has("Fail read font data [broken] header"));
  // A failed read leaves the holder busy with no resource, so the second request below returns
  // null without repeating the message.
  EXPECT_TRUE(font->holder.isBusy());
  EXPECT_EQ(nullptr, font->holder.resource);
  log.clear();
  EXPECT_EQ(nullptr, fontGlyphTable(*font));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(FontResourceTest, ALoadClearsTheWorldClockOnlyWhileTheWindowIsInactive) {
  // In start-up mode the holder's own clock restart does nothing.
  setClockStartupMode(true);
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    setClockWindowActive(active);
    // A new list each round forces a real load; a shared one would return the table loaded in the
    // first round and leave the clock untouched.
    FontData own;
    FontData::Item* font = requestFont(own, "console");
    ASSERT_NE(nullptr, font);
    // Both deltas start non-zero so that clearing shows: real1 drops from 0.25 to 0 in the
    // inactive round only, while real3 keeps 0.5 in both.
    time.real1.delta = 0.25;
    time.real3.delta = 0.5;
    ASSERT_NE(nullptr, fontGlyphTable(*font));
    EXPECT_EQ(active ? 0.25 : 0.0, time.real1.delta);
    EXPECT_EQ(0.5, time.real3.delta);
  }
}

TEST_F(FontResourceTest, MutatedTablesFailCleanly) {
  // SetUp cleared the reader, and this test calls loadFontHeader() on items it builds itself,
  // without requestFont().
  installFontHeaderReader();
  const std::string seed = textFontBytes();
  StreamMutator mutator(4107);
  int loaded = 0;
  for (int i = 0; i < 400; ++i) {
    // The glyph count at byte 20, the range count after the glyphs.
    const std::string bytes = mutator.mutate(seed, i % 2 ? 20 : 24 + 160 * 52);
    FontData::Item item(kFontResourceKind, "mutant");
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    LogCapture log;
    if (loadFontHeader(item.holder, &stream)) {
      ++loaded;
      auto* font = dynamic_cast<FontGlyphResource*>(item.holder.resource);
      ASSERT_NE(nullptr, font);
      ASSERT_NE(nullptr, font->glyphTable);
      // The result is ignored: a lookup in a table accepted from altered bytes only has to
      // complete.
      font->glyphTable->glyphOfCode(u'A');
    } else {
      EXPECT_EQ(nullptr, item.holder.resource);
    }
  }
  // Both outcomes must occur within the 400 rounds, or one branch above would go unchecked.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 400);
}

}  // namespace

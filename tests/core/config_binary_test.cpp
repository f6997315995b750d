/*
 * Loads configuration stores from their binary form and checks the result: data written by the
 * tests, data cut short or damaged, and the block built into the program. The form is two request
 * bytes and a category count, then for each category its name, comment and variable count, and for
 * each variable a lock byte, name, comment and value; strings carry a 16-bit length in front.
 * readBinary returns the bytes used or a negative result. loadDefaults works on a block shared by
 * all stores, so a test that exchanges it through setDefaultsBlock has to put the built-in one
 * back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/config_store.h"
#include "core/ini_syntax.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"

namespace {

// A store with two categories, a locked and an unlocked variable and
// comments, in the binary form.
MemoryStream& sampleBinary(MemoryStream& out) {
  ConfigStore store;
  store.saveRequest = 1;
  store.category("game").setComment(";game\r\n");
  ConfigVariable& id = store.category("game").variable("id", 1);
  // The text is set while the lock is 0, and the lock goes on afterwards, so that the variable
  // ends up locked with its value in place.
  id.setLock(0);
  id.setText("Jarvik");
  id.setLock(1);
  id.setComment(";the id\r\n");
  store.category("video").variable("width", 0).setText("800");
  // Writing leaves the position at the end. A caller rewinds before reading, or goes through
  // buffer().
  EXPECT_GT(store.writeBinary(out), 0);
  return out;
}

TEST(ConfigBinary, RoundTripKeepsFlagsLocksCommentsAndValues) {
  MemoryStream data;
  sampleBinary(data);
  data.seekTo(0);
  ConfigStore store;
  // A category that isn't in the data. Reading has to drop it, which the count of two below shows:
  // the content is replaced, not merged.
  store.category("stale");
  ASSERT_EQ(store.readBinary(data), data.size());
  EXPECT_EQ(store.saveRequest, 1);
  EXPECT_EQ(store.reloadRequest, 0);
  ASSERT_EQ(store.categories().size(), 2u);  // "stale" went
  const ConfigVariable* id = store.findCategory("game")->find("id");
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->isLocked());
  EXPECT_EQ(id->value(), "Jarvik");
  EXPECT_EQ(id->comment(), ";the id\r\n");
  EXPECT_EQ(store.findCategory("game")->comment(), ";game\r\n");
  EXPECT_FALSE(store.findCategory("video")->find("width")->isLocked());
}

TEST(ConfigBinary, NamesAreCutToTheirField) {
  MemoryStream data;
  const std::string longName(300, 'n');
  uint8_t flags[2] = {1, 0};
  data.writeExact(flags, 2);
  data.writeValue(uint32_t(1));
  data.writeString16(longName);
  data.writeString16("");
  data.writeValue(uint32_t(1));
  data.writeValue(uint8_t(1));
  // Ten bytes: key, a zero byte and hidden. The name ends at the zero, while the reader still has
  // to move over all ten, or the fields after it would be misread.
  data.writeString16(std::string("key\0hidden", 10));
  data.writeString16("");
  data.writeString16("value");
  data.seekTo(0);
  ConfigStore store;
  ASSERT_EQ(store.readBinary(data), data.size());
  ASSERT_EQ(store.categories().size(), 1u);
  // Of the 300 characters, 127 are kept. The result equal to the data size above shows that the
  // other 173 are skipped, not left in the way.
  EXPECT_EQ(store.categories()[0]->name(), std::string(127, 'n'));
  EXPECT_EQ(store.categories()[0]->find("key")->value(), "value");
}

TEST(ConfigBinary, EveryTruncationFailsCleanly) {
  MemoryStream data;
  sampleBinary(data);
  const std::string bytes(reinterpret_cast<const char*>(data.buffer()), size_t(data.size()));
  LogCapture log;
  // Runs from an empty source to one byte short of the whole. No prefix is accepted, since the
  // counts and lengths already read promise more than follows.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    MemoryStream part(bytes.data(), int32_t(cut));
    ConfigStore store;
    EXPECT_LT(store.readBinary(part), 0) << cut;
  }
  EXPECT_TRUE(log.has("Configuration data is truncated or malformed"));
}

TEST(ConfigBinary, CorruptBytesNeverReadOutsideTheData) {
  MemoryStream data;
  sampleBinary(data);
  std::string bytes(reinterpret_cast<const char*>(data.buffer()), size_t(data.size()));
  LogCapture log;
  std::srand(7);
  for (int round = 0; round < 2000; ++round) {
    std::string mutated = bytes;
    // Overwrites three bytes, perhaps the same one twice, and keeps the size, so the damage can
    // fall on counts, lengths, locks and text alike.
    for (int n = 0; n < 3; ++n) mutated[size_t(std::rand()) % mutated.size()] = char(std::rand());
    MemoryStream part(mutated.data(), int32_t(mutated.size()));
    ConfigStore store;
    int32_t got = store.readBinary(part);
    // Damage inside a text can still load, so success is allowed here and the upper bound is what
    // gets checked.
    EXPECT_LE(got, int32_t(mutated.size()));
  }
  // A count far beyond the data ends at the first failed read.
  MemoryStream huge;
  uint8_t flags[2] = {0, 0};
  huge.writeExact(flags, 2);
  huge.writeValue(uint32_t(0xFFFFFFFF));
  huge.seekTo(0);
  ConfigStore store;
  EXPECT_LT(store.readBinary(huge), 0);
}

// The readable source of the built-in configuration, parsed here as text.
void readBuiltInSource(ConfigStore& store) {
  // A null root means the current folder. If the file isn't found there, no lines are read and the
  // expectation below reports it.
  const char* root = testSourceDir();
  std::ifstream in(std::string(root ? root : ".") + "/core/default_config.ini");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_FALSE(lines.empty());
  store.parseText(lines, false, false);
}

TEST(ConfigBinary, BuiltInBlockLoadsItsSourceAllLocked) {
  ConfigStore store;
  LogCapture log;
  ASSERT_TRUE(store.loadDefaults());
  EXPECT_EQ(store.saveRequest, 1);
  EXPECT_EQ(store.reloadRequest, 0);
  EXPECT_EQ(store.categories().size(), 13u);
  ConfigStore source;
  readBuiltInSource(source);
  size_t count = 0;
  // Goes from the text to the block: whatever the text sets must be in the block with the same
  // value and comment. An extra key in the block would not show here; the table of categories and
  // key counts further down catches that.
  for (const auto& cat : source.categories()) {
    ASSERT_NE(store.findCategory(cat->name()), nullptr) << cat->name();
    for (const auto& var : cat->variables()) {
      const ConfigVariable* loaded = store.findCategory(cat->name())->find(var->name());
      ASSERT_NE(loaded, nullptr) << var->name();
      EXPECT_EQ(loaded->value(), var->value());
      // The comment lines above a key come with it, as the parser keeps them.
      EXPECT_EQ(loaded->comment(), var->comment()) << var->name();
      ++count;
    }
  }
  for (const auto& cat : store.categories()) {
    for (const auto& var : cat->variables()) EXPECT_TRUE(var->isLocked()) << var->name();
  }
  // Without this, a source with no variables would pass, as the loops would compare nothing.
  EXPECT_GT(count, 0u);
  EXPECT_EQ(store.readString("game", "company", ""), "Fenwold");
  EXPECT_EQ(store.readString("game", "id", ""), "Jarvik");
  EXPECT_EQ(store.findCategory("keyboard")->variables().size(), 12u);
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConfigBinary, BuiltInBlockHoldsTheStartUpKeysWithTheirValues) {
  ConfigStore store;
  ASSERT_TRUE(store.loadDefaults());
  struct Key {
    const char* section;
    const char* key;
    const char* value;  // nullptr: the key must be absent
  };
  const Key keys[] = {
      // The per-user folder, the game id and the language.
      {"game", "company", "Fenwold"},
      {"game", "id", "Jarvik"},
      {"game", "lang", "en"},
      {"game", "reglang", nullptr},
      {"game", "debug_lang", nullptr},
      // Keyboard layouts by language.
      {"keyboard", "bg", "00000402"},
      {"keyboard", "da", "00000406"},
      {"keyboard", "de", "00000407"},
      {"keyboard", "default", "00000409"},
      {"keyboard", "en", "00000409"},
      {"keyboard", "es", "00000c0a"},
      {"keyboard", "fr", "0000040c"},
      {"keyboard", "it", "00000410"},
      {"keyboard", "lv", "00000426"},
      {"keyboard", "pl", "00000415"},
      {"keyboard", "pt", "00000416"},
      {"keyboard", "ru", "00000419"},
      // Of the debug switches only these two are set; the rest keep their
      // code defaults.
      {"debug", "script_call_log", "no"},
      {"debug", "sfmodule_log", "yes"},
      {"debug", "input_log", nullptr},
      {"debug", "resource_log", nullptr},
      {"debug", "quest_log", nullptr},
      {"debug", "enable_script_msg", nullptr},
      {"debug", "enable_script_debug_msg", nullptr},
      {"debug", "enable_script_log_msg", nullptr},
      {"debug", "sf_style_log", nullptr},
      {"debug", "character_animator_log", nullptr},
      {"debug", "triggers_log", nullptr},
      {"debug", "camera_log", nullptr},
      {"debug", "actions_log", nullptr},
      {"debug", "controller_log", nullptr},
      {"debug", "physics_log", nullptr},
      {"debug", "sound_log", nullptr},
      {"debug", "animation_event", nullptr},
      // Image export.
      {"export", "jpg_quality", "78"},
      {"export", "flash_lossless_max_side", "300"},
      {"export", "flash_jpg_quality", "78"},
      {"export", "flash_lossless", "yes"},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(std::string(k.section) + "." + k.key);
    const ConfigCategory* category = store.findCategory(k.section);
    ASSERT_NE(nullptr, category);
    const ConfigVariable* variable = category->find(k.key);
    // An absent key still needs its category, which was asserted above. The row ends here because
    // the checks that follow read through the variable.
    if (!k.value) {
      EXPECT_EQ(nullptr, variable);
      continue;
    }
    ASSERT_NE(nullptr, variable);
    EXPECT_TRUE(variable->isLocked());
    EXPECT_EQ(k.value, variable->value());
  }
}

// The block's categories and how many keys each holds. Of a category's keys
// only those the engine's readers take from here are set; the others (every
// key of script and video among them) stay out, so that "setup.ini" or the
// code default supplies them.
TEST(ConfigBinary, BuiltInBlockHoldsItsCategoriesWithTheirKeys) {
  ConfigStore store;
  ASSERT_TRUE(store.loadDefaults());
  struct Row {
    const char* category;
    size_t keys;      // set in the block
    size_t capacity;  // the most the category holds
  };
  const Row rows[] = {
      {"camera", 1, 1},      {"console", 3, 3},          {"debug", 6, 11},
      {"debug-functions", 0, 2}, {"export", 4, 20},      {"game", 8, 10},
      {"keyboard", 12, 12},  {"render", 2, 4},           {"script", 0, 72},
      {"setup-defaults", 5, 5}, {"sound", 1, 1},         {"stillframe", 8, 8},
      {"video", 0, 2},
  };
  // Equal counts, and then each row found by name, leave no room for a category missing from the
  // table.
  ASSERT_EQ(std::size(rows), store.categories().size());
  size_t total = 0, capacity = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.category);
    const ConfigCategory* category = store.findCategory(row.category);
    ASSERT_NE(nullptr, category);
    EXPECT_EQ(row.keys, category->variables().size());
    EXPECT_LE(row.keys, row.capacity);
    EXPECT_EQ("", category->comment());
    for (const auto& var : category->variables()) {
      EXPECT_TRUE(var->isLocked()) << var->name();
      EXPECT_TRUE(var->hasValue()) << var->name();
    }
    total += row.keys;
    capacity += row.capacity;
  }
  // The rows add up as 1 + 3 + 6 + 4 + 8 + 12 + 2 + 5 + 1 + 8 = 50, with debug-functions, script
  // and video adding none. A key added to the block changes both its row and this total.
  EXPECT_EQ(50u, total);
  EXPECT_EQ(151u, capacity);
  // The two debug names are this game's content: the crate's sparks and the
  // menu's start button.
  EXPECT_EQ("sparks", store.readString("debug", "debug_particle_name", ""));
  EXPECT_EQ("btn_start", store.readString("debug", "debug_sf_name", ""));
  // A packed comment is the store's form of the lines above the key.
  EXPECT_EQ("; Seconds a button must be held for a drag to start (code default 0.75).\r\n",
            store.findCategory("stillframe")->find("mouse_hold_start_time")->comment());
}

TEST(ConfigBinary, LoadDefaultsReplacesTheContentEachTime) {
  ConfigStore store;
  ASSERT_TRUE(store.loadDefaults());
  // Added after the first load, so it is gone after the second if the content is replaced rather
  // than added to.
  store.category("options").variable("volume", 0).setText("0.3");
  ASSERT_TRUE(store.loadDefaults());
  EXPECT_EQ(store.findCategory("options"), nullptr);
}

TEST(ConfigBinary, UnreadableDefaultsBlockFails) {
  const uint8_t garbage[] = {1, 200, 0, 0, 0, 50, 0, 0, 0, 1, 2, 3};
  // A static setting that reaches stores created later as well. This first try has a length of 0,
  // so the block is empty.
  ConfigStore::setDefaultsBlock(garbage, 0);
  ConfigStore store;
  LogCapture log;
  EXPECT_FALSE(store.loadDefaults());
  ConfigStore::setDefaultsBlock(garbage, int32_t(sizeof(garbage)));
  EXPECT_FALSE(store.loadDefaults());
  EXPECT_FALSE(log.messages().empty());
  // Null brings the built-in block back, as the load below confirms. Without this step later tests
  // in the same process would load the garbage.
  ConfigStore::setDefaultsBlock(nullptr, 0);
  EXPECT_TRUE(store.loadDefaults());
}

}  // namespace

namespace {

// One category of two variables in the binary form, field by field.
const std::string kOneCategory =
    hex("01") +                  // save request
    hex("00") +                  // reload request
    hex("01 00 00 00") +         // category count
    hex("04 00") + "game" +      // category name
    hex("07 00") + ";game\r\n" + // category comment
    hex("02 00 00 00") +         // variable count
    hex("01") +                  // lock: system setting
    hex("02 00") + "id" +        // name
    hex("00 00") +               // no comment
    hex("06 00") + "Jarvik" +    // value
    hex("00") +                  // lock: user option
    hex("04 00") + "mode" +      // name
    hex("0b 00") + ";the mode\r\n" +  // comment
    hex("03 00") + "off";        // value

}  // namespace

TEST(ConfigBinary, GoldenCategoryReadsAndWritesItsBytes) {
  // The sum is 2 request bytes, 4 for the category count, 6 + 9 + 4 for the category's name,
  // comment and variable count, 15 for id and 25 for mode. The read and the write below must both
  // return this total.
  ASSERT_EQ(65u, kOneCategory.size());
  MemoryStream in(kOneCategory.data(), int32_t(kOneCategory.size()));
  ConfigStore store;
  store.category("stale");
  ASSERT_EQ(65, store.readBinary(in));
  EXPECT_EQ(1, store.saveRequest);
  EXPECT_EQ(0, store.reloadRequest);
  ASSERT_EQ(1u, store.categories().size());
  const ConfigCategory* game = store.findCategory("game");
  ASSERT_NE(nullptr, game);
  EXPECT_EQ(";game\r\n", game->comment());
  ASSERT_EQ(2u, game->variables().size());
  const ConfigVariable* id = game->find("id");
  ASSERT_NE(nullptr, id);
  EXPECT_EQ(1, id->lock());
  EXPECT_EQ("", id->comment());
  EXPECT_EQ("Jarvik", id->value());
  const ConfigVariable* mode = game->find("mode");
  ASSERT_NE(nullptr, mode);
  EXPECT_EQ(0, mode->lock());
  EXPECT_EQ(";the mode\r\n", mode->comment());
  EXPECT_EQ("off", mode->value());

  MemoryStream out;
  // Writing keeps the order of the variables and their locks, so the bytes match those that were
  // read. Comparing in hex makes a mismatch readable.
  EXPECT_EQ(65, store.writeBinary(out));
  EXPECT_EQ(hexOf(kOneCategory),
            hexOf(std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()))));
}

TEST(ConfigBinary, GoldenCategoryCutAnywhereFails) {
  LogCapture log;
  for (size_t cut = 0; cut < kOneCategory.size(); ++cut) {
    MemoryStream in(kOneCategory.data(), int32_t(cut));
    ConfigStore store;
    EXPECT_EQ(-1, store.readBinary(in)) << cut;
  }
  // One message for each cut from 0 to 64, so 65 in all. A failure that logged nothing, or logged
  // twice, would break the count.
  EXPECT_EQ(int(kOneCategory.size()), log.count("Configuration data is truncated or malformed"));
}

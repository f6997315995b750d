#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/config_store.h"
#include "core/ini_syntax.h"
#include "core/memory_stream.h"
#include "tests/support/test_support.h"

namespace {

// A store with two categories, a locked and an unlocked variable and
// comments, in the binary form.
MemoryStream& sampleBinary(MemoryStream& out) {
  ConfigStore store;
  store.saveRequest = 1;
  store.category("game").setComment(";game\r\n");
  ConfigVariable& id = store.category("game").variable("id", 1);
  id.setLock(0);
  id.setText("Jarvik");
  id.setLock(1);
  id.setComment(";the id\r\n");
  store.category("video").variable("width", 0).setText("800");
  EXPECT_GT(store.writeBinary(out), 0);
  return out;
}

TEST(ConfigBinary, RoundTripKeepsFlagsLocksCommentsAndValues) {
  MemoryStream data;
  sampleBinary(data);
  data.seekTo(0);
  ConfigStore store;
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
  data.writeString16(std::string("key\0hidden", 10));
  data.writeString16("");
  data.writeString16("value");
  data.seekTo(0);
  ConfigStore store;
  ASSERT_EQ(store.readBinary(data), data.size());
  ASSERT_EQ(store.categories().size(), 1u);
  EXPECT_EQ(store.categories()[0]->name(), std::string(127, 'n'));
  EXPECT_EQ(store.categories()[0]->find("key")->value(), "value");
}

TEST(ConfigBinary, EveryTruncationFailsCleanly) {
  MemoryStream data;
  sampleBinary(data);
  const std::string bytes(reinterpret_cast<const char*>(data.buffer()), size_t(data.size()));
  LogCapture log;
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
    for (int n = 0; n < 3; ++n) mutated[size_t(std::rand()) % mutated.size()] = char(std::rand());
    MemoryStream part(mutated.data(), int32_t(mutated.size()));
    ConfigStore store;
    int32_t got = store.readBinary(part);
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
  for (const auto& cat : source.categories()) {
    ASSERT_NE(store.findCategory(cat->name()), nullptr) << cat->name();
    for (const auto& var : cat->variables()) {
      const ConfigVariable* loaded = store.findCategory(cat->name())->find(var->name());
      ASSERT_NE(loaded, nullptr) << var->name();
      EXPECT_EQ(loaded->value(), var->value());
      ++count;
    }
  }
  for (const auto& cat : store.categories()) {
    for (const auto& var : cat->variables()) EXPECT_TRUE(var->isLocked()) << var->name();
  }
  EXPECT_GT(count, 0u);
  EXPECT_EQ(store.readString("game", "company", ""), "Fenwold");
  EXPECT_EQ(store.readString("game", "id", ""), "Jarvik");
  EXPECT_EQ(store.findCategory("keyboard")->variables().size(), 12u);
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConfigBinary, LoadDefaultsReplacesTheContentEachTime) {
  ConfigStore store;
  ASSERT_TRUE(store.loadDefaults());
  store.category("options").variable("volume", 0).setText("0.3");
  ASSERT_TRUE(store.loadDefaults());
  EXPECT_EQ(store.findCategory("options"), nullptr);
}

TEST(ConfigBinary, UnreadableDefaultsBlockFails) {
  const uint8_t garbage[] = {1, 200, 0, 0, 0, 50, 0, 0, 0, 1, 2, 3};
  ConfigStore::setDefaultsBlock(garbage, 0);
  ConfigStore store;
  LogCapture log;
  EXPECT_FALSE(store.loadDefaults());
  ConfigStore::setDefaultsBlock(garbage, int32_t(sizeof(garbage)));
  EXPECT_FALSE(store.loadDefaults());
  EXPECT_FALSE(log.messages().empty());
  ConfigStore::setDefaultsBlock(nullptr, 0);
  EXPECT_TRUE(store.loadDefaults());
}

}  // namespace

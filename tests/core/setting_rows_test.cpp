// Settings as rows: a table reads every row of every section in order with
// its code default, each field keeps what its row's keep function makes of
// the value, and the same rows give a settings object its defaults.
#include "core/setting_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/config_store.h"

namespace {

struct Sample {
  int32_t count = -1;
  float scale = -1.0f;
  double period = -1.0;
  bool on = false;
  std::string name = "unset";
  float levels[2] = {-1.0f, -1.0f};
};

// Whatever the value, a keep function sees it with its row.
std::vector<std::string> g_kept;

int32_t keepEven(int32_t value, const SettingRow& row) {
  g_kept.push_back(std::string(row.key()) + "=" + std::to_string(value));
  return value - value % 2;
}

double keepPeriod(float rate, const SettingRow& row) {
  if (!(rate >= 1.0f)) rate = 1.0f;
  return 1.0 / double(rate);
}

float keepMagnitude(float value, const SettingRow& row) {
  return std::isfinite(value) ? std::fabs(value) : row.floatDefault();
}

SettingTable sampleTable(Sample& s) {
  return {{"first",
           {{&s.count, "count", 7, keepEven},
            {&s.scale, "scale", 1.5f, keepMagnitude},
            {&s.period, "rate", 20.0f, keepPeriod},
            {&s.on, "on", true}}},
          {"second",
           {{&s.name, "name", "plain"},
            {&s.levels[0], "level[0]", 0.25f},
            {&s.levels[1], "level[1]", 0.75f}}}};
}

// The options file's lines over an empty store.
void fill(ConfigStore& store, const std::vector<std::string>& lines) {
  store.parseText(lines, false, false);
}

}  // namespace

TEST(SettingRows, EachRowReadsItsSectionsKeyOrItsDefaultAndKeepsWhatItsRuleSays) {
  struct Case {
    const char* name;
    std::vector<std::string> ini;
    int32_t count;
    float scale;
    double period;
    bool on;
    std::string text;
    float level0, level1;
  };
  const std::vector<Case> cases = {
      {"nothing set: the defaults through their rules", {}, 6, 1.5f, 1.0 / 20.0, true, "plain",
       0.25f, 0.75f},
      {"every key set",
       {"[first]", "count = 9", "scale = -2,5", "rate = 40", "on = no", "[second]",
        "name = other", "level[0] = 1", "level[1] = 2"},
       8, 2.5f, 1.0 / 40.0, false, "other", 1.0f, 2.0f},
      {"keys of the wrong section stay unread",
       {"[second]", "count = 9", "[first]", "name = other"}, 6, 1.5f, 1.0 / 20.0, true, "plain",
       0.25f, 0.75f},
      {"a rate below one and a text that is no number", {"[first]", "rate = 0,5", "scale = x"},
       6, 12345.0f, 1.0, true, "plain", 0.25f, 0.75f},
      {"no number at all for the rate", {"[first]", "rate = nan"}, 6, 1.5f, 1.0, true, "plain",
       0.25f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigStore store;
    fill(store, c.ini);
    Sample s;
    g_kept.clear();
    readSettingTable(store, sampleTable(s));
    EXPECT_EQ(c.count, s.count);
    EXPECT_FLOAT_EQ(c.scale, s.scale);
    EXPECT_DOUBLE_EQ(c.period, s.period);
    EXPECT_EQ(c.on, s.on);
    EXPECT_EQ(c.text, s.name);
    EXPECT_FLOAT_EQ(c.level0, s.levels[0]);
    EXPECT_FLOAT_EQ(c.level1, s.levels[1]);
    ASSERT_EQ(1u, g_kept.size());
    EXPECT_EQ("count=" + std::to_string(c.count == 8 ? 9 : 7), g_kept[0]);
  }
}

TEST(SettingRows, ReadingCreatesEveryMissingKeyLockedAndWithoutAValue) {
  ConfigStore store;
  fill(store, {"[second]", "name = given"});
  Sample s;
  readSettingTable(store, sampleTable(s));
  for (const char* section : {"first", "second"}) {
    const ConfigCategory* category = store.findCategory(section);
    ASSERT_NE(nullptr, category) << section;
    for (const auto& v : category->variables()) {
      if (v->name() == "name") {
        EXPECT_FALSE(v->isLocked()) << "the options file's own key stays the player's";
        EXPECT_EQ("given", v->value());
      } else {
        EXPECT_TRUE(v->isLocked()) << v->name();
        EXPECT_FALSE(v->hasValue()) << v->name();
      }
    }
  }
  EXPECT_EQ(4u, store.findCategory("first")->variables().size());
  EXPECT_EQ(3u, store.findCategory("second")->variables().size());
}

TEST(SettingRows, TheDefaultsAreTheRowsDefaultsThroughTheirRulesWithoutAStore) {
  Sample s;
  g_kept.clear();
  setSettingDefaults(sampleTable(s));
  EXPECT_EQ(6, s.count);
  EXPECT_FLOAT_EQ(1.5f, s.scale);
  EXPECT_DOUBLE_EQ(1.0 / 20.0, s.period);
  EXPECT_TRUE(s.on);
  EXPECT_EQ("plain", s.name);
  EXPECT_FLOAT_EQ(0.25f, s.levels[0]);
  EXPECT_FLOAT_EQ(0.75f, s.levels[1]);
  EXPECT_EQ((std::vector<std::string>{"count=7"}), g_kept);
}

TEST(SettingRows, TheRowsSayTheirTypesKeysAndDefaults) {
  Sample s;
  const SettingTable table = sampleTable(s);
  ASSERT_EQ(2u, table.size());
  const std::vector<SettingRow>& first = table[0].rows;
  ASSERT_EQ(4u, first.size());
  EXPECT_EQ(SettingType::kInt, first[0].type());
  EXPECT_EQ(7, first[0].intDefault());
  EXPECT_EQ(SettingType::kFloat, first[1].type());
  EXPECT_EQ(SettingType::kDouble, first[2].type());
  EXPECT_FLOAT_EQ(20.0f, first[2].floatDefault());
  EXPECT_EQ(SettingType::kBool, first[3].type());
  EXPECT_TRUE(first[3].boolDefault());
  EXPECT_EQ(SettingType::kText, table[1].rows[0].type());
  EXPECT_STREQ("plain", table[1].rows[0].textDefault());
  EXPECT_STREQ("level[1]", table[1].rows[2].key());
}

TEST(SettingRows, KeepBetweenHoldsAnIntToItsBounds) {
  Sample s;
  const SettingRow row(&s.count, "side", 320, keepSettingBetween<1, 8192>);
  struct Case {
    int32_t value, kept;
  } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {320, 320}, {8192, 8192}, {8193, 8192}, {1 << 30, 8192}};
  for (const Case& c : cases) EXPECT_EQ(c.kept, (keepSettingBetween<1, 8192>(c.value, row)));
}

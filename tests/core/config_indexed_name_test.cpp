// Variable names with one bracketed index ("time[CacheRenderTime_MESH]"):
// accepted from code and from the text form and written back as they are,
// while brackets anywhere else are still refused.
#include <gtest/gtest.h>

#include <string>

#include "core/config_store.h"
#include "core/text_lines.h"
#include "tests/support/test_support.h"

TEST(ConfigIndexedName, WhichNamesAreAccepted) {
  struct Case {
    const char* name;
    bool variable;
  } cases[] = {
      {"render_cache_time[CacheRenderTime_MESH]", true},
      {"a[1]", true},
      {"plain", true},
      {"[a]", false},     // would open a category line
      {"a[]", false},     // no index
      {"a[b]c", false},   // text after the index
      {"a[b[c]]", false}, // nested
      {"a]b[", false},
      {"a[b", false},
      {"a[b=c]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.variable, isConfigName(c.name));
    ConfigStore store;
    LogCapture log;
    store.category("render-cache").variable(c.name, 0).setText("5");
    EXPECT_EQ(c.variable ? 1u : 0u, store.findCategory("render-cache")->variables().size());
    // A category never takes a bracket, indexed or not.
    const std::string category = std::string("cat") + c.name;
    store.category(category);
    if (category.find_first_of("[]") != std::string::npos) {
      EXPECT_EQ(nullptr, store.findCategory(category));
    }
  }
}

TEST(ConfigIndexedName, ReadFromTheTextFormAndWrittenBack) {
  ConfigStore store;
  LogCapture log;
  store.parseText({"[render-cache]", "render_cache_time[CacheRenderTime_MESH] = 12.5",
                   "enable_render_caching[CacheRenderTime_MESH] = off"},
                  false, false);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FLOAT_EQ(12.5f, store.readFloat("render-cache", "render_cache_time[CacheRenderTime_MESH]", 30.0f));
  EXPECT_FALSE(store.readBool("render-cache", "enable_render_caching[CacheRenderTime_MESH]", true));

  ConfigStore back;
  TextLines lines;
  lines.split(store.iniText(0), true);
  back.parseText(lines.lines(), false, false);
  EXPECT_FLOAT_EQ(12.5f, back.readFloat("render-cache", "render_cache_time[CacheRenderTime_MESH]", 30.0f));
}

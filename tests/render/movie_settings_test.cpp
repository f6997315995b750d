// The movie-texture settings reader: section movie's fade time of a
// stopping movie's sound, with its default when the key or the whole store
// is missing.
#include "render/movie_settings.h"

#include <gtest/gtest.h>

#include "core/config_store.h"

TEST(MovieSettings, ReadsTheSoundFadeTimeOfSectionMovie) {
  struct Case {
    bool store;        // false: no configuration store at all
    const char* line;  // null: section movie without the key
    float seconds;
  };
  const Case cases[] = {
      {true, "sound_fadein_time = 2.5", 2.5f},
      {true, "sound_fadein_time = 0", 0.0f},
      {true, nullptr, 1.0f},
      {false, nullptr, 1.0f},
  };
  ConfigStore* saved = g_config;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : (c.store ? "no key" : "no store"));
    // A value left from before must not survive the next reading.
    movieSettings().soundFadeinTime = 7.0f;
    ConfigStore config;
    if (c.line) config.parseText({"[movie]", c.line}, false, false);
    g_config = c.store ? &config : nullptr;
    readMovieSettings();
    EXPECT_FLOAT_EQ(c.seconds, movieSettings().soundFadeinTime);
  }
  g_config = saved;
  movieSettings() = MovieSettings();
}

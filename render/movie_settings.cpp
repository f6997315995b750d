// The movie-texture settings and their reader.
#include "render/movie_settings.h"

#include "core/config_store.h"

MovieSettings& movieSettings() {
  static MovieSettings settings;
  return settings;
}

void readMovieSettings() {
  MovieSettings& s = movieSettings();
  if (!g_config) {
    s = MovieSettings();
    return;
  }
  s.soundFadeinTime = g_config->readFloat("movie", "sound_fadein_time", 1.0f);
}

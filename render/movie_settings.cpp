// The movie-texture settings and their reader.
#include "render/movie_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Binds each setting to its key and code default in one table, used by both the constructor and
// the reader, so a new setting needs its field and one row here.
SettingTable movieTable(MovieSettings& s) {
  return {{"movie", {{&s.soundFadeinTime, "sound_fadein_time", 1.0f}}}};
}

}  // namespace

MovieSettings::MovieSettings() { setSettingDefaults(movieTable(*this)); }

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
  readSettingTable(*g_config, movieTable(s));
}

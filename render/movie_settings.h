// The movie-texture settings of section movie, read at the configuration
// pass; a stopping movie fades its sound out over this time.
#pragma once

struct MovieSettings {
  // Seconds over which a movie's sound fades out when the movie stops.
  float soundFadeinTime = 1.0f;
};

MovieSettings& movieSettings();
// Reads the keys with their code defaults; run at every configuration pass.
void readMovieSettings();

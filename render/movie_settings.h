// The movie-texture settings of section movie, read at the configuration
// pass; a stopping movie fades its sound out over this time.
#pragma once

struct MovieSettings {
  // Every setting at its code default (the rows of the reader).
  MovieSettings();

  // Seconds over which a movie's sound fades out when the movie stops.
  float soundFadeinTime;
};

MovieSettings& movieSettings();
// Reads the keys with their code defaults; run at every configuration pass.
void readMovieSettings();

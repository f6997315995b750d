// The options object. Thin stand-in until the options land: loading takes
// the video defaults and the video options of "setup.ini" into the video
// system's current profile, and binds the virtual buttons to their defaults
// and then to the player's keys (game_setup.cpp); nothing else is applied.
#pragma once

class GameSetup {
 public:
  bool load(int applyVideo);
};

extern GameSetup* g_gameSetup;

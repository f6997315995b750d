// The options object. Thin stand-in until the options land: loading applies nothing.
#pragma once

class GameSetup {
 public:
  bool load(int applyVideo) { return true; }
};

extern GameSetup* g_gameSetup;

// Light sets. Thin stand-in until geometry lands.
#pragma once

class LightSetLibrary {
 public:
  bool init() { return true; }
  void release() {}
};

extern LightSetLibrary* g_lightSets;

// Sky settings data. Thin stand-in until the sky lands.
#pragma once

class SkyDataManager {
 public:
  bool init() { return true; }
  void release() {}
};

extern SkyDataManager* g_skyData;

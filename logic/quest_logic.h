// The quest runtime. Thin stand-in until quests land: it never has work.
#pragma once

#include <cstdint>

class DataStream;

class QuestLogic {
 public:
  // Runs pending quest commands; true when it did work.
  bool run() { return false; }
  void release() {}
  // The quest runtime's section of a saved game: empty until quests land.
  int32_t write(DataStream& stream) const { return 0; }
  int32_t read(DataStream& stream) { return 0; }
};

extern QuestLogic* g_questLogic;

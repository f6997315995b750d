// The quest runtime. Thin stand-in until quests land: it never has work.
#pragma once

class QuestLogic {
 public:
  // Runs pending quest commands; true when it did work.
  bool run() { return false; }
  void release() {}
};

extern QuestLogic* g_questLogic;

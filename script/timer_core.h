// Script timers. Thin stand-in until the timers land: none exist.
#pragma once

struct TimeFrame;

class TimerCoreAPI {
 public:
  void update(const TimeFrame& frame) {}
  void deleteAll() {}
  int count() const { return 0; }
};

extern TimerCoreAPI* g_timers;

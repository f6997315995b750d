// The frame passes' log.
#include "render/frame_pass_log.h"

#include "core/log.h"
#include "platform/clock.h"

namespace {

// Times nested passes with a stack of start counters: passBegins stores one at the current depth,
// and passEnds pops it and logs the difference. logFramePasses connects the single static log to
// the observer pointer.
int64_t counterNow() {
  int64_t now = 0;
  platform::QueryPerformanceCounter(&now);
  return now;
}

FramePassLog& passLog() {
  static FramePassLog log;
  return log;
}

}  // namespace

void FramePassLog::passBegins(FramePass) {
  if (m_open < kDepth) m_starts[m_open] = counterNow();
  ++m_open;
}

void FramePassLog::passEnds(FramePass pass) {
  if (m_open == 0) return;
  --m_open;
  // Depth is counted beyond kDepth to keep begins and ends paired: a ninth nested pass returns
  // here untimed.
  if (m_open >= kDepth) return;
  int64_t frequency = 1;
  platform::QueryPerformanceFrequency(&frequency);
  const double ms = double(counterNow() - m_starts[m_open]) * 1000.0 / double(frequency);
  logInfo("Frame pass [%s]: %.3f ms", framePassName(pass), ms);
}

void logFramePasses(bool on) {
  FramePassObserver*& observer = frame_passes::g_observer;
  if (on && !observer) observer = &passLog();
  if (!on && observer == &passLog()) observer = nullptr;
}

// An idle frame of the input (no key, no motion) against the part of it
// that must run every frame whatever happens:
//   BM_IdleUpdate            InputSystem::update with the default mouse and
//                            keyboard started and bound: both devices read,
//                            the button timing pass, the pointer following
//                            the system cursor, the motion routing
//                 /          InputVirtualButton::update of the same button
//                            table, the timing pass alone
// Target: the idle frame within 2x of the button pass.
#include <benchmark/benchmark.h>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "input/input_system.h"

namespace {

class BenchInput {
 public:
  BenchInput() {
    m_started = input.start();
    input.buttons().bindDefaults();
    for (int i = 0; i < HANDLER_COUNT; ++i) input.buttons().handlers[i] = buttonHandlerName(i);
    input.resetForScene(frame);
  }
  ~BenchInput() { input.stop(); }
  bool started() const { return m_started; }

  // The next frame, 60 per second of real time.
  const TimeFrame& next() {
    frame.system().total += 1.0 / 60.0;
    return frame;
  }

  InputSystem input;
  TimeFrame frame;

 private:
  bool m_started = false;
};

BenchInput& bench() {
  static BenchInput b;
  return b;
}

void BM_IdleUpdate(benchmark::State& state) {
  BenchInput& b = bench();
  if (!b.started()) state.SkipWithError("the input did not start");
  for (auto _ : state) b.input.update(b.next());
}
BENCHMARK(BM_IdleUpdate);

void BM_IdleUpdate_Baseline_ButtonPass(benchmark::State& state) {
  BenchInput& b = bench();
  for (auto _ : state) b.input.buttons().update(b.next());
}
BENCHMARK(BM_IdleUpdate_Baseline_ButtonPass);

}  // namespace

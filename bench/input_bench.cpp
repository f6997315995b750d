// An idle frame of the input (no key, no motion) against the part of it
// that must run every frame whatever happens:
//   BM_IdleUpdate            InputSystem::update with the default mouse and
//                            keyboard started and bound: both devices read,
//                            the button timing pass, the pointer following
//                            the system cursor, the motion routing
//                 /          InputVirtualButton::update of the same button
//                            table, the timing pass alone
//   BM_IdleUpdate_Floor_ReadsAndPass
//                            the work no idle frame can skip: each device's
//                            Acquire, Poll and buffered read (empty), one
//                            GetCursorPos and the button pass
// Target: the idle frame within 2x of the button pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "input/input_system.h"
#include "platform/window.h"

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

void BM_IdleUpdate_Floor_ReadsAndPass(benchmark::State& state) {
  BenchInput& b = bench();
  if (!b.started()) state.SkipWithError("the input did not start");
  DirectInputDevices& devices = b.input.devices();
  std::vector<platform::IDirectInputDevice8A*> read;
  for (int i = 0; i < devices.count(); ++i) {
    if (devices.device(i).device) read.push_back(devices.device(i).device);
  }
  std::vector<platform::DIDEVICEOBJECTDATA> records(InputDevice::kReadRecords);
  for (auto _ : state) {
    for (platform::IDirectInputDevice8A* d : read) {
      d->Acquire();
      d->Poll();
      uint32_t n = InputDevice::kReadRecords;
      d->GetDeviceData(sizeof(platform::DIDEVICEOBJECTDATA), records.data(), &n, 0);
      benchmark::DoNotOptimize(n);
    }
    platform::POINT cursor;
    platform::GetCursorPos(&cursor);
    benchmark::DoNotOptimize(cursor);
    b.input.buttons().update(b.next());
  }
  state.counters["devices"] = double(read.size());
}
BENCHMARK(BM_IdleUpdate_Floor_ReadsAndPass);

}  // namespace

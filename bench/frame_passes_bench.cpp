// The sample's frames on the OpenGL device with its shader programs, pass by
// pass: the game runs the sample's run-time root (made by the target
// sample_runtime) at the effects profile (sample/profiles/effects), once on
// a 1920 x 1080 and once on a 1280 x 720 desktop, and at two points of its
// story runs the benchmarks below on the frame as it stands:
//   play      the play, a few frames after the move keys drive crate_far
//   effects   the effects scene under its camera, a few frames after the
//             rain began falling
//   BM_Frame/<point>/<size>        the frame as the main loop draws it, the
//                                  render core's frame and its present;
//                                  frames a second, and the main thread's
//                                  processor time a frame
//   BM_FramePasses/<point>/<size>  the same frame with a timestamp query
//                                  (D3DQUERYTYPE_TIMESTAMP, in a
//                                  TIMESTAMPDISJOINT bracket, counted in
//                                  TIMESTAMPFREQ) at every begin and end of
//                                  a pass (render/frame_passes.h), each
//                                  flushed at once, and the frame waited
//                                  for; then a table of each pass's share
// A pass's time on the device is the time between its marks: on llvmpipe a
// timestamp is taken when the rasterising threads reach it, and the flush
// behind each mark makes the commands up to it a batch of their own, so
// each interval is the rasterising of the pass's own draws (or the wait for
// the main thread to hand them over). Passes drawn inside another (the sky,
// the rain and the shadows' receivers in the scene) count as their own;
// everything drawn in the mirror's view counts as the mirror. "present" is
// the present, "rest" the frame outside every pass (its clears). A frame
// whose pass of the point's set (all of them in the effects scene) is never
// heard, or whose timestamps never come, fails its benchmark. The clock
// moves by each frame's wall time, so the story plays as a run of the game
// does; the engine's own lines of how fast it drew each scene close each
// run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "bench/bench_support.h"
#include "core/log.h"
#include "platform/clock.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/files.h"
#include "platform/window.h"
#include "render/frame_passes.h"
#include "render/proc_mirror.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Labels of a frame's intervals: the passes, then the present and the rest.
constexpr int kPresent = kFramePassCount;
constexpr int kRest = kFramePassCount + 1;
constexpr int kLabels = kFramePassCount + 2;
// Frames of a stretch before its point, once the programs it draws with
// are made.
constexpr int kSettleFrames = 4;
// The longest a frame's timestamps may take to come.
constexpr double kFrameDeadlineSeconds = 20.0;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const char* labelName(int label) {
  if (label == kPresent) return "present";
  if (label == kRest) return "rest";
  return framePassName(FramePass(label));
}

// The game's update gives the mirror its plane again every frame (the
// reflective element's update), which the frozen frames here do not run:
// the plane it has is given again before each, so that the mirror draws in
// every frame as in the game's.
void givePlaneAgain() {
  if (ProcMirror* mirror = reflectionTarget()) {
    const float point[3] = {mirror->planePoint[0], mirror->planePoint[1], mirror->planePoint[2]};
    const float normal[3] = {mirror->planeNormal[0], mirror->planeNormal[1],
                             mirror->planeNormal[2]};
    mirror->setCamera(point, normal);
  }
}

// One frame of the point as the main loop draws it.
bool drawFrame() {
  givePlaneAgain();
  return g_video->renderFrame() && g_video->presentFrame();
}

// One frame's seconds by label, on the device and on the main thread.
struct FrameTimes {
  double device[kLabels] = {};
  double thread[kLabels] = {};
  double deviceTotal = 0.0;
  double threadTotal = 0.0;
};

// Marks every pass boundary of the frames it watches with a flushed
// timestamp, and turns the marks into the frame's times by label.
class PassTimer : public FramePassObserver {
 public:
  explicit PassTimer(IDirect3DDevice9* device) : m_device(device) {}
  ~PassTimer() override {
    for (IDirect3DQuery9* q : m_pool) q->Release();
    for (IDirect3DQuery9* q : {m_disjoint, m_frequency}) {
      if (q) q->Release();
    }
  }

  void passBegins(FramePass pass) override {
    mark(label());
    m_open.push_back(pass);
    m_heard[int(pass)] = true;
  }
  void passEnds(FramePass) override {
    mark(label());
    if (!m_open.empty()) m_open.pop_back();
  }

  // One frame, drawn and presented with every boundary marked; false with
  // `why` when it cannot be measured.
  bool measure(FrameTimes& out, std::string& why) {
    if (!m_disjoint &&
        (m_device->CreateQuery(D3DQUERYTYPE_TIMESTAMPDISJOINT, &m_disjoint) != D3D_OK ||
         m_device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &m_frequency) != D3D_OK)) {
      m_unmarked = true;
    }
    if (m_unmarked) {
      why = "the device has no timestamp queries";
      return false;
    }
    m_marks.clear();
    m_open.clear();
    m_disjoint->Issue(D3DISSUE_BEGIN);
    givePlaneAgain();
    mark(kRest);
    render_test::setFramePassObserver(this);
    const bool drawn = g_video->renderFrame();
    render_test::setFramePassObserver(nullptr);
    mark(kRest);
    const bool presented = g_video->presentFrame();
    mark(kPresent);
    m_disjoint->Issue(D3DISSUE_END);
    m_frequency->Issue(D3DISSUE_END);
    if (!drawn || !presented || m_unmarked) {
      why = m_unmarked ? "the device has no timestamp queries" : "the frame was not drawn";
      return false;
    }
    const double deadline = wallSeconds() + kFrameDeadlineSeconds;
    std::vector<uint64_t> stamps(m_marks.size());
    for (size_t i = 0; i < m_marks.size(); ++i) {
      if (!answer(m_pool[i], &stamps[i], 8, deadline)) {
        why = "a timestamp of the frame never came";
        return false;
      }
    }
    uint32_t disjoint = 1;
    uint64_t frequency = 0;
    if (!answer(m_disjoint, &disjoint, 4, deadline) ||
        !answer(m_frequency, &frequency, 8, deadline) || frequency == 0) {
      why = "the frame's timestamp bracket never came";
      return false;
    }
    if (disjoint) {
      why = "the timestamps were disjoint";
      return false;
    }
    out = FrameTimes();
    for (size_t i = 1; i < m_marks.size(); ++i) {
      const int label = m_marks[i].label;
      const double device =
          stamps[i] > stamps[i - 1] ? double(stamps[i] - stamps[i - 1]) / double(frequency) : 0.0;
      out.device[label] += device;
      out.thread[label] += m_marks[i].thread - m_marks[i - 1].thread;
      out.deviceTotal += device;
    }
    out.threadTotal = m_marks.back().thread - m_marks.front().thread;
    return true;
  }

  bool heard(FramePass pass) const { return m_heard[int(pass)]; }
  void forgetHeard() { std::fill(std::begin(m_heard), std::end(m_heard), false); }

 private:
  struct Mark {
    int label;  // of the interval that ends here
    double thread;
  };

  // What is drawn now: the innermost open pass, the mirror for all of its view.
  int label() const {
    if (m_open.empty()) return kRest;
    for (FramePass p : m_open) {
      if (p == FramePass::kMirror) return int(FramePass::kMirror);
    }
    return int(m_open.back());
  }

  void mark(int label) {
    const size_t at = m_marks.size();
    if (at == m_pool.size()) {
      IDirect3DQuery9* query = nullptr;
      if (m_device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &query) != D3D_OK) {
        m_unmarked = true;
        return;
      }
      m_pool.push_back(query);
    }
    m_pool[at]->Issue(D3DISSUE_END);
    m_pool[at]->GetData(nullptr, 0, D3DGETDATA_FLUSH);  // the pass's draws go now
    m_marks.push_back(Mark{label, threadSeconds()});
  }

  static bool answer(IDirect3DQuery9* query, void* data, uint32_t size, double deadline) {
    for (;;) {
      const HRESULT r = query->GetData(data, size, D3DGETDATA_FLUSH);
      if (r == S_OK) return true;
      if (r != S_FALSE || wallSeconds() > deadline) return false;
    }
  }

  IDirect3DDevice9* m_device;
  std::vector<IDirect3DQuery9*> m_pool;
  IDirect3DQuery9* m_disjoint = nullptr;
  IDirect3DQuery9* m_frequency = nullptr;
  std::vector<Mark> m_marks;
  std::vector<FramePass> m_open;
  bool m_heard[kFramePassCount] = {};
  bool m_unmarked = false;  // a mark could not be made
};

// The point of the story the benchmarks run at, and what its frame draws.
struct Point {
  const char* name;
  std::vector<FramePass> drawn;
};

const Point kPlay{"play", {FramePass::kScene, FramePass::kInterface}};
const Point kEffects{"effects",
                     {FramePass::kMirror, FramePass::kShadowAtlas, FramePass::kScene,
                      FramePass::kShadowReceive, FramePass::kSky, FramePass::kRain,
                      FramePass::kDepth, FramePass::kHdrCopy, FramePass::kBloom,
                      FramePass::kDepthOfField, FramePass::kInterface}};

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The table of one point: each label's median over the measured frames.
void printTable(const std::string& title, const std::vector<FrameTimes>& frames) {
  if (frames.empty()) return;
  std::vector<double> totals, threads;
  for (const FrameTimes& f : frames) {
    totals.push_back(f.deviceTotal);
    threads.push_back(f.threadTotal);
  }
  const double total = median(totals);
  const D3DPRESENT_PARAMETERS& p = g_video->device.presentParameters;
  std::printf("\n%s (back buffer %u x %u): %zu frames, medians; device %.1f ms a frame, main "
              "thread %.1f ms\n",
              title.c_str(), p.BackBufferWidth, p.BackBufferHeight, frames.size(), total * 1e3,
              median(threads) * 1e3);
  std::printf("| pass | device ms | share | main thread ms |\n|---|---|---|---|\n");
  for (int label = 0; label < kLabels; ++label) {
    std::vector<double> device, thread;
    for (const FrameTimes& f : frames) {
      device.push_back(f.device[label]);
      thread.push_back(f.thread[label]);
    }
    const double d = median(device);
    if (d == 0.0 && median(thread) == 0.0) continue;
    std::printf("| %s | %.2f | %.0f%% | %.2f |\n", labelName(label), d * 1e3,
                total > 0.0 ? 100.0 * d / total : 0.0, median(thread) * 1e3);
  }
  std::fflush(stdout);
}

// Runs the point's two benchmarks on the frame as it stands.
void runPoint(const Point& point, const std::string& size) {
  auto* device = g_video ? g_video->device.d3dDevice : nullptr;
  if (!device) return;
  const std::string suffix = std::string("/") + point.name + "/" + size;
  std::vector<FrameTimes> measured;
  benchmark::RegisterBenchmark(("BM_Frame" + suffix).c_str(), [](benchmark::State& state) {
    const double start = threadSeconds();
    for (auto _ : state) {
      if (!drawFrame()) {
        state.SkipWithError("the frame was not drawn");
        break;
      }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["thread_ms"] =
        benchmark::Counter(1e3 * (threadSeconds() - start) / double(std::max<int64_t>(1, state.iterations())));
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark(
      ("BM_FramePasses" + suffix).c_str(),
      [&point, &measured, device](benchmark::State& state) {
        PassTimer timer(device);
        for (auto _ : state) {
          FrameTimes frame;
          std::string why;
          if (!timer.measure(frame, why)) {
            state.SkipWithError(why.c_str());
            return;
          }
          measured.push_back(frame);
        }
        for (FramePass pass : point.drawn) {
          if (timer.heard(pass)) continue;
          const std::string why = std::string("the frame draws no ") + framePassName(pass);
          state.SkipWithError(why.c_str());
          return;
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // A display reporter of its own for each point: the library's default
  // one does not outlive its first run.
  benchmark::ConsoleReporter display;
  benchmark::RunSpecifiedBenchmarks(&display);
  benchmark::ClearRegisteredBenchmarks();
  printTable(std::string(point.name) + " at " + size, measured);
}

// The sample's effects profile as a first run of run-game.sh gets it.
std::string effectsProfile() {
  std::ifstream in(std::string(ENGINE_SAMPLE_DIR) + "/profiles/effects/setup.ini");
  std::stringstream text;
  text << in.rdbuf();
  std::string crlf;
  for (char c : text.str()) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// One run of the game on a desktop of that size; false when a point of the
// story was not reached.
bool runAt(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string home = benchScratchFolder() + "/home-" + size;
  std::error_code ec;
  std::filesystem::create_directories(home + "/data/fenwold/harbour lights", ec);
  benchWriteFile(home + "/data/fenwold/harbour lights/setup.ini", effectsProfile());
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  test::setScreenSize(width, height);

  // Where the story is, as its script lines say.
  int playFrames = -1, effectsFrames = -1;
  bool rain = false, effectsCamera = false;
  bool playDone = false, effectsDone = false;
  std::vector<std::string> tally;
  const int listener = addLogListener([&](const LogMessage& m) {
    if (m.text.find("the player's move keys drive crate_far") != std::string::npos) playFrames = 0;
    if (m.text.find("the play ends") != std::string::npos) playFrames = -1;
    if (m.text.find("effects camera: true") != std::string::npos) effectsCamera = true;
    if (m.text.find("effects rain shown: true") != std::string::npos) rain = true;
    if (rain && effectsCamera && effectsFrames < 0) effectsFrames = 0;
    if (m.text.find("the effects end") != std::string::npos) rain = effectsCamera = false;
    if (!rain || !effectsCamera) effectsFrames = -1;
    if (m.text.rfind("Frames of scene [", 0) == 0) tally.push_back(m.text);
  });
  {
    Application app;
    double last = wallSeconds();
    app.mainLoop->setStepTrace([&](const char* step) {
      if (std::string(step) != "config") return;
      if (playFrames >= 0 && !playDone && ++playFrames > kSettleFrames) {
        playDone = true;
        runPoint(kPlay, size);
        last = wallSeconds();
      }
      if (effectsFrames >= 0 && !effectsDone && ++effectsFrames > kSettleFrames) {
        effectsDone = true;
        runPoint(kEffects, size);
        last = wallSeconds();
      }
      // The story's clock moves as a run's would, by the frame's wall time.
      const double now = wallSeconds();
      test::advanceFakeClock(std::clamp(now - last, 0.001, 0.25));
      last = now;
    });
    app.run(nullptr, nullptr, "", 1);
    app.mainLoop->setStepTrace(nullptr);
  }
  removeLogListener(listener);
  std::printf("\nThe run at %s:\n", size.c_str());
  for (const std::string& line : tally) std::printf("  %s\n", line.c_str());
  if (!playDone) std::fprintf(stderr, "frame_passes_bench: the play was not reached at %s\n", size.c_str());
  if (!effectsDone) {
    std::fprintf(stderr, "frame_passes_bench: the effects camera was not reached at %s\n",
                 size.c_str());
  }
  return playDone && effectsDone;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string program = benchSampleProgram("frame_passes_bench");
  if (program.empty()) return 1;
  setenv("XDG_RUNTIME_DIR", benchScratchFolder().c_str(), 1);
  setDefaultD3D9Backend(D3D9Backend::kOpenGL);
  test::d3d9Script().openGLShaders = 1;
  test::installFakeClock(5.0);
  test::clearMessageQueue();
  test::setModuleFileName(toEnginePath(program + "/bin/game"));
  bool reached = true;
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1280, 720}}) {
    if (!runAt(width, height)) reached = false;
  }
  test::setModuleFileName("");
  test::removeFakeClock();
  benchmark::Shutdown();
  return reached ? 0 : 1;
}

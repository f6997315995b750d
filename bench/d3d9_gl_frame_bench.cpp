// The sample's scene frame through the OpenGL Direct3D device against the
// least GL calls that draw it, made straight to the driver:
//   BM_SceneFrame                      one frame of the sample's scene as
//                                      the main loop draws it, the render
//                                      core's frame and its present
//                                      (VideoSystem::renderFrame and
//                                      presentFrame) through the device
//   BM_SceneFrame_Baseline_MinimalGl   the GL calls the device made for that
//                                      frame, recorded once
//                                      (gl_recording.h), without every call
//                                      that sets what GL holds already or
//                                      only asks GL something
//                                      (gl_state_model.h), made again in
//                                      the same order with the same values
//                                      and bytes
//   BM_SceneFrame_DeviceGl             (a reading) all the recorded calls
//                                      made again, the redundant ones too
//   BM_SceneFrame_Baseline_Unguarded   the same frame through the device
//                                      with programs made without the
//                                      guards against non-finite values
//                                      (gl::test::setNonFiniteGuards), the
//                                      baseline of the guards' cost
//                                      (target: within 1.03x)
// Target: within 1.2x. The game runs the sample's run-time root (made by the
// target sample_runtime) with the OpenGL device on the fake clock, as the
// sample tests do, up to the fifth frame after its scene became current
// (the scene, its sky and the menu's interface on screen); the benchmarks
// run inside that frame's tick, then the game quits. The counters give the
// frame's GL calls (the device's and the least), draws and kept bytes; a
// frame that draws nothing, whose calls cannot be replayed, or whose
// replays draw another frame, fails the run.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "bench/bench_support.h"
#include "bench/saved_gl_state.h"
#include "tests/support/gl_recording.h"
#include "platform/clock.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/files.h"
#include "platform/window.h"
#include "render/video_system.h"
#include "world/scene.h"

namespace {

constexpr double kFrameSeconds = 0.02;  // fake seconds a frame
constexpr int kFramesAfterLoad = 5;
constexpr int kFrameCap = 1500;

GlRecording* g_frame = nullptr;
GlRecording* g_minimal = nullptr;

bool drawFrame() { return g_video->renderFrame() && g_video->presentFrame(); }

size_t standingFences() { return g_video->device.syncQueries.size(); }

void frameCounters(benchmark::State& state) {
  const platform::D3DPRESENT_PARAMETERS& p = g_video->device.presentParameters;
  state.counters["gl_calls"] = double(g_frame->callCount());
  state.counters["minimal_gl_calls"] = double(g_minimal->callCount());
  state.counters["draws"] =
      double(g_frame->count("glDrawArrays") + g_frame->count("glDrawElementsBaseVertex"));
  state.counters["kept_bytes"] = double(g_frame->dataBytes());
  state.counters["width"] = double(p.BackBufferWidth);
  state.counters["height"] = double(p.BackBufferHeight);
}

// The programs made with or without the guards, found (or made) by a frame
// before any is timed.
void useProgramsGuarded(bool guards) {
  platform::gl::test::setNonFiniteGuards(g_video->device.d3dDevice, guards);
  drawFrame();
}

// A function of its own, so that a profile can take the timed frames alone
// (valgrind --tool=callgrind --toggle-collect='*timedFrames*').
__attribute__((noinline)) void timedFrames(benchmark::State& state) {
  for (auto _ : state) {
    if (!drawFrame()) {
      state.SkipWithError("the frame was not drawn");
      break;
    }
  }
}

void sceneFrames(benchmark::State& state, bool guards) {
  if (!g_frame) {
    state.SkipWithError("the sample's scene was not reached");
    return;
  }
  useProgramsGuarded(guards);
  timedFrames(state);
  platform::gl::test::setNonFiniteGuards(g_video->device.d3dDevice, true);
  frameCounters(state);
}

void BM_SceneFrame(benchmark::State& state) { sceneFrames(state, true); }
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame_Baseline_Unguarded(benchmark::State& state) { sceneFrames(state, false); }
BENCHMARK(BM_SceneFrame_Baseline_Unguarded)->Unit(benchmark::kMicrosecond);

// A replay leaves GL as the recorded frame did, which need not be how the
// device's last frame left it.
void replayFrames(benchmark::State& state, GlRecording* recording) {
  if (!recording) {
    state.SkipWithError("the sample's scene was not reached");
    return;
  }
  for (auto _ : state) recording->replay(standingFences());
  platform::gl::test::forgetGlState();
  frameCounters(state);
}

void BM_SceneFrame_Baseline_MinimalGl(benchmark::State& state) { replayFrames(state, g_minimal); }
BENCHMARK(BM_SceneFrame_Baseline_MinimalGl)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame_DeviceGl(benchmark::State& state) { replayFrames(state, g_frame); }
BENCHMARK(BM_SceneFrame_DeviceGl)->Unit(benchmark::kMicrosecond);

// The back buffer's texture on a framebuffer of the bench's own.
class BackBufferReader {
 public:
  explicit BackBufferReader(platform::gl::Device9* device) : m_device(device) {
    platform::IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back) !=
        platform::D3D_OK) {
      return;
    }
    const GLuint texture = static_cast<platform::gl::Surface9*>(back)->store()->name();
    back->Release();
    SavedGlState saved;
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  }
  ~BackBufferReader() {
    if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
  }
  bool ready() const { return m_framebuffer != 0; }

  // The back buffer's pixels, rows from the top.
  std::vector<uint32_t> pixels() const {
    SavedGlState saved;
    std::vector<uint32_t> out(size_t(m_device->frontWidth()) * m_device->frontHeight());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, GLsizei(m_device->frontWidth()), GLsizei(m_device->frontHeight()),
                 GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    return out;
  }
  // Fills the back buffer with a colour of no frame.
  void fill() const {
    SavedGlState saved;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

 private:
  platform::gl::Device9* m_device;
  GLuint m_framebuffer = 0;
};

bool sameFrame(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (((a[i] ^ b[i]) & 0x00FFFFFFu) != 0) return false;
  }
  return true;
}

// Records one frame and checks that it can stand for the frame: it draws,
// every call in it can be made again, and both its replay and the replay of
// its least calls draw the frame into the back buffer (filled first with a
// colour of no frame), where the device drew it.
bool recordFrame(GlRecording& recording, std::unique_ptr<GlRecording>* minimal) {
  drawFrame();  // the frame before leaves the state the recorded one starts from
  recording.start();
  const bool drawn = drawFrame();
  recording.stop();
  const size_t draws =
      recording.count("glDrawArrays") + recording.count("glDrawElementsBaseVertex");
  if (!drawn || draws == 0) {
    std::fprintf(stderr, "d3d9_gl_frame_bench: the recorded frame draws nothing\n");
    return false;
  }
  for (const std::string& name : recording.unreplayable()) {
    std::fprintf(stderr, "d3d9_gl_frame_bench: the frame calls %s, which cannot be replayed\n",
                 name.c_str());
  }
  if (!recording.unreplayable().empty()) return false;
  *minimal = recording.withoutRedundantCalls();
  auto* device = static_cast<platform::gl::Device9*>(g_video->device.d3dDevice);
  const BackBufferReader reader(device);
  if (!reader.ready()) return false;
  const std::vector<uint32_t> frame = reader.pixels();
  bool same = true;
  for (GlRecording* replayed : {&recording, minimal->get()}) {
    reader.fill();
    replayed->replay(standingFences());
    if (sameFrame(frame, reader.pixels())) continue;
    std::fprintf(stderr, "d3d9_gl_frame_bench: the replay of %s draws another frame\n",
                 replayed == &recording ? "the recorded calls" : "the least calls");
    same = false;
  }
  platform::gl::test::forgetGlState();
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string program = benchSampleProgram("d3d9_gl_frame_bench");
  if (program.empty()) return 1;
  std::error_code ec;
  std::filesystem::create_directories(benchScratchFolder() + "/home/data", ec);
  setenv("XDG_DATA_HOME", (benchScratchFolder() + "/home/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (benchScratchFolder() + "/home").c_str(), 1);
  platform::setDefaultD3D9Backend(platform::D3D9Backend::kOpenGL);
  platform::test::installFakeClock(5.0);
  platform::test::clearMessageQueue();
  platform::test::setModuleFileName(platform::toEnginePath(program + "/bin/game"));

  int result = 1;
  {
    Application app;
    GlRecording recording;
    int frames = 0;
    int sceneFrames = 0;
    app.mainLoop->setStepTrace([&](const char* step) {
      if (std::string(step) != "config") return;
      platform::test::advanceFakeClock(kFrameSeconds);
      if (currentScene() && ++sceneFrames == kFramesAfterLoad) {
        std::unique_ptr<GlRecording> minimal;
        if (recordFrame(recording, &minimal)) {
          g_frame = &recording;
          g_minimal = minimal.get();
          benchmark::RunSpecifiedBenchmarks();
          result = 0;
        }
        g_frame = nullptr;
        g_minimal = nullptr;
        app.exit(0);
      }
      if (++frames == kFrameCap) app.exit(0);
    });
    app.run(nullptr, nullptr, "", 1);
    app.mainLoop->setStepTrace(nullptr);
    if (result != 0 && sceneFrames < kFramesAfterLoad) {
      std::fprintf(stderr, "d3d9_gl_frame_bench: the sample's scene was not reached\n");
    }
  }
  platform::test::setModuleFileName("");
  platform::test::removeFakeClock();
  benchmark::Shutdown();
  return result;
}

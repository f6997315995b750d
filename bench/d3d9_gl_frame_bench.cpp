// The sample's scene frame through the OpenGL Direct3D device against the
// same GL calls made straight to the driver:
//   BM_SceneFrame                    one frame of the sample's scene as the
//                                    main loop draws it, the render core's
//                                    frame and its present
//                                    (VideoSystem::renderFrame and
//                                    presentFrame) through the device
//   BM_SceneFrame_Baseline_GlReplay  the GL calls the device made for that
//                                    frame, recorded once (gl_recording.h)
//                                    and made again in the same order with
//                                    the same values and bytes
// Target: within 1.5x. The game runs the sample's run-time root (made by the
// target sample_runtime) with the OpenGL device on the fake clock, as the
// sample tests do, up to the fifth frame after its scene became current
// (the scene, its sky and the menu's interface on screen); the benchmarks
// run inside that frame's tick, then the game quits. The counters give the
// frame's GL calls, draws and kept bytes; a frame that draws nothing, or
// whose calls cannot be replayed, fails the run.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "bench/bench_support.h"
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

bool drawFrame() { return g_video->renderFrame() && g_video->presentFrame(); }

size_t standingFences() { return g_video->device.syncQueries.size(); }

void frameCounters(benchmark::State& state) {
  const platform::D3DPRESENT_PARAMETERS& p = g_video->device.presentParameters;
  state.counters["gl_calls"] = double(g_frame->callCount());
  state.counters["draws"] =
      double(g_frame->count("glDrawArrays") + g_frame->count("glDrawElementsBaseVertex"));
  state.counters["kept_bytes"] = double(g_frame->dataBytes());
  state.counters["width"] = double(p.BackBufferWidth);
  state.counters["height"] = double(p.BackBufferHeight);
}

void BM_SceneFrame(benchmark::State& state) {
  if (!g_frame) {
    state.SkipWithError("the sample's scene was not reached");
    return;
  }
  for (auto _ : state) {
    if (!drawFrame()) {
      state.SkipWithError("the frame was not drawn");
      break;
    }
  }
  frameCounters(state);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame_Baseline_GlReplay(benchmark::State& state) {
  if (!g_frame) {
    state.SkipWithError("the sample's scene was not reached");
    return;
  }
  for (auto _ : state) g_frame->replay(standingFences());
  frameCounters(state);
}
BENCHMARK(BM_SceneFrame_Baseline_GlReplay)->Unit(benchmark::kMicrosecond);

// The sample's packages and loose assets beside a program file in the
// scratch folder, as the tests copy them; false when the build has not made
// the root.
bool copySampleRoot(const std::string& program) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const fs::path from = exe.parent_path().parent_path() / "runtime" / "bin";
  if (ec || !fs::is_regular_file(from / "game.dat", ec)) return false;
  fs::create_directories(fs::path(program) / "bin", ec);
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (entry.path().extension() != ".dat") continue;
    fs::copy_file(entry.path(), fs::path(program) / "bin" / entry.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  fs::copy(from / "assets", fs::path(program) / "bin" / "assets",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  // The run-time root's marker, and the program's own file, whose time is
  // the build stamp's.
  benchWriteFile(program + "/data.txt", "sample\n");
  benchWriteFile(program + "/bin/game", "");
  return true;
}

// Records one frame and checks that it can stand for the frame: it draws,
// and every call in it can be made again.
bool recordFrame(GlRecording& recording) {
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
  // The replay draws the same frame. The device's frame is its front image
  // (whose alpha the device makes opaque for a back buffer without alpha),
  // still in the back buffer, which the replay draws into again: filled
  // first with a colour of no frame, it is read back after the replay.
  auto* device = static_cast<platform::gl::Device9*>(g_video->device.d3dDevice);
  const std::vector<uint32_t> front = device->frontImage();
  platform::IDirect3DSurface9* back = nullptr;
  if (device->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back) != platform::D3D_OK) {
    return false;
  }
  const GLuint texture = static_cast<platform::gl::Surface9*>(back)->store()->name();
  back->Release();
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  recording.replay(standingFences());
  std::vector<uint32_t> replayed(front.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, GLsizei(device->frontWidth()), GLsizei(device->frontHeight()), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, replayed.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  bool same = !front.empty();
  for (size_t i = 0; same && i < front.size(); ++i) {
    same = ((replayed[i] ^ front[i]) & 0x00FFFFFFu) == 0;
  }
  if (!same) std::fprintf(stderr, "d3d9_gl_frame_bench: the replay draws another frame\n");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string program = benchScratchFolder() + "/program";
  if (!copySampleRoot(program)) {
    std::fprintf(stderr, "d3d9_gl_frame_bench: the sample run-time root is made by the target "
                         "sample_runtime\n");
    return 1;
  }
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
        if (recordFrame(recording)) {
          g_frame = &recording;
          benchmark::RunSpecifiedBenchmarks();
          result = 0;
        }
        g_frame = nullptr;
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

// The game's start-up to its quit on the sample's content, whose start
// script quits at once (the sample's packages, assets and marker, its
// main.lua with a "game_start" calling quitGame), on the OpenGL and on the
// software device, against the bare OpenGL start that draws the same first
// frame (SDL's offscreen window at 1920 x 1080 with a GL 3.3 core context,
// the sample's splash picture decoded and drawn over it by one quad, one
// read-back, one swap: bare_gl_start) and the Lua interpreter on an empty
// chunk: all as processes of their own, from fork to their exit. The time column is the child's processor time (user
// and system, from wait4); the counters give its wall time and its peak
// resident memory. The sample's whole run on the OpenGL device is measured
// the same way for its peak.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

// The build's folder: this program lives in its "bench" folder.
std::filesystem::path buildFolder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

// Runs a command line of the build's tools; false when it fails.
bool runTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The sample's start: its run-time root made again in the scratch folder
// from the build's stage of its content (build/sample-source), every
// package packed by respack as the build packs them, its assets (the
// splash picture among them) and "data.txt", and "bin/game" a link to the
// built game; only the start script differs: the sample's own main.lua
// with its "game_start" made to quit at once. So the start draws the
// sample's splash, reads its sky, settings, fonts and shader package and
// runs its scripts' top level, and stops where the sample's story would
// begin. Empty when something it needs is not built.
std::string sampleStartGame() {
  static const std::string game = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path build = buildFolder();
    const fs::path built = build / "bin" / "game";
    const fs::path respack = build / "bin" / "respack";
    const fs::path content = build / "sample-source";
    const fs::path sample = ENGINE_SAMPLE_DIR;
    if (!fs::exists(built) || !fs::exists(respack) || !fs::is_directory(content)) {
      return std::string();
    }
    const fs::path root = fs::path(benchScratchFolder()) / "sample-root";
    const fs::path stage = fs::path(benchScratchFolder()) / "sample-stage";
    fs::remove_all(root, ec);
    fs::remove_all(stage, ec);
    fs::copy(content, stage, fs::copy_options::recursive, ec);
    if (ec) return std::string();
    const fs::path script = fs::path(benchScratchFolder()) / "main-quits.lua";
    std::ifstream own(sample / "scripts" / "main.lua", std::ios::binary);
    if (!own) return std::string();
    std::ostringstream text;
    text << own.rdbuf() << "\nfunction game_start()\n  world:quitGame()\nend\n";
    benchWriteFile(script.string(), text.str());
    if (!runTool("/usr/bin/luac5.1 -o '" + (stage / ".script.compiled" / "main.lua").string() +
                 "' '" + script.string() + "'")) {
      return std::string();
    }
    fs::create_directories(root / "bin", ec);
    if (!runTool("'" + respack.string() + "' build '" + stage.string() + "' '" +
                 (root / "bin").string() + "' --extra-kinds '" +
                 (sample / "source" / "extra_kinds.txt").string() + "'")) {
      return std::string();
    }
    fs::copy(sample / "assets", root / "bin" / "assets", fs::copy_options::recursive, ec);
    if (!ec) fs::copy_file(sample / "data.txt", root / "data.txt", ec);
    if (ec) return std::string();
    fs::create_hard_link(built, root / "bin" / "game", ec);
    if (ec) fs::copy_file(built, root / "bin" / "game", ec);
    return (root / "bin" / "game").string();
  }();
  return game;
}

struct ChildRun {
  bool ok = false;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  double peakMiB = 0;
};

// Runs `argv` with its output thrown away and the per-user folders in the
// scratch folder.
ChildRun runChild(const std::vector<std::string>& argv, const char* device) {
  ChildRun run;
  const std::string home = benchScratchFolder() + "/home";
  std::error_code made;
  std::filesystem::create_directories(home, made);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    if (device) setenv("ENGINE_D3D9", device, 1);
    if (!device) unsetenv("ENGINE_D3D9");
    // The game's start runs in its own folder, as a player starts it.
    if (chdir(std::filesystem::path(argv[0]).parent_path().c_str()) != 0) _exit(125);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                   double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
  run.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void measure(benchmark::State& state, const std::vector<std::string>& argv,
             const char* device = nullptr) {
  double wall = 0, peak = 0;
  for (auto _ : state) {
    const ChildRun run = runChild(argv, device);
    if (!run.ok) {
      state.SkipWithError("the program did not run to a normal exit");
      return;
    }
    state.SetIterationTime(run.cpuSeconds);
    wall += run.wallSeconds;
    peak = std::max(peak, run.peakMiB);
  }
  state.counters["wall_ms"] = 1000.0 * wall / double(state.iterations());
  state.counters["peak_MiB"] = peak;
}

void BM_StartToQuit_OpenGL(benchmark::State& state) {
  const std::string game = sampleStartGame();
  if (game.empty()) return state.SkipWithError("the game, respack or the sample is not built");
  measure(state, {game}, "opengl");
}
BENCHMARK(BM_StartToQuit_OpenGL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_StartToQuit_Software(benchmark::State& state) {
  const std::string game = sampleStartGame();
  if (game.empty()) return state.SkipWithError("the game, respack or the sample is not built");
  measure(state, {game}, "software");
}
BENCHMARK(BM_StartToQuit_Software)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_StartToQuit_Baseline_BareOpenGL(benchmark::State& state) {
  const std::string bare = (buildFolder() / "bench" / "bare_gl_start").string();
  measure(state, {bare, std::string(ENGINE_SAMPLE_DIR) + "/assets/splash_screen.jpg"});
}
BENCHMARK(BM_StartToQuit_Baseline_BareOpenGL)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

void BM_StartToQuit_Baseline_LuaEmpty(benchmark::State& state) {
  measure(state, {"/usr/bin/lua5.1", "-e", ""});
}
BENCHMARK(BM_StartToQuit_Baseline_LuaEmpty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

// The sample's whole story on the OpenGL device, for its peak.
void BM_SampleRun_OpenGL(benchmark::State& state) {
  const std::string game = (buildFolder() / "runtime" / "bin" / "game").string();
  if (!std::filesystem::exists(game)) return state.SkipWithError("the sample is not built");
  measure(state, {game}, "opengl");
}
BENCHMARK(BM_SampleRun_OpenGL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The game's start-up to its quit on a root that quits at once (a program
// folder holding the game and a game package with only its shader package,
// so no start script runs), against the Lua interpreter started on an empty
// chunk: both as processes of their own, from fork to their exit. The time
// column is the child's processor time (user and system, from wait4); the
// counters give its wall time and its peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/memory_stream.h"
#include "tests/support/fixed_shader_container.h"

namespace {

// The quit-at-once root in the scratch folder: "bin/game" (a link to the
// built game beside this program's folder) and "bin/game.dat". Empty when
// the game is not built.
std::string quitAtOnceGame() {
  static const std::string game = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path built = fs::read_symlink("/proc/self/exe", ec).parent_path() / ".." / "bin" / "game";
    if (!fs::exists(built)) return std::string();
    const fs::path bin = fs::path(benchScratchFolder()) / "bin";
    fs::create_directories(bin);
    benchWriteOneFilePackage(".sbin", "shaders_0050", fixedShaderContainerBytes());
    fs::rename(fs::path(benchScratchFolder()) / "game.dat", bin / "game.dat", ec);
    fs::create_hard_link(built, bin / "game", ec);
    if (ec) fs::copy_file(built, bin / "game", ec);
    fs::create_directories(fs::path(benchScratchFolder()) / "home");
    return (bin / "game").string();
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
ChildRun runChild(const std::vector<std::string>& argv) {
  ChildRun run;
  const std::string home = benchScratchFolder() + "/home";
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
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

void measure(benchmark::State& state, const std::vector<std::string>& argv) {
  double wall = 0, peak = 0;
  for (auto _ : state) {
    const ChildRun run = runChild(argv);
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

void BM_StartToQuit(benchmark::State& state) {
  const std::string game = quitAtOnceGame();
  if (game.empty()) return state.SkipWithError("the game is not built beside the benchmarks");
  measure(state, {game});
}
BENCHMARK(BM_StartToQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartToQuit_Baseline_LuaEmpty(benchmark::State& state) {
  measure(state, {"/usr/bin/lua5.1", "-e", ""});
}
BENCHMARK(BM_StartToQuit_Baseline_LuaEmpty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

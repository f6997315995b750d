// The application core's hot paths, each next to a baseline that does the
// same work with the plainest call there is:
//   BM_LogMessage              one logInfo with the log file open       / fprintf of the same
//   BM_LogShortMessage         (a loader line with numbers; a short       time-stamped line to
//                              line with one string)                      a buffered FILE*
//                              (BM_FprintfLine and BM_FprintfShortLine read the local time
//                              for every line, as the log does; the ...TimeTaken ones format
//                              a time taken once)
//   BM_RuleSlotsFullRebuildEachSet                                      / BM_RuleSlotsBatched:
//                              the path-table work of the start-up's      the same sets with
//                              rule processing as it was: every built-in  one rebuild per rule
//                              rule's seven slot sets, every derived      that evaluates only
//                              slot rebuilt after each                    the rules whose
//                                                                         inputs changed
//   BM_RuleSlotsRebuildEachSet the same sets, each followed by a rebuild of what changed
//   BM_ProcessAllRules         ResourceRules::processFile over every built-in rule, as the
//                              file database runs it at start-up
// The log writes into a scratch folder; its file is replaced per run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/log.h"
#include "core/path_table.h"
#include "files/resource_rules.h"
#include "platform/clock.h"

namespace {

// The message of the log pair: a typical loader line.
#define BENCH_MESSAGE "Load texture [%s] as %d x %d in %.3f ms"
const char kTextureName[] = "ui\\menu\\button_play.png";

// A path table as start-up leaves it, with the per-user folder in the
// scratch folder.
void fillLikeStartUp(PathTable& t) {
  t.set(PATH_EXE_NAME, "game");
  for (int slot : {PATH_RULES_ALT_ROOT, PATH_RULES_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_MAIN_ROOT,
                   PATH_EXE_FOLDER}) {
    t.set(slot, "\\opt\\Game Dir\\bin");
  }
  t.set(PATH_RUNTIME_ROOT, "\\opt\\Game Dir");
  t.set(PATH_APP_DATA, benchScratchEnginePath("home"));
  t.set(PATH_USER_FOLDER_NAME, "Fenwold\\Harbour Lights");
  for (int slot : {PATH_QUEST_SCENE_NAME, PATH_EXPORT_NAME, PATH_SCENE_NAME}) t.set(slot, "game");
  t.set(PATH_LANGUAGE, "en");
  t.set(PATH_RULES_LANGUAGE, "en");
  t.set(PATH_SAVED_GAME_NAME, "quicksave");
  t.set(PATH_START_TIME, "2026-01-04 12-00-00");
}

// Points the globals at a table and a log of its own while it lives.
class LogOnFile {
 public:
  LogOnFile() : m_savedPaths(g_paths), m_savedLog(g_log) {
    fillLikeStartUp(m_paths);
    g_paths = &m_paths;
    m_log.reset(new Log);
    g_log = m_log.get();
    m_log->enable();
    logInfo("Bench log opened");  // opens the file
  }
  ~LogOnFile() {
    m_log.reset();
    g_log = m_savedLog;
    g_paths = m_savedPaths;
  }

 private:
  PathTable m_paths;
  std::unique_ptr<Log> m_log;
  PathTable* m_savedPaths;
  Log* m_savedLog;
};

void BM_LogMessage(benchmark::State& state) {
  LogOnFile log;
  int i = 0;
  for (auto _ : state) {
    logInfo(BENCH_MESSAGE, kTextureName, 256, 128 + (i & 63), 0.125 * (i & 63));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMessage);

FILE* openBaselineFile() {
  return std::fopen((benchScratchFolder() + "/baseline.log").c_str(), "wb");
}

void BM_FprintfLine(benchmark::State& state) {
  FILE* f = openBaselineFile();
  const char* label = Log::levelLabel(LOG_INFO);
  int i = 0;
  for (auto _ : state) {
    platform::SYSTEMTIME t;
    platform::GetLocalTime(&t);
    std::fprintf(f, "%04i-%02i-%02i %02i-%02i-%02i %s " BENCH_MESSAGE "\r\n", t.wYear, t.wMonth,
                 t.wDay, t.wHour, t.wMinute, t.wSecond, label, kTextureName, 256, 128 + (i & 63),
                 0.125 * (i & 63));
    ++i;
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfLine);

void BM_FprintfLineTimeTaken(benchmark::State& state) {
  FILE* f = openBaselineFile();
  const char* label = Log::levelLabel(LOG_INFO);
  platform::SYSTEMTIME t;
  platform::GetLocalTime(&t);
  int i = 0;
  for (auto _ : state) {
    std::fprintf(f, "%04i-%02i-%02i %02i-%02i-%02i %s " BENCH_MESSAGE "\r\n", t.wYear, t.wMonth,
                 t.wDay, t.wHour, t.wMinute, t.wSecond, label, kTextureName, 256, 128 + (i & 63),
                 0.125 * (i & 63));
    ++i;
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfLineTimeTaken);

// A short line without numbers: the log's own work per message shows most.
#define BENCH_SHORT_MESSAGE "Enabled flag [debug] %s."

void BM_LogShortMessage(benchmark::State& state) {
  LogOnFile log;
  for (auto _ : state) logInfo(BENCH_SHORT_MESSAGE, "quest_log");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogShortMessage);

void BM_FprintfShortLine(benchmark::State& state) {
  FILE* f = openBaselineFile();
  const char* label = Log::levelLabel(LOG_INFO);
  for (auto _ : state) {
    platform::SYSTEMTIME t;
    platform::GetLocalTime(&t);
    std::fprintf(f, "%04i-%02i-%02i %02i-%02i-%02i %s " BENCH_SHORT_MESSAGE "\r\n", t.wYear,
                 t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, label, "quest_log");
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfShortLine);

void BM_FprintfShortLineTimeTaken(benchmark::State& state) {
  FILE* f = openBaselineFile();
  const char* label = Log::levelLabel(LOG_INFO);
  platform::SYSTEMTIME t;
  platform::GetLocalTime(&t);
  for (auto _ : state) {
    std::fprintf(f, "%04i-%02i-%02i %02i-%02i-%02i %s " BENCH_SHORT_MESSAGE "\r\n", t.wYear,
                 t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, label, "quest_log");
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfShortLineTimeTaken);

// The seven slot sets that selecting a rule makes, over every built-in rule.
struct RuleSets {
  std::string sourceBase, extension, key, packageName, folder, packageFile, prefix;
};

std::vector<RuleSets> builtinRuleSets(const PathTable& paths) {
  std::vector<RuleSets> out;
  for (int kind : {RULES_MAIN, RULES_EXTERNAL}) {
    for (const RulePackage& p : ResourceRules::builtinPackages(kind)) {
      for (const ResourceRule& r : p.rules) {
        std::string name = expandPlaceholders(p.name, "", "en");
        size_t cut = name.find_last_of("\\/");
        out.push_back({paths.get((r.kind & RULE_ALT_ROOT) ? PATH_RULES_ALT_ROOT : PATH_RULES_ROOT),
                       r.sourceExtension, r.key, name, expandPlaceholders(r.folder, "", "en"),
                       cut == std::string::npos ? name : name.substr(cut + 1), r.prefix});
      }
    }
  }
  return out;
}

void setRuleSlots(PathTable& t, const RuleSets& s) {
  t.set(PATH_RULE_SOURCE_BASE, s.sourceBase);
  t.set(PATH_RULE_SOURCE_EXTENSION, s.extension);
  t.set(PATH_RULE_KEY, s.key);
  t.set(PATH_RULE_PACKAGE_NAME, s.packageName);
  t.set(PATH_RULE_FOLDER, s.folder);
  t.set(PATH_RULE_PACKAGE_FILE, s.packageFile);
  t.set(PATH_RULE_PREFIX, s.prefix);
}

// Every set followed by a rebuild of every derived slot, as each set did
// before rebuilds were limited to what changed.
void BM_RuleSlotsFullRebuildEachSet(benchmark::State& state) {
  PathTable t;
  fillLikeStartUp(t);
  std::vector<RuleSets> rules = builtinRuleSets(t);
  for (auto _ : state) {
    for (const RuleSets& s : rules) {
      const std::string* texts[] = {&s.sourceBase, &s.extension,   &s.key,   &s.packageName,
                                    &s.folder,     &s.packageFile, &s.prefix};
      const int slots[] = {PATH_RULE_SOURCE_BASE, PATH_RULE_SOURCE_EXTENSION,
                           PATH_RULE_KEY,         PATH_RULE_PACKAGE_NAME,
                           PATH_RULE_FOLDER,      PATH_RULE_PACKAGE_FILE,
                           PATH_RULE_PREFIX};
      for (int i = 0; i < 7; ++i) {
        t.set(slots[i], *texts[i]);
        t.recompute();
      }
    }
    benchmark::DoNotOptimize(t.get(PATH_RULE_PACKAGE_PATH).size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(rules.size()));
}
BENCHMARK(BM_RuleSlotsFullRebuildEachSet)->Unit(benchmark::kMicrosecond);

void BM_RuleSlotsRebuildEachSet(benchmark::State& state) {
  PathTable t;
  fillLikeStartUp(t);
  std::vector<RuleSets> rules = builtinRuleSets(t);
  for (auto _ : state) {
    for (const RuleSets& s : rules) setRuleSlots(t, s);
    benchmark::DoNotOptimize(t.get(PATH_RULE_PACKAGE_PATH).size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(rules.size()));
}
BENCHMARK(BM_RuleSlotsRebuildEachSet)->Unit(benchmark::kMicrosecond);

void BM_RuleSlotsBatched(benchmark::State& state) {
  PathTable t;
  fillLikeStartUp(t);
  std::vector<RuleSets> rules = builtinRuleSets(t);
  for (auto _ : state) {
    for (const RuleSets& s : rules) {
      PathTable::Batch batch(t);
      setRuleSlots(t, s);
    }
    benchmark::DoNotOptimize(t.get(PATH_RULE_PACKAGE_PATH).size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(rules.size()));
}
BENCHMARK(BM_RuleSlotsBatched)->Unit(benchmark::kMicrosecond);

void BM_ProcessAllRules(benchmark::State& state) {
  PathTable t;
  fillLikeStartUp(t);
  PathTable* saved = g_paths;
  g_paths = &t;
  ResourceRules main(RULES_MAIN), external(RULES_EXTERNAL);
  main.load(false);
  main.filter();
  external.load(false);
  int64_t selected = 0;
  for (auto _ : state) {
    for (ResourceRules* rules : {&main, &external}) {
      uint32_t depth = 0;
      for (int n = 0; rules->processFile(n, -1, &depth, nullptr) >= 0; ++n) ++selected;
    }
  }
  g_paths = saved;
  state.SetItemsProcessed(selected);
}
BENCHMARK(BM_ProcessAllRules)->Unit(benchmark::kMicrosecond);

}  // namespace

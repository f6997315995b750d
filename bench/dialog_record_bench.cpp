// A dialog's saved record loaded back, its alias table saved in descending
// order (the order that costs most when the table is built one insert at a
// time), at two sizes ten times apart:
//   BM_DialogRecordLoad/2000, /20000   Dialog::load of a record of that many
//                                      aliases "alias00001".. (each with an
//                                      object name and a handle)
//       /_Baseline_ReadFields          the same fields read into a list of
//                                      alias records, without the table
// The load of ten times the aliases should take at most 15x as long (the
// table is sorted once, n log n).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "logic/dialog.h"
#include "logic/dialog_data_manager.h"
#include "objects/object_repository.h"
#include "world/scene.h"

namespace {

void appendU16Text(std::string& bytes, const std::string& text) {
  const uint16_t n = uint16_t(text.size());
  bytes.append(reinterpret_cast<const char*>(&n), 2);
  bytes += text;
}

void appendU32(std::string& bytes, uint32_t value) {
  bytes.append(reinterpret_cast<const char*>(&value), 4);
}

// Phrase 1, no flags, n aliases from the highest name down, no speakers,
// six empty handler names and the label "start".
std::string descendingRecord(int n) {
  std::string bytes;
  appendU32(bytes, 1);
  appendU32(bytes, 0);
  appendU32(bytes, uint32_t(n));
  for (int i = n; i > 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "alias%05d", i);
    appendU16Text(bytes, name);
    appendU16Text(bytes, std::string("obj") + name);
    appendU16Text(bytes, "");
    appendU32(bytes, uint32_t(i));
    appendU32(bytes, 0);
  }
  appendU32(bytes, 0);
  appendU32(bytes, 0);
  for (int i = 0; i < Dialog::kEventCount; ++i) appendU32(bytes, 0);
  bytes += char(5);
  bytes += "start";
  return bytes;
}

// A repository, a scene and a dialog resource without a file, for the
// dialog that loads.
class DialogBenchWorld {
 public:
  DialogBenchWorld() : m_previous(g_objects) { g_objects = &m_repository; }
  ~DialogBenchWorld() {
    m_scene.release();
    m_repository.releaseAll();
    g_objects = m_previous;
  }
  DialogResource& resource() { return m_resource; }
  Scene& scene() { return m_scene; }

 private:
  ObjectRepository* m_previous;
  ObjectRepository m_repository;
  Scene m_scene{"bench"};
  DialogResource m_resource{"intro"};
};

void BM_DialogRecordLoad(benchmark::State& state) {
  const std::string bytes = descendingRecord(int(state.range(0)));
  DialogBenchWorld world;
  Dialog dialog(world.resource(), world.scene(), nullptr);
  for (auto _ : state) {
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    if (dialog.load(in) != int32_t(bytes.size())) {
      state.SkipWithError("the record did not load");
      break;
    }
    benchmark::DoNotOptimize(dialog.aliases.items.data());
  }
  state.counters["aliases"] = double(dialog.aliases.items.size());
}
BENCHMARK(BM_DialogRecordLoad)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_DialogRecordLoad_Baseline_ReadFields(benchmark::State& state) {
  const std::string bytes = descendingRecord(int(state.range(0)));
  for (auto _ : state) {
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    FieldReader r(in);
    int32_t phrase = 0;
    uint32_t flags = 0, count = 0;
    r.i32(phrase).u32(flags).count(count, 14);
    std::vector<DialogAlias> records;
    records.reserve(count);
    for (uint32_t i = 0; r && i < count; ++i) {
      DialogAlias record;
      uint32_t handle = 0;
      r.text16(record.alias, 127).text16(record.object, 127).text16(record.lookTarget, 127);
      r.u32(handle).u32(record.lookMode);
      record.handle = ObjectHandle(handle);
      records.push_back(std::move(record));
    }
    benchmark::DoNotOptimize(records.data());
    if (!r) {
      state.SkipWithError("the fields did not read");
      break;
    }
  }
}
BENCHMARK(BM_DialogRecordLoad_Baseline_ReadFields)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

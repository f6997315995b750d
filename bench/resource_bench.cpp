// A resource's data step, next to a baseline that does the unavoidable part
// of the same work with the plainest call there is:
//   BM_DataStep<size>   ResourceHolder::loadData of a resource whose data
//                       file is a compressed block in a package: the lookup
//                       by name, the read through the file database, the
//                       unpacking and the resource's read of the stream;
//                       the data is freed again (untimed) for the next round
//                  /    zlib uncompress of the same deflate bytes, already in
//                       memory, into a reused buffer
// Sizes: 256 KiB (a small model body) and 4 MiB (a large one). The package
// is written at start into a scratch folder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/compressed_block.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "files/package_index.h"
#include "files/package_store.h"
#include "render/resource_holder.h"
#include "render/resource_object.h"

namespace {

constexpr int kSmall = 256 * 1024;
constexpr int kLarge = 4 * 1024 * 1024;

// Mesh-like bytes: runs of slowly changing little-endian floats with noise,
// which deflate to roughly half.
std::string meshBytes(size_t n) {
  std::mt19937 random(9);
  std::string out;
  out.reserve(n + 4);
  float x = 0.0f;
  while (out.size() < n) {
    x += float(random() % 64) / 4096.0f;
    uint32_t bits;
    static_assert(sizeof bits == sizeof x, "float width");
    std::memcpy(&bits, &x, 4);
    bits &= 0xFFFFFF00u;  // models quantise their positions
    out.append(reinterpret_cast<const char*>(&bits), 4);
  }
  out.resize(n);
  return out;
}

std::string nameOf(int size) { return "body" + std::to_string(size); }

// The resource reads its data part as a model body would begin: it checks
// the size and looks at the bytes it was given.
class BenchResource : public ResourceObject {
 public:
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<BenchResource>& holder) {
    holder.resource = new BenchResource();
    return 0;
  }
  int32_t readData(DataStream& stream, const char* name) override {
    const int32_t size = stream.size();
    uint32_t first = 0;
    if (size < 4 || stream.readExact(&first, 4) < 0) return -1;
    sum += first;
    return size;
  }
  uint32_t sum = 0;
};

constexpr ResourceKind kBenchKind{"bench data", "bench", ".bh", "", ".bd", "", ""};

struct BenchResources {
  BenchResources() {
    g_paths = &paths;
    for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_ROOT,
                     PATH_RULES_ALT_ROOT}) {
      paths.set(slot, benchScratchEnginePath(""));
    }
    paths.set(PATH_LANGUAGE, "en");
    write();
    if (!db.init(false)) {
      std::fprintf(stderr, "resource_bench: the package database cannot be built\n");
      std::exit(1);
    }
    g_fileDatabase = &db;
  }
  ~BenchResources() {
    g_fileDatabase = nullptr;
    db.clear();
    g_paths = nullptr;
  }

  void write() {
    MemoryStream out;
    PackageIndex index;
    index.folders = {"\\src\\models"};
    PackageSection headers, bodies;
    headers.key = ".bh";
    bodies.key = ".bd";
    splitKey(headers.key, headers.extension, headers.groupName);
    splitKey(bodies.key, bodies.extension, bodies.groupName);
    for (int size : {kSmall, kLarge}) {
      for (PackageSection* section : {&headers, &bodies}) {
        const bool body = section == &bodies;
        MemoryStream content;
        const std::string bytes = body ? meshBytes(size_t(size)) : std::string("HEAD");
        content.write(bytes.data(), int32_t(bytes.size()));
        PackageIndexEntry e;
        e.name = nameOf(size);
        e.packageIndex = 1;  // the game package: entries are read from the package they name
        e.offset = uint32_t(out.tell());
        e.size = uint32_t(content.writeBlock(out, body, 6));
        if (body) {
          // The baseline's input: the deflate data of the block.
          deflated[size == kSmall ? 0 : 1].assign(
              reinterpret_cast<const char*>(out.buffer()) + e.offset + kBlockHeaderSize,
              e.size - size_t(kBlockHeaderSize));
        }
        section->entries.push_back(e);
      }
    }
    index.sections = {headers, bodies};
    writePackageIndex(out, index);
    benchWriteFile(benchScratchFolder() + "/game.dat",
                   std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size())));
  }

  PathTable paths;
  FileDatabase db;
  std::string deflated[2];
};

BenchResources& bench() {
  static BenchResources resources;
  return resources;
}

void BM_DataStep(benchmark::State& state) {
  bench();
  const int size = int(state.range(0));
  ResourceHolder<BenchResource> holder(kBenchKind, nameOf(size).c_str());
  if (!holder.loadHeader()) {
    state.SkipWithError("header failed");
    return;
  }
  for (auto _ : state) {
    if (!holder.loadData()) {
      state.SkipWithError("data step failed");
      break;
    }
    state.PauseTiming();
    holder.deallocate(0);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(holder.resource->sum);
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_DataStep)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_DataStep_Baseline_uncompress(benchmark::State& state) {
  const int size = int(state.range(0));
  const std::string& deflated = bench().deflated[size == kSmall ? 0 : 1];
  std::vector<Bytef> buffer(static_cast<size_t>(size));
  for (auto _ : state) {
    uLongf length = uLongf(buffer.size());
    if (uncompress(buffer.data(), &length, reinterpret_cast<const Bytef*>(deflated.data()),
                   uLong(deflated.size())) != Z_OK ||
        length != uLongf(size)) {
      state.SkipWithError("uncompress failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_DataStep_Baseline_uncompress)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

}  // namespace

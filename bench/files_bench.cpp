// The file database's hot paths, each next to a baseline that does the same
// work with the plainest call there is:
//   BM_ReadSmallStored      a 48-byte stored resource, read through the
//                           database / pread of the same bytes
//   BM_ReadLargeStored      an 8 MiB stored resource / pread of the same bytes
//   BM_ReadLargeCompressed  an 8 MiB compressed resource / zlib uncompress of
//                           its deflate data into a reused buffer
//   BM_FindName             a name among 50,000 entries of a group /
//                           unordered_map::find with a ready std::string key
//   BM_LoadPackage          the database built over the 50,000-entry package /
//                           its index bytes read with pread, the header block
//                           unpacked and every name put into an unordered_map
// The package is written at start into a scratch folder through the
// engine's own package writer, its entries sorted by name as the package
// tool writes them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_support.h"
#include "core/compressed_block.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "files/package_index.h"
#include "files/package_store.h"

namespace {

// Names pad to five digits, so a count above 100000 would break the rule that numeric order is
// also name order, on which the sorted index rests.
constexpr int kScriptCount = 50000;
constexpr int kSmallBytes = 48;
constexpr int kLargeBytes = 8 * 1024 * 1024;
constexpr size_t kQueryCount = 4096;  // names looked up in turn, shuffled

// Zero padding makes text order match numeric order, so entries added by rising n are already
// sorted by name. A name is 12 characters here, for example 42 gives "script_00042".
std::string scriptName(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "script_%05d", n);
  return buf;
}

// Text-like bytes that deflate to about a third: words from a small list.
std::string compressibleBytes(size_t n) {
  // The list holds exactly 16 words, the same number as the modulo below, so a change to one needs
  // a change to the other.
  static const char* const kWords[] = {"local ", "function ", "end\n", "return ", "self.",
                                       "value", " = ", "if ", "then\n", "nil", "(", ")",
                                       "table.insert", "0x1F", "\t", "name_"};
  // A fixed seed, and a plain modulo instead of a library distribution, give the same bytes on
  // every run, so timings compare like with like.
  std::mt19937 random(7);
  std::string out;
  // The loop can overshoot by at most 12 bytes: at n - 1 it may still add the 12 characters of
  // "table.insert" and one letter. The 16 spare bytes cover that, so the string does not
  // reallocate, and the resize below cuts the excess.
  out.reserve(n + 16);
  while (out.size() < n) {
    out += kWords[random() % 16];
    if (random() % 5 == 0) out += char('a' + random() % 26);
  }
  out.resize(n);
  return out;
}

// Noise from a fixed seed, the counterpart of the word text above: it holds no repetition for
// deflate to use, and it is the same on each run.
std::string randomBytes(size_t n) {
  std::mt19937 random(11);
  std::string out(n, '\0');
  for (char& c : out) c = char(random());
  return out;
}

// The fixture the benchmarks share: it writes the package, opens it both through the database and
// as a raw descriptor, and works out beforehand the ids, offsets and names that the timed loops go
// through. Its constructor ends the process on a failure it detects, since no benchmark here could
// run without the package.
struct BenchPackage {
  BenchPackage() {
    g_paths = &paths;
    for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_ROOT,
                     PATH_RULES_ALT_ROOT}) {
      paths.set(slot, benchScratchEnginePath(""));
    }
    paths.set(PATH_LANGUAGE, "en");
    hostPath = benchScratchFolder() + "/game.dat";
    // The file has to exist before the descriptor is opened and the database is built from it.
    write();
    fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !db.init(false)) {
      std::fprintf(stderr, "files_bench: the package database cannot be built\n");
      std::exit(1);
    }
    // The small reads go round 256 files spread over the package.
    for (int n = 0; n < 256; ++n) {
      // The stride of 191 spreads the picks: n = 1 gives script_00191 and n = 255 gives
      // script_48705. As 255 * 191 is still below 50000, the modulo never wraps and the 256 names
      // are distinct.
      uint32_t id = db.findFile(".lua", scriptName(n * 191 % kScriptCount).c_str(), "bin");
      smallIds.push_back(id);
      // Kept in step with smallIds: the same index means the same file in both lists, so the
      // database and the pread baseline visit the same resources in the same order.
      smallOffsets.push_back(db.packed().entry(id)->offset);
    }
    largeStored = db.findFile(".bin", "stored", "big");
    largeCompressed = db.findFile(".bin", "compressed", "big");
    const ResourceEntry* stored = db.packed().entry(largeStored);
    const ResourceEntry* compressed = db.packed().entry(largeCompressed);
    largeStoredOffset = stored->offset;
    // The compressed block as the baseline gets it: its deflate data in memory.
    compressedData.resize(compressed->size - size_t(kBlockHeaderSize));
    if (::pread(fd, &compressedData[0], compressedData.size(),
                off_t(compressed->offset) + kBlockHeaderSize) != ssize_t(compressedData.size())) {
      std::exit(1);
    }
    std::mt19937 random(3);
    for (size_t i = 0; i < kQueryCount; ++i) {
      // Every number drawn is below kScriptCount, so each query names an entry that exists and
      // only successful lookups are timed. A name may come up more than once.
      queries.push_back(scriptName(int(random() % kScriptCount)));
    }
  }
  ~BenchPackage() {
    // The database is emptied while the global path table is still set. The global is then cleared
    // because it points at a member of this object and would dangle afterwards.
    db.clear();
    if (fd >= 0) ::close(fd);
    g_paths = nullptr;
  }

  // Lays the package out in memory as the resource data first and the index after it, because an
  // entry's offset and size are known only once its bytes are written.
  void write() {
    MemoryStream out;
    PackageIndex index;
    index.folders = {"\\src\\scripts", "\\src\\big"};
    auto add = [&out](PackageSection& section, const std::string& name, const std::string& bytes,
                      bool compress, uint16_t folder) {
      MemoryStream content;
      content.write(bytes.data(), int32_t(bytes.size()));
      PackageIndexEntry e;
      e.name = name;
      e.folderIndex = folder;
      e.packageIndex = 1;  // the game package: entries are read from the package they name
      // The position must be taken before writeBlock moves the stream on, as it marks where this
      // entry's data begins.
      e.offset = uint32_t(out.tell());
      e.size = uint32_t(content.writeBlock(out, compress, 6));
      section.entries.push_back(e);
    };
    PackageSection scripts;
    scripts.key = ".lua@bin";
    // The key joins extension and group, and lookups pass the two separately, as in
    // findFile(".lua", name, "bin").
    splitKey(scripts.key, scripts.extension, scripts.groupName);
    std::string small(kSmallBytes, 's');
    for (int n = 0; n < kScriptCount; ++n) {
      std::string name = scriptName(n);
      // The name overwrites the first 12 of the 48 bytes and the rest stay 's', so each script has
      // contents of its own at the same length.
      std::memcpy(&small[0], name.data(), name.size());
      add(scripts, name, small, false, 0);
    }
    PackageSection big;
    big.key = ".bin@big";
    splitKey(big.key, big.extension, big.groupName);
    add(big, "compressed", compressibleBytes(kLargeBytes), true, 1);
    add(big, "stored", randomBytes(kLargeBytes), false, 1);
    // Sections go in key order, ".bin@big" before ".lua@bin", although the script data was written
    // first. Entries carry their own offsets, so the two orders need not agree.
    index.sections = {big, scripts};
    writePackageIndex(out, index);
    benchWriteFile(hostPath, std::string(reinterpret_cast<const char*>(out.buffer()),
                                         size_t(out.size())));
  }

  PathTable paths;
  FileDatabase db;
  std::string hostPath;
  // Used by the pread baselines. pread takes an explicit offset and leaves the file position
  // alone, so the benchmarks can share it in any order.
  int fd = -1;
  std::vector<uint32_t> smallIds;
  std::vector<uint32_t> smallOffsets;
  uint32_t largeStored = 0;
  uint32_t largeCompressed = 0;
  uint32_t largeStoredOffset = 0;
  std::string compressedData;
  std::vector<std::string> queries;
};

// Built on the first call and kept until exit. Benchmarks call it ahead of their timed loop, so
// the cost of writing the package stays out of the results.
BenchPackage& bench() {
  static BenchPackage package;
  return package;
}

void BM_ReadSmallStored(benchmark::State& state) {
  BenchPackage& b = bench();
  MemoryStream target;
  size_t i = 0;
  for (auto _ : state) {
    if (!b.db.readResource(target, b.smallIds[i++ % b.smallIds.size()])) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(target.buffer());
  }
}
BENCHMARK(BM_ReadSmallStored);

void BM_ReadSmallStored_Baseline_pread(benchmark::State& state) {
  BenchPackage& b = bench();
  char buffer[kSmallBytes];
  size_t i = 0;
  for (auto _ : state) {
    off_t at = off_t(b.smallOffsets[i++ % b.smallOffsets.size()]);
    if (::pread(b.fd, buffer, sizeof buffer, at) != ssize_t(sizeof buffer)) {
      state.SkipWithError("pread failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ReadSmallStored_Baseline_pread);

void BM_ReadLargeStored(benchmark::State& state) {
  BenchPackage& b = bench();
  MemoryStream target;
  for (auto _ : state) {
    if (!b.db.readResource(target, b.largeStored)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(target.buffer());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLargeBytes);
}
BENCHMARK(BM_ReadLargeStored)->Unit(benchmark::kMicrosecond);

void BM_ReadLargeStored_Baseline_pread(benchmark::State& state) {
  BenchPackage& b = bench();
  std::vector<char> buffer(kLargeBytes);
  for (auto _ : state) {
    if (::pread(b.fd, buffer.data(), buffer.size(), off_t(b.largeStoredOffset)) !=
        ssize_t(buffer.size())) {
      state.SkipWithError("pread failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLargeBytes);
}
BENCHMARK(BM_ReadLargeStored_Baseline_pread)->Unit(benchmark::kMicrosecond);

void BM_ReadLargeCompressed(benchmark::State& state) {
  BenchPackage& b = bench();
  MemoryStream target;
  for (auto _ : state) {
    // The size check makes sure that the resource came out unpacked to its full 8 MiB, not merely
    // that the read succeeded.
    if (!b.db.readResource(target, b.largeCompressed) || target.size() != kLargeBytes) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(target.buffer());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLargeBytes);
}
BENCHMARK(BM_ReadLargeCompressed)->Unit(benchmark::kMicrosecond);

void BM_ReadLargeCompressed_Baseline_uncompress(benchmark::State& state) {
  BenchPackage& b = bench();
  std::vector<Bytef> buffer(kLargeBytes);
  for (auto _ : state) {
    // uncompress takes the buffer's capacity in this variable and returns the unpacked length in
    // it, so it is set anew on each pass.
    uLongf length = uLongf(buffer.size());
    if (uncompress(buffer.data(), &length, reinterpret_cast<const Bytef*>(b.compressedData.data()),
                   uLong(b.compressedData.size())) != Z_OK ||
        length != uLongf(kLargeBytes)) {
      state.SkipWithError("uncompress failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLargeBytes);
}
BENCHMARK(BM_ReadLargeCompressed_Baseline_uncompress)->Unit(benchmark::kMicrosecond);

void BM_FindName(benchmark::State& state) {
  BenchPackage& b = bench();
  size_t i = 0;
  for (auto _ : state) {
    uint32_t id = b.db.findFile(".lua", b.queries[i++ % kQueryCount].c_str(), "bin");
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_FindName);

void BM_FindName_Baseline_unordered_map(benchmark::State& state) {
  BenchPackage& b = bench();
  std::unordered_map<std::string, uint32_t> names;
  // Values start at 1, which leaves 0 to mean "not found" in the loop below.
  for (int n = 0; n < kScriptCount; ++n) names.emplace(scriptName(n), uint32_t(n + 1));
  size_t i = 0;
  for (auto _ : state) {
    auto found = names.find(b.queries[i++ % kQueryCount]);
    uint32_t id = found == names.end() ? 0 : found->second;
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_FindName_Baseline_unordered_map);

void BM_LoadPackage(benchmark::State& state) {
  // Called for its side effects: the package must be on disk and the global path table set before
  // another database can load it.
  BenchPackage& b = bench();
  FileDatabase db;
  for (auto _ : state) {
    // The same database object is initialised again on each pass, and the count confirms that all
    // 50000 scripts were indexed each time.
    if (!db.init(false) || db.countFiles(".lua", "bin") != kScriptCount) {
      state.SkipWithError("load failed");
      break;
    }
  }
  benchmark::DoNotOptimize(b.fd);
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);

// The plain way to the same names: read the index bytes with pread, unpack
// the header block with zlib and put every entry's name into a map.
void BM_LoadPackage_Baseline_index_to_unordered_map(benchmark::State& state) {
  BenchPackage& b = bench();
  std::vector<uint8_t> indexBytes;
  std::vector<uint8_t> header;
  auto u32At = [](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  for (auto _ : state) {
    int fd = ::open(b.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    off_t size = ::lseek(fd, 0, SEEK_END);
    uint8_t tail[4];
    if (fd < 0 || ::pread(fd, tail, 4, size - 4) != 4) {
      state.SkipWithError("read failed");
      break;
    }
    // The last four bytes of the file hold the offset of the index, which runs from there up to
    // those four bytes. In a file of 1000 bytes with an offset of 900, the index is 1000 - 4 - 900
    // = 96 bytes.
    uint32_t indexOffset = u32At(tail);
    indexBytes.resize(size_t(size - 4 - off_t(indexOffset)));
    if (::pread(fd, indexBytes.data(), indexBytes.size(), indexOffset) !=
        ssize_t(indexBytes.size())) {
      state.SkipWithError("read failed");
      break;
    }
    ::close(fd);
    // Header block: flag, stored length, unpacked length, deflate data.
    uint32_t stored = u32At(&indexBytes[1]);
    header.resize(u32At(&indexBytes[5]));
    uLongf length = uLongf(header.size());
    if (uncompress(header.data(), &length, &indexBytes[kBlockHeaderSize], stored) != Z_OK) {
      state.SkipWithError("uncompress failed");
      break;
    }
    // Made inside the loop, so that filling the map and freeing it are both part of the measured
    // load, with the buckets reserved to avoid rehashing.
    std::unordered_map<std::string, uint32_t> names;
    names.reserve(kScriptCount + 2);
    const uint8_t* p = header.data();
    for (int section = 0; section < 2; ++section) {
      uint32_t count = u32At(p);
      p += 4;
      for (uint32_t n = 0; n < count; ++n) {
        uint16_t nameLength;
        std::memcpy(&nameLength, p + 4, 2);
        names.emplace(std::string(reinterpret_cast<const char*>(p + 6), nameLength), n + 1);
        // Steps over one entry: 4 bytes, a 2-byte name length, the name and 24 bytes of fixed
        // fields. For "script_00001" that is 6 + 12 + 24 = 42 bytes.
        p += 6 + nameLength + 4 * 4 + 8;
      }
      // Four texts, each with a 2-byte length in front, close a section. They are skipped only to
      // reach the next section's count.
      for (int text = 0; text < 4; ++text) {
        uint16_t textLength;
        std::memcpy(&textLength, p, 2);
        p += 2 + textLength;
      }
    }
    // emplace ignores a name it already holds, so a misread or repeated name shows up here as a
    // total below 50002.
    if (names.size() != size_t(kScriptCount + 2)) {
      state.SkipWithError("names missing");
      break;
    }
    benchmark::DoNotOptimize(names.size());
  }
}
BENCHMARK(BM_LoadPackage_Baseline_index_to_unordered_map)->Unit(benchmark::kMillisecond);

}  // namespace

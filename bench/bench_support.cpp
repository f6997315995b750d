/*
 * Prepares what a benchmark needs around its measured part: temporary files, a one-file game
 * package, a copy of the sample run-time root, a script source, assembled shader words and a
 * record of device calls. The file helpers meet in one scratch folder, which is made on first use
 * and shared by the whole process. The package writer and the sample program both place their
 * output below it.
 */
#include "bench/bench_support.h"

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/memory_stream.h"
#include "files/package_index.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/files.h"

namespace {

struct Scratch {
  Scratch() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/engine-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made ? made : "/tmp";
  }
  ~Scratch() {
    std::error_code ignored;
    // If mkdtemp failed, the folder is /tmp itself, which must never be removed. The error code
    // form keeps the destructor from throwing.
    if (folder != "/tmp") std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};

}  // namespace

const std::string& benchScratchFolder() {
  // Made on the first call and destroyed at normal program exit, which is when the folder
  // disappears.
  static Scratch scratch;
  return scratch.folder;
}

std::string benchScratchEnginePath(const std::string& relative) {
  return platform::toEnginePath(benchScratchFolder() + "/" + relative);
}

void benchWriteFile(const std::string& hostPath, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream out(hostPath, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool BenchScriptSource::read(const char* name, MemoryStream& target) {
  if (std::string(name) != "bench") return false;
  target.releaseBuffer();
  const int32_t size = int32_t(m_text.size());
  // True only if the whole text was written; a short write counts as a failed read.
  return target.write(m_text.data(), size) == size;
}

void benchWriteOneFilePackage(const std::string& key, const std::string& name,
                              const std::string& bytes) {
  MemoryStream out;
  PackageIndex index;
  index.folders = {"\\src\\interface"};
  PackageSection section;
  section.key = key;
  splitKey(section.key, section.extension, section.groupName);
  MemoryStream content;
  content.write(bytes.data(), int32_t(bytes.size()));
  PackageIndexEntry e;
  e.name = name;
  e.packageIndex = 1;  // the game package
  // Taken before writeBlock appends to the same stream, so it marks where the content starts.
  e.offset = uint32_t(out.tell());
  e.size = uint32_t(content.writeBlock(out, false, 6));
  section.entries.push_back(e);
  index.sections = {section};
  // The index follows the content because it needs the offset and size found above.
  writePackageIndex(out, index);
  benchWriteFile(benchScratchFolder() + "/game.dat",
                 std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size())));
}

BenchD3D9Record::BenchD3D9Record() {
  // Emptied before recording starts, so calls left from an earlier record do not count.
  platform::test::clearD3D9Calls();
  platform::test::setD3D9Recording(true);
}

BenchD3D9Record::~BenchD3D9Record() { platform::test::setD3D9Recording(false); }

std::vector<uint32_t> benchAssembledShader(const char* text) {
  platform::ID3DXBuffer* shader = nullptr;
  std::vector<uint32_t> words;
  if (platform::D3DXAssembleShader(text, uint32_t(std::strlen(text)), nullptr, nullptr, 0, &shader,
                                   nullptr) == platform::D3D_OK) {
    const auto* w = static_cast<const uint32_t*>(shader->GetBufferPointer());
    // The size is in bytes: 20 bytes give 5 words. They are copied before Release, which may free
    // the buffer.
    words.assign(w, w + shader->GetBufferSize() / 4);
    shader->Release();
  }
  return words;
}

std::string benchSampleProgram(const char* bench) {
  const std::string program = benchScratchFolder() + "/program";
  if (benchCopySampleRoot(program)) return program;
  std::fprintf(stderr, "%s: the sample run-time root is made by the target sample_runtime\n",
               bench);
  return std::string();
}

bool benchCopySampleRoot(const std::string& program) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Found from the running program: /build/bench/tool leads to /build/runtime/bin.
  const fs::path from = exe.parent_path().parent_path() / "runtime" / "bin";
  if (ec || !fs::is_regular_file(from / "game.dat", ec)) return false;
  fs::create_directories(fs::path(program) / "bin", ec);
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (entry.path().extension() != ".dat") continue;
    fs::copy_file(entry.path(), fs::path(program) / "bin" / entry.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
    // Tested inside the loop, since the next copy would overwrite the error.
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

#include "bench/bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/memory_stream.h"
#include "platform/files.h"

namespace {

struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/engine-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made ? made : "/tmp";
  }
  ~Scratch() {
    std::error_code ignored;
    if (folder != "/tmp") std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};

}  // namespace

const std::string& benchScratchFolder() {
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
  return target.write(m_text.data(), size) == size;
}

// What the benchmarks share: a scratch folder that is removed at exit, a
// quiet engine log, so that the measured paths do not write log files, and
// the software device's record for the checks, and shader bodies assembled
// from their text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_sources.h"

// A fresh folder under the system's temporary folder (host path), removed
// when the program ends.
const std::string& benchScratchFolder();
// The same folder in engine form ("\tmp\...").
std::string benchScratchEnginePath(const std::string& relative);
// Writes a host file whole.
void benchWriteFile(const std::string& hostPath, const std::string& bytes);
// Writes the scratch folder's "game.dat": a game package with one file
// `name` under the section key `key` (such as ".png"), stored uncompressed.
void benchWriteOneFilePackage(const std::string& key, const std::string& name,
                              const std::string& bytes);

// The sample's packages and loose assets (from the build's runtime/bin,
// made by the target sample_runtime) beside a program file "bin/game" in
// the host folder `program`, as the tests copy them; false when the build
// has not made the root.
bool benchCopySampleRoot(const std::string& program);
// The scratch folder's "program" with the sample root copied beside it, or
// "" after a line on standard error, naming `bench`, that the build has not
// made the root.
std::string benchSampleProgram(const char* bench);

// The token words of a Direct3D 9 assembly text; empty when it does not
// assemble.
std::vector<uint32_t> benchAssembledShader(const char* text);

// One script source "bench" of the given text, for a benchmark's script
// engine.
class BenchScriptSource : public ScriptResourceReader {
 public:
  explicit BenchScriptSource(const char* text) : m_text(text) {}
  int count() override { return 1; }
  const char* nameAt(int index) override { return index == 0 ? "bench" : nullptr; }
  bool read(const char* name, MemoryStream& target) override;

 private:
  std::string m_text;
};

// The software device's record of calls and draws, emptied and on while
// this lives. The timed runs go without it, as the game does; the checks
// around them read it.
class BenchD3D9Record {
 public:
  BenchD3D9Record();
  ~BenchD3D9Record();
  BenchD3D9Record(const BenchD3D9Record&) = delete;
  BenchD3D9Record& operator=(const BenchD3D9Record&) = delete;
};

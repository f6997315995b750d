// What the benchmarks share: a scratch folder that is removed at exit and a
// quiet engine log, so that the measured paths do not write log files.
#pragma once

#include <string>

// A fresh folder under the system's temporary folder (host path), removed
// when the program ends.
const std::string& benchScratchFolder();
// The same folder in engine form ("\tmp\...").
std::string benchScratchEnginePath(const std::string& relative);
// Writes a host file whole.
void benchWriteFile(const std::string& hostPath, const std::string& bytes);

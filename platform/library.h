// Run-time libraries (LoadLibrary / GetProcAddress). Only the libraries that
// this layer implements load ("d3d9.dll"); any other fails, as on a Windows
// without it. Tests may register a stand-in module with entry points of
// their own, or take a built-in one away.
#pragma once

#include <map>
#include <string>

namespace platform {

struct ModuleObject;
using HMODULE = ModuleObject*;
using FARPROC = void (*)();

HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);

// The libraries of this layer that exist from the start ("d3d9.dll"), by
// lower-case name, with their entry points.
std::map<std::string, std::map<std::string, FARPROC>> builtinLibraries();

namespace test {
// Registers a module that LoadLibraryA then finds (names without regard to case).
void registerLibrary(const std::string& name, const std::map<std::string, FARPROC>& exports);
void unregisterLibrary(const std::string& name);
int loadedLibraryCount();
}  // namespace test

}  // namespace platform

// Run-time libraries (LoadLibrary / GetProcAddress). No Windows library
// exists on this platform, so loading one fails, as on a Windows without it;
// tests may register a stand-in module with entry points of their own.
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

namespace test {
// Registers a module that LoadLibraryA then finds (names without regard to case).
void registerLibrary(const std::string& name, const std::map<std::string, FARPROC>& exports);
void unregisterLibrary(const std::string& name);
int loadedLibraryCount();
}  // namespace test

}  // namespace platform

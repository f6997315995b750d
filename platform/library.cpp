#include "platform/library.h"

#include <mutex>

#include "platform/text.h"

namespace platform {

struct ModuleObject {
  std::string name;
  std::map<std::string, FARPROC> exports;
};

namespace {

struct Libraries {
  Libraries() : registered(builtinLibraries()) {}
  std::mutex lock;
  std::map<std::string, std::map<std::string, FARPROC>> registered;
  int loaded = 0;
};

Libraries& libs() {
  static Libraries l;
  return l;
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> g(libs().lock);
  auto it = libs().registered.find(lowerAnsi(name));
  if (it == libs().registered.end()) return nullptr;
  ++libs().loaded;
  return new ModuleObject{it->first, it->second};
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  auto it = module->exports.find(name);
  return it == module->exports.end() ? nullptr : it->second;
}

bool FreeLibrary(HMODULE module) {
  if (!module) return false;
  std::lock_guard<std::mutex> g(libs().lock);
  --libs().loaded;
  delete module;
  return true;
}

namespace test {

void registerLibrary(const std::string& name, const std::map<std::string, FARPROC>& exports) {
  std::lock_guard<std::mutex> g(libs().lock);
  libs().registered[lowerAnsi(name)] = exports;
}

void unregisterLibrary(const std::string& name) {
  std::lock_guard<std::mutex> g(libs().lock);
  libs().registered.erase(lowerAnsi(name));
}

int loadedLibraryCount() {
  std::lock_guard<std::mutex> g(libs().lock);
  return libs().loaded;
}

}  // namespace test
}  // namespace platform

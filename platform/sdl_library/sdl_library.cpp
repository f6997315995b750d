// The SDL library's loading: dlopen the first time a backend asks, every
// entry point found by name before any is used, the library kept for the
// life of the process (SDL's threads and exit handlers live in it).
#include "platform/sdl_library/sdl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "platform/platform_backend.h"

namespace platform {
namespace sdl {

namespace {

struct LoadState {
  std::mutex lock;
  std::string name = kLibraryName;
  bool tried = false;
  std::string why;  // of the failed load
  Api api;
};

LoadState& loadState() {
  // Never destroyed: calls may come from static destructors.
  static LoadState* s = new LoadState();
  return *s;
}

std::atomic<bool> g_loaded{false};

// Opens `name` and fills `api` with its entry points; false with the
// reason reported and in `why`. A library opened is kept.
bool openSdlLibrary(const char* name, Api* api, std::string* why) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  std::string failure;
  if (!handle) {
    const char* error = dlerror();
    failure = std::string("SDL2 (") + name + ") cannot be loaded: " + (error ? error : "not found");
  } else {
    Api found;
    const char* missing = nullptr;
#define PLATFORM_SDL_ENTRY_FIND(entry)                                                    \
  if (!missing) {                                                                         \
    found.entry = reinterpret_cast<decltype(found.entry)>(dlsym(handle, "SDL_" #entry)); \
    if (!found.entry) missing = "SDL_" #entry;                                            \
  }
    PLATFORM_SDL_ENTRY_POINTS(PLATFORM_SDL_ENTRY_FIND)
#undef PLATFORM_SDL_ENTRY_FIND
    if (!missing) {
      *api = found;
      return true;
    }
    failure = std::string("SDL2 (") + name + ") has no " + missing;
    dlclose(handle);
  }
  platformReport(failure);
  if (why) *why = failure;
  return false;
}

}  // namespace

bool load(std::string* why) {
  if (g_loaded.load(std::memory_order_acquire)) return true;
  LoadState& s = loadState();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.tried) {
    s.tried = true;
    std::string failure;
    if (openSdlLibrary(s.name.c_str(), &s.api, &failure)) {
      g_loaded.store(true, std::memory_order_release);
    } else {
      s.why = failure;
    }
  }
  if (g_loaded.load(std::memory_order_relaxed)) return true;
  if (why) *why = s.why;
  return false;
}

bool loaded() { return g_loaded.load(std::memory_order_acquire); }

const Api& api() { return loadState().api; }

namespace test {

void setSdlLibraryName(const std::string& name) {
  LoadState& s = loadState();
  std::lock_guard<std::mutex> g(s.lock);
  s.name = name;
  s.tried = false;
  s.why.clear();
  g_loaded.store(false, std::memory_order_release);
}

}  // namespace test

}  // namespace sdl
}  // namespace platform

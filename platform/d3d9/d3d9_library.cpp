// "d3d9.dll": the library with its one entry point, Direct3DCreate9, built into
// the library service, the choice of the device behind it (d3d9_backend.h),
// and the test hooks that take it away or put it back.
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/shared_state.h"
#include "platform/display.h"
#include "platform/library.h"
#include "platform/process.h"

namespace platform {

namespace {

const char* const kLibraryName = "d3d9.dll";

std::atomic<D3D9Backend> g_default{D3D9Backend::kSoftware};
std::atomic<D3D9Backend> g_made{D3D9Backend::kSoftware};
std::atomic<int> g_gpuStalls{0};
std::atomic<int> g_gpuRecoveries{0};

// The drivers the program registered, by backend.
std::mutex g_driversLock;
std::map<D3D9Backend, D3D9Driver>& drivers() {
  static std::map<D3D9Backend, D3D9Driver>* table = new std::map<D3D9Backend, D3D9Driver>();
  return *table;
}

bool driverOf(D3D9Backend backend, D3D9Driver* out) {
  std::lock_guard<std::mutex> g(g_driversLock);
  auto it = drivers().find(backend);
  if (it == drivers().end() || !it->second.create) return false;
  *out = it->second;
  return true;
}

// The drawing device when its driver can make one; a forced one is kept
// even when its devices cannot be made, so that their creation fails as
// Direct3D's would.
IDirect3D9* drawingDirect3DCreate9(uint32_t sdkVersion, bool forced) {
  D3D9Driver driver;
  if (!driverOf(D3D9Backend::kOpenGL, &driver)) return nullptr;
  std::string why;
  IDirect3D9* direct3D = driver.create(sdkVersion, &why);
  if (!direct3D) return nullptr;
  if (why.empty()) {
    g_made = D3D9Backend::kOpenGL;
    return direct3D;
  }
  if (forced) {
    // The object stays, and its device creation fails as Direct3D's would;
    // this line, under the kind the device creation reports with, is the
    // only one that says why.
    driver.reportOnce("no gl context",
                      "ENGINE_D3D9=opengl: the OpenGL device cannot be made: " + why);
    g_made = D3D9Backend::kOpenGL;
    return direct3D;
  }
  direct3D->Release();
  driver.reportOnce("fallback",
                    "The OpenGL device cannot be made (" + why + "); the software device is used");
  return nullptr;
}

IDirect3D9* direct3DCreate9Entry(uint32_t sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION && sdkVersion != D3D_SDK_VERSION + 1) return nullptr;
  const std::string forced = getEnvironment("ENGINE_D3D9");
  D3D9Backend backend = g_default;
  if (forced == "software") backend = D3D9Backend::kSoftware;
  if (forced == "opengl") backend = D3D9Backend::kOpenGL;
  if (backend != D3D9Backend::kSoftware) {
    if (IDirect3D9* direct3D = drawingDirect3DCreate9(sdkVersion, backend == D3D9Backend::kOpenGL)) {
      return direct3D;
    }
    if (backend == D3D9Backend::kOpenGL) return nullptr;
  }
  D3D9Driver software;
  if (!driverOf(D3D9Backend::kSoftware, &software)) return nullptr;
  g_made = D3D9Backend::kSoftware;
  std::string why;
  return software.create(sdkVersion, &why);
}

std::map<std::string, FARPROC> exportsOf(bool withEntry) {
  std::map<std::string, FARPROC> exports;
  if (withEntry) {
    exports["Direct3DCreate9"] = reinterpret_cast<FARPROC>(&direct3DCreate9Entry);
  }
  return exports;
}

}  // namespace

void countGpuStall(bool recovered) { ++(recovered ? g_gpuRecoveries : g_gpuStalls); }

GpuStalls gpuStalls() {
  GpuStalls counted;
  counted.stalls = g_gpuStalls.load();
  counted.recoveries = g_gpuRecoveries.load();
  return counted;
}

void setDefaultD3D9Backend(D3D9Backend backend) { g_default = backend; }
D3D9Backend defaultD3D9Backend() { return g_default; }
D3D9Backend madeD3D9Backend() { return g_made; }
bool deviceDrawsPixels(IDirect3DDevice9* device) { return device && device->drawsPixels(); }

void registerD3D9Driver(const D3D9Driver& driver) {
  std::lock_guard<std::mutex> g(g_driversLock);
  drivers()[driver.backend] = driver;
}

std::map<std::string, std::map<std::string, FARPROC>> builtinLibraries() {
  std::map<std::string, std::map<std::string, FARPROC>> libraries;
  libraries[kLibraryName] = exportsOf(true);
  return libraries;
}

namespace d3d9 {

void registerLibrary(bool withEntry) { test::registerLibrary(kLibraryName, exportsOf(withEntry)); }

}  // namespace d3d9

namespace test {

void removeD3D9Library() { unregisterLibrary(kLibraryName); }

void removeD3D9Entry() { d3d9::registerLibrary(false); }

void resetD3D9() {
  {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    d3d9::shared().script = D3D9Script();
    d3d9::shared().displayHeld = 0;
    d3d9::shared().calls.clear();
    d3d9::shared().draws.clear();
  }
  d3d9::registerLibrary(true);
}

}  // namespace test
}  // namespace platform

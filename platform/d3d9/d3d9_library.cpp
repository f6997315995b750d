// "d3d9.dll": the library with its one entry point, Direct3DCreate9, built into
// the library service, and the test hooks that take it away or put it back.
#include <map>
#include <string>

#include "platform/d3d9/software_device.h"
#include "platform/d3d9/software_state.h"
#include "platform/display.h"
#include "platform/library.h"

namespace platform {

namespace {

const char* const kLibraryName = "d3d9.dll";

IDirect3D9* direct3DCreate9Entry(uint32_t sdkVersion) { return softwareDirect3DCreate9(sdkVersion); }

std::map<std::string, FARPROC> exportsOf(bool withEntry) {
  std::map<std::string, FARPROC> exports;
  if (withEntry) {
    exports["Direct3DCreate9"] = reinterpret_cast<FARPROC>(&direct3DCreate9Entry);
  }
  return exports;
}

}  // namespace

IDirect3D9* softwareDirect3DCreate9(uint32_t sdkVersion) {
  // An object built for another interface version is refused, as the
  // platform's runtime refuses it.
  if (sdkVersion != D3D_SDK_VERSION && sdkVersion != D3D_SDK_VERSION + 1) return nullptr;
  d3d9::record(0, 0, "Direct3DCreate9", D3D_OK, {double(sdkVersion)});
  return new SoftwareDirect3D9();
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

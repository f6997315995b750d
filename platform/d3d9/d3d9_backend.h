// Which Direct3D 9 device "d3d9.dll" makes: the software device (records
// draws, rasterises nothing; what unit tests read) or the device over
// OpenGL (draws for real). ENGINE_D3D9=software or ENGINE_D3D9=opengl in the
// environment forces one; otherwise the default below holds. The default is
// the software device, so test programs keep it unless they ask; the game
// asks for the automatic choice: OpenGL when a context can be made, the
// software device otherwise (reported once, with the reason, through the
// platform's reporter). Each device's backend offers itself as a driver in
// the table below; the program fills it at start-up (platform_backends.h).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class IDirect3D9;
class IDirect3DDevice9;

enum class D3D9Backend { kSoftware, kOpenGL, kAutomatic };

// One device's backend: it makes the Direct3D object "Direct3DCreate9"
// hands out.
struct D3D9Driver {
  D3D9Backend backend = D3D9Backend::kSoftware;
  // The Direct3D object for that interface version (null for a version the
  // platform refuses); `why` says why its devices cannot be made (the object
  // is still made, and its device creation fails), empty when they can.
  IDirect3D9* (*create)(uint32_t sdkVersion, std::string* why) = nullptr;
  // Reports `line` once under `kind`, where the backend's own reports go.
  void (*reportOnce)(const std::string& kind, const std::string& line) = nullptr;
};
// Adds a driver to the table, or replaces the one of its backend.
void registerD3D9Driver(const D3D9Driver& driver);

void setDefaultD3D9Backend(D3D9Backend backend);
D3D9Backend defaultD3D9Backend();
// The backend of the Direct3D object made last (kSoftware before any).
D3D9Backend madeD3D9Backend();
// The stalls of a device's GPU in this process: waits that gave up on the
// GPU, and of those the ones it came back from. The backends count them as
// they happen; the program tells the person at the end of the run.
struct GpuStalls {
  int stalls = 0;
  int recoveries = 0;
};
void countGpuStall(bool recovered);
GpuStalls gpuStalls();

// Whether `device` rasterises what it is given (the device says so itself,
// IDirect3DDevice9::drawsPixels): the software device only records its
// draws, so its targets never hold what was drawn. False for null.
bool deviceDrawsPixels(IDirect3DDevice9* device);

}  // namespace platform

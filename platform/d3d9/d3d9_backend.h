// Which Direct3D 9 device "d3d9.dll" makes: the software device (records
// draws, rasterises nothing; what unit tests read) or the device over
// OpenGL (draws for real). ENGINE_D3D9=software or ENGINE_D3D9=opengl in the
// environment forces one; otherwise the default below holds. The default is
// the software device, so test programs keep it unless they ask; the game
// asks for the automatic choice: OpenGL when a context can be made, the
// software device otherwise (reported once, with the reason, through the
// platform's reporter).
#pragma once

#include <string>

namespace platform {

class IDirect3DDevice9;

enum class D3D9Backend { kSoftware, kOpenGL, kAutomatic };

void setDefaultD3D9Backend(D3D9Backend backend);
D3D9Backend defaultD3D9Backend();
// The backend of the Direct3D object made last (kSoftware before any).
D3D9Backend madeD3D9Backend();
// Whether `device` rasterises what it is given: the software device only
// records its draws, so its targets never hold what was drawn. False for
// null.
bool deviceDrawsPixels(IDirect3DDevice9* device);

}  // namespace platform

// The test interface of the Direct3D 9 layer, common to its devices: the
// adapters that the Direct3D object describes (names, shader versions, capability bits, modes,
// formats, multisample types), failures scripted per call, device loss, the
// presence of the library and its entry, the record of every call and the
// record of every draw with the state it was drawn in (kept only while
// recording is on).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/device_state.h"

namespace platform {


namespace test {

// One adapter as the Direct3D object reports it. The defaults describe a
// HAL adapter with vertex and pixel shaders 2.0, hardware transform and
// lighting and a pure device.
struct D3D9Adapter {
  D3D9Adapter();

  std::string description;
  std::string driver;
  std::string deviceName;
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint32_t vertexShaderVersion = D3DVS_VERSION(2, 0);
  uint32_t pixelShaderVersion = D3DPS_VERSION(2, 0);
  uint32_t devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
  uint32_t textureFilterCaps = 0;
  uint32_t textureAddressCaps = 0;
  uint32_t maxAnisotropy = 16;
  // The largest texture sides the device accepts.
  uint32_t maxTextureWidth = 4096;
  uint32_t maxTextureHeight = 4096;
  // The formats textures and cube textures may have (CheckDeviceFormat for
  // them answers the same); empty: every format the device can lay out.
  std::vector<D3DFORMAT> textureFormats;
  uint32_t presentationIntervals = 0;
  // The full-screen modes, each with its format (X8R8G8B8 or R5G6B5); empty
  // (the default adapter's): the desktop's modes as the display settings
  // list them, 32-bit ones as X8R8G8B8 and 16-bit ones as R5G6B5.
  std::vector<D3DDISPLAYMODE> modes;
  // The current mode; a width of 0 follows the desktop's display settings.
  D3DDISPLAYMODE displayMode;
  // Multisample types with their quality levels (none is always offered).
  std::vector<std::pair<D3DMULTISAMPLE_TYPE, uint32_t>> multiSamples;
  std::vector<D3DFORMAT> backBufferFormats;
  std::vector<D3DFORMAT> depthStencilFormats;
  // What GetDeviceCaps answers for HAL, REF and SW: the default HAL answers,
  // the reference rasteriser is not installed and no software device is
  // registered.
  HRESULT capsResult[3] = {D3D_OK, D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL};

  // The capabilities this description gives a device type.
  D3DCAPS9 caps(uint32_t ordinal, D3DDEVTYPE type) const;
};

// A scripted failure of one method (by its name, "CreateDevice", "Present",
// "CreateQuery", "CreateVertexBuffer", "SetLight", "VertexBuffer::Lock",
// "Texture::LockRect", ...): after `skip` successful calls, `times` calls
// return `result` (-1: every later call). A creation call that asks for a
// pool fails only for the pools in `pools` (bit 1 << pool); calls for other
// pools neither fail nor count.
struct D3D9Failure {
  HRESULT result = E_FAIL;
  int skip = 0;
  int times = -1;
  uint32_t pools = 0xFFFFFFFFu;
  // Texture creation ("CreateTexture", "CreateCubeTexture") fails only for
  // the formats listed (none listed: every format) and only when the width
  // or height is at least `minSide`; other calls neither fail nor count.
  std::vector<D3DFORMAT> formats = {};
  uint32_t minSide = 0;
};
// The `pools` bit of a pool.
constexpr uint32_t poolBit(D3DPOOL pool) { return 1u << uint32_t(pool); }

struct D3D9Script {
  std::vector<D3D9Adapter> adapters = std::vector<D3D9Adapter>(1);
  std::map<std::string, D3D9Failure> failures;
  // How many times GetData of an event query answers S_FALSE after an issue.
  int queryPolls = 1;
  // Whether the OpenGL device reports and runs vs_2_0 and ps_2_0: 1 on, 0
  // off, -1 as ENGINE_D3D9_SHADERS says (off for "0" only).
  int openGLShaders = -1;
};

// The description the Direct3D objects answer from (change it before the
// engine enumerates).
D3D9Script& d3d9Script();

// One recorded call: the device's serial number (0 for the Direct3D object),
// the query's serial number for query calls, the resource's for resource
// calls ("VertexBuffer::Lock", ...), the method, its result, its numeric
// arguments in order and, for Present, the source rectangle. Bound objects
// appear among the arguments by their serial numbers (0 for none), matrices
// as their 16 floats row by row, lights as index, type, diffuse colour,
// position, direction and range, materials as their 17 floats, shader
// constants as the start register, the register count and the floats.
struct D3D9Call {
  int device = 0;
  int query = 0;
  int object = 0;
  std::string method;
  HRESULT result = D3D_OK;
  std::vector<double> args;
  bool hasRect = false;
  RECT rect;
};
std::vector<D3D9Call> d3d9Calls();
std::vector<D3D9Call> d3d9Calls(const std::string& method);
// The calls of one resource.
std::vector<D3D9Call> d3d9ObjectCalls(int object);
// Empties the record of calls and the record of draws.
void clearD3D9Calls();
// Whether the calls and the draws (with the state they were drawn in) are
// recorded at all. Off unless a test turns it on: the game never reads the
// record, which would otherwise hold every call of a long run. Turning it
// off leaves what was recorded in place; resetD3D9 keeps the setting.
void setD3D9Recording(bool on);
bool d3d9Recording();

// One draw that passed its checks, with the device's whole state at the
// time: DrawPrimitive fills start (the first vertex) and primitiveCount,
// DrawIndexedPrimitive all fields.
struct D3D9Draw {
  int device = 0;
  std::string method;
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  int32_t baseVertexIndex = 0;
  uint32_t minVertexIndex = 0;
  uint32_t numVertices = 0;
  uint32_t start = 0;
  uint32_t primitiveCount = 0;
  std::shared_ptr<const DeviceState> state;
};
std::vector<D3D9Draw> d3d9Draws();

// Vertex and index buffers, declarations, textures and shaders not yet
// released, of all devices.
int liveD3D9ResourceCount();

// Every live software device is lost (the OpenGL devices have their own
// hook, gl::test::loseDevices in d3d9_gl/gl_device.h); the display stays held by "another program"
// for the next `heldCreates` CreateDevice calls, which answer
// D3DERR_DEVICELOST (-1: until restoreD3D9Display).
void loseD3D9Devices(int heldCreates);
void restoreD3D9Display();

// The software devices still alive (the software backend keeps them).
int liveD3D9DeviceCount();

// "d3d9.dll" is gone, or it lacks its entry "Direct3DCreate9".
void removeD3D9Library();
void removeD3D9Entry();
// The default adapter, no failures, no loss, the library with its entry,
// an empty record.
void resetD3D9();

}  // namespace test
}  // namespace platform

// The types, constants and result codes of the Direct3D 9 service as the
// engine uses them: formats, device types, capability bits, present
// parameters, viewports, gamma ramps and the D3DERR_ codes. Declared here
// from what the engine expects; later render work adds what it needs. The
// records of resources and fixed-function state are in
// d3d9_resource_types.h, the state names in d3d9_states.h.
#pragma once

#include <cstdint>

#include "platform/hresult.h"
#include "platform/window.h"

namespace platform {

using D3DCOLOR = uint32_t;

constexpr uint32_t D3D_SDK_VERSION = 31;
constexpr uint32_t D3DADAPTER_DEFAULT = 0;

// Result codes: the facility of Direct3D with its code numbers.
constexpr HRESULT makeD3DResult(uint32_t code) { return HRESULT(0x88760000u | code); }
constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = makeD3DResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = makeD3DResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = makeD3DResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = makeD3DResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = makeD3DResult(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = makeD3DResult(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = makeD3DResult(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = makeD3DResult(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = makeD3DResult(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = makeD3DResult(2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = makeD3DResult(2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = makeD3DResult(2087);
constexpr HRESULT D3DERR_NOTFOUND = makeD3DResult(2150);
constexpr HRESULT D3DERR_MOREDATA = makeD3DResult(2151);
constexpr HRESULT D3DERR_DEVICELOST = makeD3DResult(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = makeD3DResult(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = makeD3DResult(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = makeD3DResult(380);
// A surface is still in use by drawing that has not finished; ask again.
constexpr HRESULT D3DERR_WASSTILLDRAWING = makeD3DResult(540);
constexpr HRESULT D3DERR_INVALIDDEVICE = makeD3DResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = makeD3DResult(2156);

enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A2B10G10R10 = 31,
  D3DFMT_A8B8G8R8 = 32,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_G16R16 = 34,
  D3DFMT_A2R10G10B10 = 35,
  D3DFMT_A16B16G16R16 = 36,
  D3DFMT_A8P8 = 40,
  D3DFMT_P8 = 41,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_A4L4 = 52,
  D3DFMT_V8U8 = 60,
  D3DFMT_L6V5U5 = 61,
  D3DFMT_X8L8V8U8 = 62,
  D3DFMT_Q8W8V8U8 = 63,
  D3DFMT_V16U16 = 64,
  D3DFMT_A2W10V10U10 = 67,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_L16 = 81,
  D3DFMT_D32F_LOCKABLE = 82,
  D3DFMT_D24FS8 = 83,
  D3DFMT_VERTEXDATA = 100,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_Q16W16V16U16 = 110,
  D3DFMT_R16F = 111,
  D3DFMT_G16R16F = 112,
  D3DFMT_A16B16G16R16F = 113,
  D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
  D3DFMT_CxV8U8 = 117,
  // The block-compressed formats are named by their four characters.
  D3DFMT_DXT1 = 0x31545844,
  D3DFMT_DXT2 = 0x32545844,
  D3DFMT_DXT3 = 0x33545844,
  D3DFMT_DXT4 = 0x34545844,
  D3DFMT_DXT5 = 0x35545844,
  D3DFMT_UYVY = 0x59565955,
  D3DFMT_YUY2 = 0x32595559,
  D3DFMT_R8G8_B8G8 = 0x47424752,
  D3DFMT_G8R8_G8B8 = 0x42475247,
  D3DFMT_MULTI2_ARGB8 = 0x3154454D,
};

enum D3DDEVTYPE : uint32_t {
  D3DDEVTYPE_HAL = 1,
  D3DDEVTYPE_REF = 2,
  D3DDEVTYPE_SW = 3,
};

enum D3DMULTISAMPLE_TYPE : uint32_t {
  D3DMULTISAMPLE_NONE = 0,
  D3DMULTISAMPLE_NONMASKABLE = 1,
  D3DMULTISAMPLE_2_SAMPLES = 2,
  D3DMULTISAMPLE_4_SAMPLES = 4,
  D3DMULTISAMPLE_8_SAMPLES = 8,
  D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DSWAPEFFECT : uint32_t {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
};

enum D3DQUERYTYPE : uint32_t {
  D3DQUERYTYPE_EVENT = 8,
  D3DQUERYTYPE_TIMESTAMP = 10,
  D3DQUERYTYPE_TIMESTAMPDISJOINT = 11,
  D3DQUERYTYPE_TIMESTAMPFREQ = 12,
};

// Behaviour flags of CreateDevice.
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr uint32_t D3DCREATE_DISABLE_DRIVER_MANAGEMENT = 0x100;

// Present intervals (also the bits of D3DCAPS9::PresentationIntervals).
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x1;
constexpr uint32_t D3DPRESENT_INTERVAL_TWO = 0x2;
constexpr uint32_t D3DPRESENT_INTERVAL_THREE = 0x4;
constexpr uint32_t D3DPRESENT_INTERVAL_FOUR = 0x8;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

constexpr uint32_t D3DSGR_NO_CALIBRATION = 0x0;
constexpr uint32_t D3DSGR_CALIBRATE = 0x1;

constexpr uint32_t D3DISSUE_END = 0x1;
constexpr uint32_t D3DISSUE_BEGIN = 0x2;
constexpr uint32_t D3DGETDATA_FLUSH = 0x1;


// D3DCAPS9::DevCaps.
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;

// D3DCAPS9::TextureCaps: volume textures, and with mip levels.
constexpr uint32_t D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
constexpr uint32_t D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x4000;

// D3DCAPS9::TextureFilterCaps.
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;

// D3DCAPS9::TextureAddressCaps.
constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x1;
constexpr uint32_t D3DPTADDRESSCAPS_MIRROR = 0x2;
constexpr uint32_t D3DPTADDRESSCAPS_CLAMP = 0x4;
constexpr uint32_t D3DPTADDRESSCAPS_BORDER = 0x8;
constexpr uint32_t D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10;
constexpr uint32_t D3DPTADDRESSCAPS_MIRRORONCE = 0x20;

enum D3DTEXTUREADDRESS : uint32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DBACKBUFFER_TYPE : uint32_t {
  D3DBACKBUFFER_TYPE_MONO = 0,
  D3DBACKBUFFER_TYPE_LEFT = 1,
  D3DBACKBUFFER_TYPE_RIGHT = 2,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};

// Shader version tokens: 0xFFFE (vertex) or 0xFFFF (pixel), major, minor.
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) {
  return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) {
  return 0xFFFF0000u | (major << 8) | minor;
}
constexpr uint32_t D3DSHADER_VERSION_MAJOR(uint32_t version) { return (version >> 8) & 0xFF; }
constexpr uint32_t D3DSHADER_VERSION_MINOR(uint32_t version) { return version & 0xFF; }

struct D3DDISPLAYMODE {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t RefreshRate = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512] = {};
  char Description[512] = {};
  char DeviceName[32] = {};
  uint64_t DriverVersion = 0;
  uint32_t VendorId = 0;
  uint32_t DeviceId = 0;
  uint32_t SubSysId = 0;
  uint32_t Revision = 0;
  uint8_t DeviceIdentifier[16] = {};
  uint32_t WHQLLevel = 0;
};

// Vertex and pixel shader caps beyond the version numbers.
struct D3DVSHADERCAPS2_0 {
  uint32_t Caps = 0;
  int32_t DynamicFlowControlDepth = 0;
  int32_t NumTemps = 0;
  int32_t StaticFlowControlDepth = 0;
};

struct D3DPSHADERCAPS2_0 {
  uint32_t Caps = 0;
  int32_t DynamicFlowControlDepth = 0;
  int32_t NumTemps = 0;
  int32_t StaticFlowControlDepth = 0;
  int32_t NumInstructionSlots = 0;
};

// What vs_2_0 and ps_2_0 guarantee at least.
constexpr int32_t D3DVS20_MIN_NUMTEMPS = 12;
constexpr int32_t D3DVS20_MIN_STATICFLOWCONTROLDEPTH = 1;
constexpr int32_t D3DPS20_MIN_NUMTEMPS = 12;
constexpr int32_t D3DPS20_MIN_STATICFLOWCONTROLDEPTH = 0;
constexpr int32_t D3DPS20_MIN_NUMINSTRUCTIONSLOTS = 96;

// Vertex element types beyond the FLOATn, D3DCOLOR, SHORT2/4 every device
// reads (D3DCAPS9::DeclTypes).
constexpr uint32_t D3DDTCAPS_UBYTE4 = 0x1;
constexpr uint32_t D3DDTCAPS_UBYTE4N = 0x2;
constexpr uint32_t D3DDTCAPS_SHORT2N = 0x4;
constexpr uint32_t D3DDTCAPS_SHORT4N = 0x8;
constexpr uint32_t D3DDTCAPS_USHORT2N = 0x10;
constexpr uint32_t D3DDTCAPS_USHORT4N = 0x20;
constexpr uint32_t D3DDTCAPS_UDEC3 = 0x40;
constexpr uint32_t D3DDTCAPS_DEC3N = 0x80;
constexpr uint32_t D3DDTCAPS_FLOAT16_2 = 0x100;
constexpr uint32_t D3DDTCAPS_FLOAT16_4 = 0x200;

// The capabilities of one device type of one adapter.
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
  uint32_t AdapterOrdinal = 0;
  uint32_t Caps = 0;
  uint32_t Caps2 = 0;
  uint32_t Caps3 = 0;
  uint32_t PresentationIntervals = 0;
  uint32_t CursorCaps = 0;
  uint32_t DevCaps = 0;
  uint32_t PrimitiveMiscCaps = 0;
  uint32_t RasterCaps = 0;
  uint32_t ZCmpCaps = 0;
  uint32_t SrcBlendCaps = 0;
  uint32_t DestBlendCaps = 0;
  uint32_t AlphaCmpCaps = 0;
  uint32_t ShadeCaps = 0;
  uint32_t TextureCaps = 0;
  uint32_t TextureFilterCaps = 0;
  uint32_t CubeTextureFilterCaps = 0;
  uint32_t VolumeTextureFilterCaps = 0;
  uint32_t TextureAddressCaps = 0;
  uint32_t VolumeTextureAddressCaps = 0;
  uint32_t LineCaps = 0;
  uint32_t MaxTextureWidth = 0;
  uint32_t MaxTextureHeight = 0;
  uint32_t MaxVolumeExtent = 0;
  uint32_t MaxTextureRepeat = 0;
  uint32_t MaxTextureAspectRatio = 0;
  uint32_t MaxAnisotropy = 0;
  float MaxVertexW = 0.0f;
  uint32_t StencilCaps = 0;
  uint32_t FVFCaps = 0;
  uint32_t TextureOpCaps = 0;
  uint32_t MaxTextureBlendStages = 0;
  uint32_t MaxSimultaneousTextures = 0;
  uint32_t VertexProcessingCaps = 0;
  uint32_t MaxActiveLights = 0;
  uint32_t MaxUserClipPlanes = 0;
  uint32_t MaxVertexBlendMatrices = 0;
  uint32_t MaxVertexBlendMatrixIndex = 0;
  float MaxPointSize = 0.0f;
  uint32_t MaxPrimitiveCount = 0;
  uint32_t MaxVertexIndex = 0;
  uint32_t MaxStreams = 0;
  uint32_t MaxStreamStride = 0;
  uint32_t VertexShaderVersion = 0;
  uint32_t MaxVertexShaderConst = 0;
  uint32_t PixelShaderVersion = 0;
  float PixelShader1xMaxValue = 0.0f;
  uint32_t DevCaps2 = 0;
  uint32_t DeclTypes = 0;
  uint32_t NumSimultaneousRTs = 0;
  uint32_t StretchRectFilterCaps = 0;
  D3DVSHADERCAPS2_0 VS20Caps;
  D3DPSHADERCAPS2_0 PS20Caps;
  uint32_t VertexTextureFilterCaps = 0;
  uint32_t MaxVShaderInstructionsExecuted = 0;
  uint32_t MaxPShaderInstructionsExecuted = 0;
};

struct D3DPRESENT_PARAMETERS {
  uint32_t BackBufferWidth = 0;
  uint32_t BackBufferHeight = 0;
  D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
  uint32_t BackBufferCount = 0;
  D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
  uint32_t MultiSampleQuality = 0;
  D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT(0);
  HWND hDeviceWindow = nullptr;
  int32_t Windowed = 0;
  int32_t EnableAutoDepthStencil = 0;
  D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  uint32_t Flags = 0;
  uint32_t FullScreen_RefreshRateInHz = 0;
  uint32_t PresentationInterval = 0;
};

struct D3DVIEWPORT9 {
  uint32_t X = 0;
  uint32_t Y = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  float MinZ = 0.0f;
  float MaxZ = 1.0f;
};

struct D3DRECT {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
};

struct D3DGAMMARAMP {
  uint16_t red[256] = {};
  uint16_t green[256] = {};
  uint16_t blue[256] = {};
};

}  // namespace platform

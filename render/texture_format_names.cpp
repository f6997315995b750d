// Enumerator names of Direct3D 9 pools and formats, for the texture
// memory lines of the resource log.
#include "render/dx_texture_handler.h"

using namespace platform;

// Maps numeric pool and format values to their enumerator names through two switches that keep no
// state and can be called in either order. Both return string literals, so the pointer stays valid
// for the whole run and must not be freed or written to. A value without a case gets a fixed
// fallback text instead of null, so the result can go straight to a %s.
const char* DXTextureHandler::poolName(uint32_t pool) {
  switch (pool) {
    case D3DPOOL_DEFAULT:
      return "D3DPOOL_DEFAULT";
    case D3DPOOL_MANAGED:
      return "D3DPOOL_MANAGED";
    case D3DPOOL_SYSTEMMEM:
      return "D3DPOOL_SYSTEMMEM";
    case D3DPOOL_SCRATCH:
      return "D3DPOOL_SCRATCH";
    // Zero does not end here: D3DPOOL_DEFAULT is 0, so a zeroed pool value reads as the default
    // pool.
    default:
      return "Unknown Pool";
  }
}

// Each format has its own case because the values are sparse: many are small numbers, while others
// are four-character codes, so an array indexed by format would not do. A format added here needs
// its text spelled like the enumerator.
const char* DXTextureHandler::formatName(uint32_t format) {
  switch (format) {
    // This is a real Direct3D value, 0, and keeps its own name; "Unknown Format" below means a
    // number the switch does not list.
    case D3DFMT_UNKNOWN:
      return "D3DFMT_UNKNOWN";
    case D3DFMT_R8G8B8:
      return "D3DFMT_R8G8B8";
    case D3DFMT_A8R8G8B8:
      return "D3DFMT_A8R8G8B8";
    case D3DFMT_X8R8G8B8:
      return "D3DFMT_X8R8G8B8";
    case D3DFMT_R5G6B5:
      return "D3DFMT_R5G6B5";
    case D3DFMT_X1R5G5B5:
      return "D3DFMT_X1R5G5B5";
    case D3DFMT_A1R5G5B5:
      return "D3DFMT_A1R5G5B5";
    case D3DFMT_A4R4G4B4:
      return "D3DFMT_A4R4G4B4";
    case D3DFMT_R3G3B2:
      return "D3DFMT_R3G3B2";
    case D3DFMT_A8:
      return "D3DFMT_A8";
    case D3DFMT_A8R3G3B2:
      return "D3DFMT_A8R3G3B2";
    case D3DFMT_X4R4G4B4:
      return "D3DFMT_X4R4G4B4";
    case D3DFMT_A2B10G10R10:
      return "D3DFMT_A2B10G10R10";
    case D3DFMT_A8B8G8R8:
      return "D3DFMT_A8B8G8R8";
    case D3DFMT_X8B8G8R8:
      return "D3DFMT_X8B8G8R8";
    case D3DFMT_G16R16:
      return "D3DFMT_G16R16";
    case D3DFMT_A2R10G10B10:
      return "D3DFMT_A2R10G10B10";
    case D3DFMT_A16B16G16R16:
      return "D3DFMT_A16B16G16R16";
    case D3DFMT_A8P8:
      return "D3DFMT_A8P8";
    case D3DFMT_P8:
      return "D3DFMT_P8";
    case D3DFMT_L8:
      return "D3DFMT_L8";
    case D3DFMT_A8L8:
      return "D3DFMT_A8L8";
    case D3DFMT_A4L4:
      return "D3DFMT_A4L4";
    case D3DFMT_V8U8:
      return "D3DFMT_V8U8";
    case D3DFMT_L6V5U5:
      return "D3DFMT_L6V5U5";
    case D3DFMT_X8L8V8U8:
      return "D3DFMT_X8L8V8U8";
    case D3DFMT_Q8W8V8U8:
      return "D3DFMT_Q8W8V8U8";
    case D3DFMT_V16U16:
      return "D3DFMT_V16U16";
    case D3DFMT_A2W10V10U10:
      return "D3DFMT_A2W10V10U10";
    case D3DFMT_D16_LOCKABLE:
      return "D3DFMT_D16_LOCKABLE";
    case D3DFMT_D32:
      return "D3DFMT_D32";
    case D3DFMT_D15S1:
      return "D3DFMT_D15S1";
    case D3DFMT_D24S8:
      return "D3DFMT_D24S8";
    case D3DFMT_D24X8:
      return "D3DFMT_D24X8";
    case D3DFMT_D24X4S4:
      return "D3DFMT_D24X4S4";
    case D3DFMT_D16:
      return "D3DFMT_D16";
    case D3DFMT_L16:
      return "D3DFMT_L16";
    case D3DFMT_D32F_LOCKABLE:
      return "D3DFMT_D32F_LOCKABLE";
    case D3DFMT_D24FS8:
      return "D3DFMT_D24FS8";
    case D3DFMT_VERTEXDATA:
      return "D3DFMT_VERTEXDATA";
    case D3DFMT_INDEX16:
      return "D3DFMT_INDEX16";
    case D3DFMT_INDEX32:
      return "D3DFMT_INDEX32";
    case D3DFMT_Q16W16V16U16:
      return "D3DFMT_Q16W16V16U16";
    case D3DFMT_R16F:
      return "D3DFMT_R16F";
    case D3DFMT_G16R16F:
      return "D3DFMT_G16R16F";
    case D3DFMT_A16B16G16R16F:
      return "D3DFMT_A16B16G16R16F";
    case D3DFMT_R32F:
      return "D3DFMT_R32F";
    case D3DFMT_G32R32F:
      return "D3DFMT_G32R32F";
    case D3DFMT_A32B32G32R32F:
      return "D3DFMT_A32B32G32R32F";
    case D3DFMT_CxV8U8:
      return "D3DFMT_CxV8U8";
    // The DXT values are four-character codes with the first character in the lowest byte: 'D',
    // 'X', 'T', '1' is 0x31545844.
    case D3DFMT_DXT1:
      return "D3DFMT_DXT1";
    case D3DFMT_DXT2:
      return "D3DFMT_DXT2";
    case D3DFMT_DXT3:
      return "D3DFMT_DXT3";
    case D3DFMT_DXT4:
      return "D3DFMT_DXT4";
    case D3DFMT_DXT5:
      return "D3DFMT_DXT5";
    case D3DFMT_UYVY:
      return "D3DFMT_UYVY";
    case D3DFMT_YUY2:
      return "D3DFMT_YUY2";
    case D3DFMT_R8G8_B8G8:
      return "D3DFMT_R8G8_B8G8";
    case D3DFMT_G8R8_G8B8:
      return "D3DFMT_G8R8_G8B8";
    case D3DFMT_MULTI2_ARGB8:
      return "D3DFMT_MULTI2_ARGB8";
    // Driver-specific four-character codes end here too. The text does not carry the number, so a
    // caller that wants it must log it separately.
    default:
      return "Unknown Format";
  }
}

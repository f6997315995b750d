/*
 * Maps a result code to a fixed English sentence through a single switch, keeping no state, so
 * calls need no order or setup. The returned pointers are string literals: a caller may keep them
 * for the whole run and must not free them. The packed texture handler's alpha probe, for one,
 * puts the sentence into its log line.
 */
#include "render/d3d_errors.h"

#include "platform/d3d9/d3d9_types.h"

// Meant for a result already known to be a failure. Success has no case of its own, so D3D_OK
// would also come back as "Unknown Error".
const char* d3dErrorText(platform::HRESULT result) {
  using namespace platform;
  switch (result) {
    case E_FAIL:
      return "An undetermined error occurred inside the Direct3D subsystem";
    case E_OUTOFMEMORY:
      return "Direct3D could not allocate sufficient memory to complete the call.";
    case E_INVALIDARG:
      return "An invalid parameter was passed to the returning function";
    case D3DERR_OUTOFVIDEOMEMORY:
      // Each \xAE is one byte, the registered sign in Latin-1, not UTF-8. A hex escape swallows
      // every hex digit that follows it, so the space after each one must stay.
      return "Microsoft\xAE Direct3D\xAE does not have enough display memory to perform the operation";
    case D3DERR_WRONGTEXTUREFORMAT:
      return "The pixel format of the texture surface is not valid";
    case D3DERR_UNSUPPORTEDCOLOROPERATION:
      return "The device does not support a specified texture-blending operation for color values";
    case D3DERR_UNSUPPORTEDCOLORARG:
      return "The device does not support a specified texture-blending argument for color values";
    case D3DERR_UNSUPPORTEDALPHAOPERATION:
      return "The device does not support a specified texture-blending operation for the alpha channel";
    case D3DERR_UNSUPPORTEDALPHAARG:
      return "The device does not support a specified texture-blending argument for the alpha channel";
    case D3DERR_TOOMANYOPERATIONS:
      return "The application is requesting more texture-filtering operations than the device supports";
    case D3DERR_CONFLICTINGTEXTUREFILTER:
      return "The current texture filters cannot be used together";
    case D3DERR_UNSUPPORTEDFACTORVALUE:
      return "The device does not support the specified texture factor value";
    case D3DERR_CONFLICTINGRENDERSTATE:
      return "The currently set render states cannot be used together.";
    case D3DERR_UNSUPPORTEDTEXTUREFILTER:
      return "The device does not support the specified texture filter";
    case D3DERR_CONFLICTINGTEXTUREPALETTE:
      return "The current textures cannot be used simultaneously";
    case D3DERR_DRIVERINTERNALERROR:
      return "Internal driver error. Applications should generally shut down when receiving this error. For more information, see Driver Internal Errors";
    case D3DERR_NOTFOUND:
      return "The requested item was not found";
    case D3DERR_MOREDATA:
      return "There is more data available than the specified buffer size can hold";
    // This code and the next tell two stages of a loss apart: here the device cannot be reset yet,
    // while D3DERR_DEVICENOTRESET means a Reset may now be tried.
    case D3DERR_DEVICELOST:
      return "The device has been lost but cannot be reset at this time. Therefore, rendering is not possible";
    case D3DERR_DEVICENOTRESET:
      return "The device has been lost but can be reset at this time";
    case D3DERR_NOTAVAILABLE:
      return "This device does not support the queried technique";
    case D3DERR_INVALIDDEVICE:
      return "The requested device type is not valid";
    case D3DERR_INVALIDCALL:
      return "The method call is invalid. For example, a method's parameter may have an invalid value";
    // Keeps the result from ever being null, so it can go straight into a %s.
    default:
      return "Unknown Error";
  }
}

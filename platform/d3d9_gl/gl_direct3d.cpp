// The OpenGL Direct3D object: the shared answers about adapters, modes and
// formats (direct3d_adapters.h), with the GL renderer as the adapter, the caps of a
// fixed-function device or, with shader programs on, of a shader model 2.0
// card, and devices over the shared GL context.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_shaders.h"

namespace platform {
namespace gl {

Direct3D9::Direct3D9(std::shared_ptr<Context> context, std::string why)
    : m_context(std::move(context)), m_why(std::move(why)) {}

HRESULT Direct3D9::GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                        D3DADAPTER_IDENTIFIER9* identifier) {
  HRESULT r = Direct3DAdapters::GetAdapterIdentifier(adapter, flags, identifier);
  if (r != D3D_OK || !m_context) return r;
  std::memset(identifier->Description, 0, sizeof identifier->Description);
  std::strncpy(identifier->Description, m_context->renderer().c_str(),
               sizeof identifier->Description - 1);
  std::memset(identifier->Driver, 0, sizeof identifier->Driver);
  std::strncpy(identifier->Driver, ("OpenGL " + m_context->version()).c_str(),
               sizeof identifier->Driver - 1);
  return r;
}

HRESULT Direct3D9::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                     uint32_t usage, D3DRESOURCETYPE resourceType,
                                     D3DFORMAT checkFormat) {
  HRESULT r = Direct3DAdapters::CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType,
                                            checkFormat);
  if (r != D3D_OK) return r;
  const FormatInfo info = formatInfo(checkFormat);
  if (!info.known) return D3DERR_NOTAVAILABLE;
  // Block formats cannot be drawn into.
  if ((usage & D3DUSAGE_RENDERTARGET) && (info.compressed || info.depth)) {
    return D3DERR_NOTAVAILABLE;
  }
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && !info.depth) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D9::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type,
                                              D3DFORMAT surfaceFormat, bool windowed,
                                              D3DMULTISAMPLE_TYPE multiSample,
                                              uint32_t* qualityLevels) {
  // Surfaces are single-sampled.
  if (multiSample != D3DMULTISAMPLE_NONE) {
    if (qualityLevels) *qualityLevels = 0;
    return D3DERR_NOTAVAILABLE;
  }
  return Direct3DAdapters::CheckDeviceMultiSampleType(adapter, type, surfaceFormat, windowed,
                                                multiSample, qualityLevels);
}

HRESULT Direct3D9::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  HRESULT r = Direct3DAdapters::GetDeviceCaps(adapter, type, caps);
  if (r != D3D_OK) return r;
  // One render target at a time: a pixel shader that writes oC1..oC3 is
  // refused when it is made.
  caps->NumSimultaneousRTs = 1;
  caps->TextureCaps |= D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP;
  caps->DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N |
                    D3DDTCAPS_SHORT4N | D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N |
                    D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
  limitAnisotropy(caps);
  if (!shaderProgramsEnabled()) {
    // A fixed-function device.
    caps->VertexShaderVersion = 0;
    caps->PixelShaderVersion = 0;
    caps->MaxVertexShaderConst = 0;
    caps->PixelShader1xMaxValue = 0.0f;
    caps->VS20Caps = D3DVSHADERCAPS2_0();
    caps->PS20Caps = D3DPSHADERCAPS2_0();
    caps->MaxVShaderInstructionsExecuted = 0;
    caps->MaxPShaderInstructionsExecuted = 0;
    return r;
  }
  // A shader model 2.0 card without the 2_x extras: no predication, no
  // dynamic flow control, the fewest temporaries and slots 2.0 allows.
  caps->VertexShaderVersion = D3DVS_VERSION(2, 0);
  caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
  caps->MaxVertexShaderConst = 256;
  // Pixel arithmetic is in full floats, so every value passes unclamped.
  caps->PixelShader1xMaxValue = std::numeric_limits<float>::max();
  caps->VS20Caps.Caps = 0;
  caps->VS20Caps.DynamicFlowControlDepth = 0;
  caps->VS20Caps.NumTemps = D3DVS20_MIN_NUMTEMPS;
  caps->VS20Caps.StaticFlowControlDepth = D3DVS20_MIN_STATICFLOWCONTROLDEPTH;
  caps->PS20Caps.Caps = 0;
  caps->PS20Caps.DynamicFlowControlDepth = 0;
  caps->PS20Caps.NumTemps = D3DPS20_MIN_NUMTEMPS;
  caps->PS20Caps.StaticFlowControlDepth = D3DPS20_MIN_STATICFLOWCONTROLDEPTH;
  caps->PS20Caps.NumInstructionSlots = D3DPS20_MIN_NUMINSTRUCTIONSLOTS;
  caps->MaxVShaderInstructionsExecuted = 65535;
  caps->MaxPShaderInstructionsExecuted = D3DPS20_MIN_NUMINSTRUCTIONSLOTS;
  return r;
}

HRESULT Direct3D9::CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                                uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                IDirect3DDevice9** device) {
  if (device) *device = nullptr;
  if (!m_context) {
    reportOnce("no gl context", "OpenGL Direct3D device cannot be made: " + m_why);
    return D3DERR_NOTAVAILABLE;
  }
  // While the GPU is still at the work it stalled on, a new device would
  // queue behind it: the display counts as held, and the caller asks again.
  m_context->makeCurrent();
  if (!gpuTimeline().cameBack()) return D3DERR_DEVICELOST;
  return Direct3DAdapters::CreateDevice(adapter, type, focusWindow, behaviorFlags, parameters,
                                        device);
}

void Direct3D9::limitAnisotropy(D3DCAPS9* caps) const {
  if (!m_context) return;
  m_context->makeCurrent();
  GLfloat most = 1.0f;
  const bool offered = m_context->hasExtension("GL_EXT_texture_filter_anisotropic") ||
                       m_context->hasExtension("GL_ARB_texture_filter_anisotropic");
  if (offered && m_context->anisotropyBounded()) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
  caps->MaxAnisotropy = std::min(caps->MaxAnisotropy, uint32_t(std::max(1.0f, most)));
  if (caps->MaxAnisotropy > 1) return;
  const uint32_t anisotropic = D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  caps->TextureFilterCaps &= ~anisotropic;
  caps->CubeTextureFilterCaps &= ~anisotropic;
  caps->VolumeTextureFilterCaps &= ~anisotropic;
  reportOnce("anisotropy", "OpenGL device: the driver (" + m_context->renderer() +
                               ") offers no bounded anisotropic filtering; textures asked for it "
                               "are filtered linearly");
}

IDirect3DDevice9* Direct3D9::makeDevice(uint32_t adapter, D3DDEVTYPE type, HWND window,
                                        uint32_t behaviorFlags,
                                        const D3DPRESENT_PARAMETERS& parameters,
                                        const D3DCAPS9& adapterCaps) {
  D3DCAPS9 caps;
  if (GetDeviceCaps(adapter, type, &caps) != D3D_OK) return nullptr;
  m_context->makeCurrent();
  auto* made = new Device9(m_context, this, parameters, caps);
  made->placeOn(adapter, window);
  return made;
}

IDirect3D9* createDirect3D9(std::string* why) {
  std::string reason;
  std::shared_ptr<Context> context = Context::acquire(&reason);
  if (why) *why = reason;
  return new Direct3D9(std::move(context), reason);
}

}  // namespace gl
}  // namespace platform

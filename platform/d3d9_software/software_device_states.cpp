// The software device's state setters: render, sampler and texture-stage
// states, transforms, lights, the material and the bound objects. Each
// checks its arguments as the platform does, keeps the value and is
// recorded; a setter that leaves the state as it was keeps the shared copy
// that recorded draws refer to.
#include <cmath>
#include <cstring>

#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"

namespace platform {

namespace {

// Moves a binding to `object`, holding a reference to what is bound.
template <typename T>
void rebind(T*& slot, T* object) {
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}

std::vector<double> matrixArgs(uint32_t state, const D3DMATRIX* m) {
  std::vector<double> args{double(state)};
  if (m) {
    for (const auto& row : m->m) args.insert(args.end(), row, row + 4);
  }
  return args;
}

bool finite(float v) { return std::isfinite(v); }

// What the platform refuses of a light: an unknown type, a negative or
// endless range or attenuation, a spot or directional light without a
// direction, and spot cones outside 0 <= Theta <= Phi <= pi.
bool validLight(const D3DLIGHT9& l) {
  if (l.Type < D3DLIGHT_POINT || l.Type > D3DLIGHT_DIRECTIONAL) return false;
  if (l.Type != D3DLIGHT_DIRECTIONAL) {
    if (!(l.Range >= 0.0f) || !finite(l.Range)) return false;
    if (!(l.Attenuation0 >= 0.0f) || !(l.Attenuation1 >= 0.0f) || !(l.Attenuation2 >= 0.0f)) {
      return false;
    }
  }
  if (l.Type != D3DLIGHT_POINT) {
    const D3DVECTOR& d = l.Direction;
    if (!(d.x * d.x + d.y * d.y + d.z * d.z > 0.0f)) return false;
  }
  if (l.Type == D3DLIGHT_SPOT) {
    const float pi = 3.14159265358979f;
    if (!(l.Theta >= 0.0f) || !(l.Phi >= l.Theta) || !(l.Phi <= pi)) return false;
  }
  return true;
}

// The light that LightEnable makes for an index never set: white,
// directional, shining along +z.
D3DLIGHT9 defaultLight() {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
  l.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
  return l;
}

}  // namespace

std::shared_ptr<const DeviceState> SoftwareDevice9::snapshot() {
  if (!m_snapshot) m_snapshot = std::make_shared<const DeviceState>(m_state);
  return m_snapshot;
}

SoftwareTexture9* SoftwareDevice9::boundTexture(uint32_t sampler) const {
  const int slot = DeviceState::samplerSlot(sampler);
  return slot >= 0 ? m_textures[slot] : nullptr;
}

HRESULT SoftwareDevice9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
  const HRESULT r = DeviceState::isRenderState(state) ? D3D_OK : D3DERR_INVALIDCALL;
  if (r == D3D_OK && m_state.renderStates[state] != value) changeState().renderStates[state] = value;
  record("SetRenderState", r, {double(state), double(value)});
  return r;
}

HRESULT SoftwareDevice9::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type,
                                         uint32_t value) {
  const int slot = DeviceState::samplerSlot(sampler);
  const HRESULT r =
      (slot >= 0 && type >= D3DSAMP_ADDRESSU && type < kD3DSamplerStateLimit) ? D3D_OK
                                                                               : D3DERR_INVALIDCALL;
  if (r == D3D_OK && m_state.samplerStates[slot][type] != value) {
    changeState().samplerStates[slot][type] = value;
  }
  record("SetSamplerState", r, {double(sampler), double(type), double(value)});
  return r;
}

HRESULT SoftwareDevice9::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                              uint32_t value) {
  const HRESULT r = (stage < kDeviceStages && stage < m_caps.MaxTextureBlendStages &&
                     DeviceState::isStageState(type))
                        ? D3D_OK
                        : D3DERR_INVALIDCALL;
  if (r == D3D_OK && m_state.stageStates[stage][type] != value) {
    changeState().stageStates[stage][type] = value;
  }
  record("SetTextureStageState", r, {double(stage), double(type), double(value)});
  return r;
}

HRESULT SoftwareDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  const int slot = DeviceState::transformSlot(state);
  const HRESULT r = (slot >= 0 && matrix) ? D3D_OK : D3DERR_INVALIDCALL;
  if (r == D3D_OK && std::memcmp(&m_state.transforms[slot], matrix, sizeof(D3DMATRIX)) != 0) {
    changeState().transforms[slot] = *matrix;
  }
  if (d3d9::recording()) record("SetTransform", r, matrixArgs(state, matrix));
  return r;
}

HRESULT SoftwareDevice9::SetLight(uint32_t index, const D3DLIGHT9* light) {
  HRESULT r = (light && validLight(*light)) ? d3d9::scriptedFailure("SetLight")
                                            : D3DERR_INVALIDCALL;
  if (r == D3D_OK) changeState().lights[index].light = *light;
  if (light) {
    const D3DLIGHT9& l = *light;
    record("SetLight", r,
           {double(index), double(l.Type), l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a,
            l.Position.x, l.Position.y, l.Position.z, l.Direction.x, l.Direction.y,
            l.Direction.z, l.Range});
  } else {
    record("SetLight", r, {double(index)});
  }
  return r;
}

HRESULT SoftwareDevice9::LightEnable(uint32_t index, int32_t enable) {
  HRESULT r = D3D_OK;
  const bool on = enable != 0;
  if (on && !m_state.lightEnabled(index)) {
    uint32_t active = 0;
    for (const auto& entry : m_state.lights) active += entry.second.enabled ? 1 : 0;
    if (active >= m_caps.MaxActiveLights) r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) {
    DeviceState& state = changeState();
    auto it = state.lights.find(index);
    if (it == state.lights.end()) it = state.lights.emplace(index, DeviceLight{defaultLight()}).first;
    it->second.enabled = on;
  }
  record("LightEnable", r, {double(index), double(enable)});
  return r;
}

HRESULT SoftwareDevice9::SetMaterial(const D3DMATERIAL9* material) {
  const HRESULT r = material ? D3D_OK : D3DERR_INVALIDCALL;
  if (r == D3D_OK) changeState().material = *material;
  if (material) {
    const D3DMATERIAL9& m = *material;
    record("SetMaterial", r,
           {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a, m.Ambient.r, m.Ambient.g,
            m.Ambient.b, m.Ambient.a, m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a,
            m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a, m.Power});
  } else {
    record("SetMaterial", r, {});
  }
  return r;
}

HRESULT SoftwareDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  auto* ours = dynamic_cast<SoftwareVertexDeclaration9*>(declaration);
  HRESULT r = (declaration && !owns(ours)) ? D3DERR_INVALIDCALL
                                           : d3d9::scriptedFailure("SetVertexDeclaration");
  if (r == D3D_OK && ours != m_declaration) {
    rebind(m_declaration, ours);
    changeState().vertexDeclaration = ours ? ours->serial() : 0;
  }
  record("SetVertexDeclaration", r, {double(ours ? ours->serial() : 0)});
  return r;
}

HRESULT SoftwareDevice9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                         uint32_t offset, uint32_t stride) {
  auto* ours = dynamic_cast<SoftwareVertexBuffer9*>(buffer);
  HRESULT r = D3D_OK;
  if (stream >= kDeviceStreams || stream >= m_caps.MaxStreams || stride > m_caps.MaxStreamStride ||
      (buffer && !owns(ours))) {
    r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) {
    const DeviceStream now{ours ? ours->serial() : 0, offset, stride};
    const DeviceStream& was = m_state.streams[stream];
    if (ours != m_streams[stream] || now.offset != was.offset || now.stride != was.stride) {
      rebind(m_streams[stream], ours);
      changeState().streams[stream] = now;
    }
  }
  record("SetStreamSource",
         r, {double(stream), double(ours ? ours->serial() : 0), double(offset), double(stride)});
  return r;
}

HRESULT SoftwareDevice9::SetIndices(IDirect3DIndexBuffer9* buffer) {
  auto* ours = dynamic_cast<SoftwareIndexBuffer9*>(buffer);
  const HRESULT r = (buffer && !owns(ours)) ? D3DERR_INVALIDCALL : D3D_OK;
  if (r == D3D_OK && ours != m_indices) {
    rebind(m_indices, ours);
    changeState().indices = ours ? ours->serial() : 0;
  }
  record("SetIndices", r, {double(ours ? ours->serial() : 0)});
  return r;
}

HRESULT SoftwareDevice9::SetTexture(uint32_t sampler, IDirect3DBaseTexture9* texture) {
  const int slot = DeviceState::samplerSlot(sampler);
  SoftwareTexture9* flat = nullptr;
  SoftwareCubeTexture9* cube = nullptr;
  if (texture && texture->GetType() == D3DRTYPE_TEXTURE) {
    flat = dynamic_cast<SoftwareTexture9*>(texture);
  } else if (texture && texture->GetType() == D3DRTYPE_CUBETEXTURE) {
    cube = dynamic_cast<SoftwareCubeTexture9*>(texture);
  }
  const bool ours = flat ? owns(flat) : owns(cube);
  const HRESULT r = (slot < 0 || (texture && !ours)) ? D3DERR_INVALIDCALL : D3D_OK;
  const int serial = flat ? flat->serial() : cube ? cube->serial() : 0;
  if (r == D3D_OK && (flat != m_textures[slot] || cube != m_cubeTextures[slot])) {
    rebind(m_textures[slot], flat);
    rebind(m_cubeTextures[slot], cube);
    changeState().textures[slot] = serial;
  }
  record("SetTexture", r, {double(sampler), double(serial)});
  return r;
}

HRESULT SoftwareDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
  auto* ours = dynamic_cast<SoftwareVertexShader9*>(shader);
  const HRESULT r = (shader && !owns(ours)) ? D3DERR_INVALIDCALL : D3D_OK;
  if (r == D3D_OK && ours != m_vertexShader) {
    rebind(m_vertexShader, ours);
    changeState().vertexShader = ours ? ours->serial() : 0;
  }
  record("SetVertexShader", r, {double(ours ? ours->serial() : 0)});
  return r;
}

HRESULT SoftwareDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
  auto* ours = dynamic_cast<SoftwarePixelShader9*>(shader);
  const HRESULT r = (shader && !owns(ours)) ? D3DERR_INVALIDCALL : D3D_OK;
  if (r == D3D_OK && ours != m_pixelShader) {
    rebind(m_pixelShader, ours);
    changeState().pixelShader = ours ? ours->serial() : 0;
  }
  record("SetPixelShader", r, {double(ours ? ours->serial() : 0)});
  return r;
}

}  // namespace platform

// The software device's shader constant registers (float, integer and
// boolean): kept in the pipeline state (so every recorded draw sees the
// values in force) and recorded call by call. A range past the registers
// of the kind is refused.
#include <cstring>

#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"

namespace platform {

namespace {

bool inRange(uint32_t start, uint32_t count, uint32_t registers) {
  return start <= registers && count <= registers - start;
}

// The state's register block, made its own first when a recorded draw
// still shares it.
ShaderConstants& writableConstants(DeviceState& state) {
  if (state.constants.use_count() > 1) {
    state.constants = std::make_shared<ShaderConstants>(*state.constants);
  }
  return *state.constants;
}

std::vector<double> constantArgs(uint32_t start, const float* data, uint32_t count) {
  std::vector<double> args{double(start), double(count)};
  if (data) args.insert(args.end(), data, data + size_t(count) * 4);
  return args;
}

int32_t* vertexInts(ShaderConstants& c) { return &c.vertexInt[0][0]; }
int32_t* pixelInts(ShaderConstants& c) { return &c.pixelInt[0][0]; }
int32_t* vertexBools(ShaderConstants& c) { return c.vertexBool; }
int32_t* pixelBools(ShaderConstants& c) { return c.pixelBool; }

}  // namespace

HRESULT SoftwareDevice9::SetVertexShaderConstantF(uint32_t start, const float* data,
                                                  uint32_t count) {
  const bool ok = data && inRange(start, count, kDeviceVertexConstants);
  HRESULT r = ok ? d3d9::scriptedFailure("SetVertexShaderConstantF") : D3DERR_INVALIDCALL;
  if (r == D3D_OK && count > 0 &&
      std::memcmp(m_state.constants->vertex[start], data, size_t(count) * 16) != 0) {
    std::memcpy(writableConstants(changeState()).vertex[start], data, size_t(count) * 16);
  }
  if (d3d9::recording()) {
    record("SetVertexShaderConstantF", r, constantArgs(start, ok ? data : nullptr, count));
  }
  return r;
}

HRESULT SoftwareDevice9::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) {
  if (!data || !inRange(start, count, kDeviceVertexConstants)) return D3DERR_INVALIDCALL;
  if (count > 0) std::memcpy(data, m_state.constants->vertex[start], size_t(count) * 16);
  return D3D_OK;
}

HRESULT SoftwareDevice9::SetPixelShaderConstantF(uint32_t start, const float* data,
                                                 uint32_t count) {
  const bool ok = data && inRange(start, count, kDevicePixelConstants);
  HRESULT r = ok ? d3d9::scriptedFailure("SetPixelShaderConstantF") : D3DERR_INVALIDCALL;
  if (r == D3D_OK && count > 0 &&
      std::memcmp(m_state.constants->pixel[start], data, size_t(count) * 16) != 0) {
    std::memcpy(writableConstants(changeState()).pixel[start], data, size_t(count) * 16);
  }
  if (d3d9::recording()) {
    record("SetPixelShaderConstantF", r, constantArgs(start, ok ? data : nullptr, count));
  }
  return r;
}

HRESULT SoftwareDevice9::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) {
  if (!data || !inRange(start, count, kDevicePixelConstants)) return D3DERR_INVALIDCALL;
  if (count > 0) std::memcpy(data, m_state.constants->pixel[start], size_t(count) * 16);
  return D3D_OK;
}

HRESULT SoftwareDevice9::setIntConstants(const char* method, IntBlock block, uint32_t registers,
                                         uint32_t width, uint32_t start, const int32_t* data,
                                         uint32_t count) {
  const bool ok = data && inRange(start, count, registers);
  HRESULT r = ok ? d3d9::scriptedFailure(method) : D3DERR_INVALIDCALL;
  const size_t bytes = size_t(count) * width * 4;
  if (r == D3D_OK && count > 0 &&
      std::memcmp(block(*m_state.constants) + size_t(start) * width, data, bytes) != 0) {
    std::memcpy(block(writableConstants(changeState())) + size_t(start) * width, data, bytes);
  }
  if (d3d9::recording()) {
    std::vector<double> args{double(start), double(count)};
    if (ok) args.insert(args.end(), data, data + size_t(count) * width);
    record(method, r, std::move(args));
  }
  return r;
}

HRESULT SoftwareDevice9::getIntConstants(IntBlock block, uint32_t registers, uint32_t width,
                                         uint32_t start, int32_t* data, uint32_t count) const {
  if (!data || !inRange(start, count, registers)) return D3DERR_INVALIDCALL;
  if (count > 0) {
    std::memcpy(data, block(*m_state.constants) + size_t(start) * width,
                size_t(count) * width * 4);
  }
  return D3D_OK;
}

HRESULT SoftwareDevice9::SetVertexShaderConstantI(uint32_t start, const int32_t* data,
                                                  uint32_t count) {
  return setIntConstants("SetVertexShaderConstantI", vertexInts, kDeviceIntConstants, 4, start,
                         data, count);
}

HRESULT SoftwareDevice9::GetVertexShaderConstantI(uint32_t start, int32_t* data, uint32_t count) {
  return getIntConstants(vertexInts, kDeviceIntConstants, 4, start, data, count);
}

HRESULT SoftwareDevice9::SetVertexShaderConstantB(uint32_t start, const int32_t* data,
                                                  uint32_t count) {
  return setIntConstants("SetVertexShaderConstantB", vertexBools, kDeviceBoolConstants, 1,
                         start, data, count);
}

HRESULT SoftwareDevice9::GetVertexShaderConstantB(uint32_t start, int32_t* data, uint32_t count) {
  return getIntConstants(vertexBools, kDeviceBoolConstants, 1, start, data, count);
}

HRESULT SoftwareDevice9::SetPixelShaderConstantI(uint32_t start, const int32_t* data,
                                                 uint32_t count) {
  return setIntConstants("SetPixelShaderConstantI", pixelInts, kDeviceIntConstants, 4, start,
                         data, count);
}

HRESULT SoftwareDevice9::GetPixelShaderConstantI(uint32_t start, int32_t* data, uint32_t count) {
  return getIntConstants(pixelInts, kDeviceIntConstants, 4, start, data, count);
}

HRESULT SoftwareDevice9::SetPixelShaderConstantB(uint32_t start, const int32_t* data,
                                                 uint32_t count) {
  return setIntConstants("SetPixelShaderConstantB", pixelBools, kDeviceBoolConstants, 1, start,
                         data, count);
}

HRESULT SoftwareDevice9::GetPixelShaderConstantB(uint32_t start, int32_t* data, uint32_t count) {
  return getIntConstants(pixelBools, kDeviceBoolConstants, 1, start, data, count);
}

}  // namespace platform

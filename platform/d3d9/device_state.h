// The full pipeline state of a software Direct3D 9 device: render, sampler,
// texture-stage and transform states, lights, material, viewport, clip
// planes and the bound objects (by serial number). The device keeps one;
// every recorded draw holds a copy of the one in force.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_resource_types.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_types.h"

namespace platform {

// The 16 pixel samplers, the displacement-map sampler and the four vertex
// samplers.
constexpr uint32_t kDeviceSamplers = 21;
constexpr uint32_t kDeviceStages = 8;
constexpr uint32_t kDeviceStreams = 16;
// View, projection, texture 0 to 7 and world matrices 0 to 3.
constexpr uint32_t kDeviceTransforms = 14;
constexpr uint32_t kDeviceWorldMatrices = 4;
// Float constant registers of four floats each: vertex shader model 2.0 to
// 3.0 and pixel shader model 3.0 (2.0 uses the first 32).
constexpr uint32_t kDeviceVertexConstants = 256;
constexpr uint32_t kDevicePixelConstants = 224;
// Integer (four ints each) and boolean constant registers of either stage.
constexpr uint32_t kDeviceIntConstants = 16;
constexpr uint32_t kDeviceBoolConstants = 16;

struct ShaderConstants {
  float vertex[kDeviceVertexConstants][4] = {};
  float pixel[kDevicePixelConstants][4] = {};
  int32_t vertexInt[kDeviceIntConstants][4] = {};
  int32_t pixelInt[kDeviceIntConstants][4] = {};
  int32_t vertexBool[kDeviceBoolConstants] = {};
  int32_t pixelBool[kDeviceBoolConstants] = {};
};

struct DeviceLight {
  D3DLIGHT9 light{};
  bool enabled = false;
};

struct DeviceStream {
  int buffer = 0;  // serial number, 0 for none
  uint32_t offset = 0;
  uint32_t stride = 0;
};

struct DeviceState {
  // The defaults of a new device with these present parameters and caps.
  DeviceState(const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps);

  uint32_t renderStates[kD3DRenderStateLimit];
  uint32_t samplerStates[kDeviceSamplers][kD3DSamplerStateLimit];
  uint32_t stageStates[kDeviceStages][kD3DStageStateLimit];
  D3DMATRIX transforms[kDeviceTransforms];
  // Lights by index; an index is made by its first SetLight or LightEnable.
  std::map<uint32_t, DeviceLight> lights;
  D3DMATERIAL9 material;
  D3DVIEWPORT9 viewport;
  // Where D3DRS_SCISSORTESTENABLE keeps draws and clears.
  RECT scissorRect;
  // Four floats for each user clip plane of the caps.
  std::vector<float> clipPlanes;
  // Bound objects by serial number, 0 for none.
  int vertexDeclaration = 0;
  DeviceStream streams[kDeviceStreams];
  int indices = 0;
  int textures[kDeviceSamplers] = {};
  int vertexShader = 0;
  int pixelShader = 0;
  // The render target surface, the texture it is a level of (0 for the
  // back buffer and plain surfaces) and the depth-stencil surface.
  int renderTarget = 0;
  int renderTargetTexture = 0;
  int depthStencil = 0;
  // Float constant registers, zero at creation. The block is shared with
  // the copies that recorded draws hold and copied only when written while
  // shared, so a draw's copy of the state stays cheap.
  std::shared_ptr<ShaderConstants> constants =
      std::make_shared<ShaderConstants>();
  const float* vertexConstant(uint32_t r) const { return constants->vertex[r]; }
  const float* pixelConstant(uint32_t r) const { return constants->pixel[r]; }

  // Readers by the platform's names; an unknown name reads 0 (identity for
  // transforms).
  uint32_t renderState(D3DRENDERSTATETYPE state) const;
  uint32_t samplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const;
  uint32_t stageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const;
  const D3DMATRIX& transform(D3DTRANSFORMSTATETYPE state) const;
  // True when the light exists and is enabled.
  bool lightEnabled(uint32_t index) const;

  // Slots of the arrays above, -1 for a name the device does not know.
  static int samplerSlot(uint32_t sampler);
  static int transformSlot(uint32_t state);
  static bool isRenderState(uint32_t state);
  static bool isStageState(uint32_t type);
};

}  // namespace platform

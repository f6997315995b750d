// Builds compiled-shader bodies without a compiler: the version token, a
// "CTAB" comment block describing the constants, and the end token. The
// software device runs no shader code, so such a body is all the engine
// needs of one; the shader-package tool and tests write theirs with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"

namespace platform {

struct ShaderBodyConstant {
  std::string name;
  D3DXPARAMETER_CLASS parameterClass = D3DXPC_VECTOR;
  D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
  D3DXREGISTER_SET registerSet = D3DXRS_FLOAT4;
  uint16_t registerIndex = 0;
  // 0: as many registers as the class, shape and elements take.
  uint16_t registerCount = 0;
  uint16_t rows = 1;
  uint16_t columns = 4;
  uint16_t elements = 1;
};

// The registers a constant takes: one per element for scalars, vectors and
// samplers, one per row (rows class) or column (columns class) per element
// for matrices.
uint16_t shaderConstantRegisters(const ShaderBodyConstant& constant);

// Version tokens of the two profiles the engine loads.
constexpr uint32_t kVertexShader20 = 0xFFFE0200u;
constexpr uint32_t kPixelShader20 = 0xFFFF0200u;

// The body's tokens: `version`, one comment holding the CTAB block, any
// `instructions` tokens as given, and the end token.
std::vector<uint32_t> writeShaderBody(uint32_t version,
                                      const std::vector<ShaderBodyConstant>& constants,
                                      const std::vector<uint32_t>& instructions = {});
// The same as the bytes a package stores.
std::vector<uint8_t> writeShaderBodyBytes(uint32_t version,
                                          const std::vector<ShaderBodyConstant>& constants);

}  // namespace platform

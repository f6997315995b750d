// What the token reader, the assembler and the disassembler know of each
// opcode: its mnemonic, its operands and the slots it takes in vs_2_0 and
// ps_2_0, and the register files of the two models.
#pragma once

#include <cstdint>

#include "platform/shaders/shader_reader.h"

namespace platform {

// An opcode's operands and cost. `sources` is -1 where the layout depends
// on shader model 1 rules the reader does not decode. A slot count of -1
// means the instruction is not part of that model.
struct ShaderOpcodeInfo {
  uint16_t opcode;
  const char* name;
  int8_t destination;
  int8_t sources;
  int8_t vertexSlots;
  int8_t pixelSlots;
  bool texture;  // counts against ps_2_0's texture slots
};

// Null for an opcode the reader does not know.
const ShaderOpcodeInfo* shaderOpcodeInfo(uint16_t opcode);
// The entry of a mnemonic, or null.
const ShaderOpcodeInfo* shaderOpcodeByName(const char* name, size_t length);

// Sources a given model's instruction takes (sincos has two more in 2.0).
int shaderSourceCount(const ShaderOpcodeInfo& info, uint8_t major);

// The registers of a type in vs_2_0 or ps_2_0; 0 for a type the model lacks.
uint32_t shaderRegisterCount(bool pixel, ShaderRegister type);

// The usage names of `dcl_*` by D3DDECLUSAGE value, or null past the last.
const char* shaderUsageName(uint8_t usage);

}  // namespace platform

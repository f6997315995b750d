// The vs_2_0 / ps_2_0 assembler behind D3DXAssembleShader, and the parsing
// of its operands. A statement is parsed into tokens here; the finished
// body then goes through the token reader's model checks, whose refusal is
// reported at the statement that made the offending token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/shaders/shader_reader.h"

namespace platform {

// Assembles `length` bytes of assembly with the D3DXSHADER_* `flags`. On
// failure returns false with the error lines ("(LINE): error: what") in
// `errors`.
bool assembleShader(const char* source, size_t length, const D3DXMACRO* defines,
                    ID3DXInclude* include, std::vector<uint32_t>& tokens, std::string& errors,
                    uint32_t flags = 0);

// Operand parsing, on lower-case text without spaces. Each returns false
// with the reason in `why`.
struct AsmRegister {
  ShaderRegister type = ShaderRegister::Temp;
  uint32_t index = 0;
};

// A register name of the model: "r3", "c12", "opos", "ot1", "s0", "al".
bool parseAsmRegister(bool pixel, const std::string& text, AsmRegister& reg, std::string& why);
// A destination "r0.xy": the parameter token without result modifiers.
bool parseAsmDestination(bool pixel, const std::string& text, uint32_t& token, std::string& why);
// A source "-c[a0.x + 4].xyz": its token and, for a relative one, the
// relative-address token after it.
bool parseAsmSource(bool pixel, const std::string& text, std::vector<uint32_t>& tokens,
                    std::string& why);

}  // namespace platform

// The writer behind translateShader: one pass over a decoded vs_2_0 or
// ps_2_0 body that turns its registers into GLSL names
// (gl_shader_registers.cpp), its instructions into statements
// (gl_shader_instructions.cpp) and its flow control into blocks and
// functions (gl_shader_translator.cpp).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shaders/gl_shader_translator.h"
#include "platform/shaders/shader_reader.h"

namespace platform {
namespace gl {

// The register files as the translation names them. Indices past these are
// refused, except float constants, which read as zero past the file.
constexpr uint16_t kShaderTemps = 32;
constexpr uint16_t kShaderInputs = 16;
constexpr uint16_t kVertexFloatConstants = 256;
constexpr uint16_t kPixelFloatConstants = 32;
constexpr uint16_t kShaderIntConstants = 16;
constexpr uint16_t kShaderBoolConstants = 16;
constexpr uint16_t kShaderLabels = 2048;

// The GLSL helper functions a body may need, each written once.
enum ShaderHelper : uint8_t {
  HelperRcp,
  HelperRsq,
  HelperLog,
  HelperPow,
  HelperLit,
  HelperNrm,
  HelperRelative,
  HelperCount
};

class ShaderEmitter {
 public:
  ShaderEmitter(const DecodedShader& program, TranslatedShader& out);
  bool run(std::string& error);

 private:
  // Registers (gl_shader_registers.cpp).
  bool scanDeclarations();
  bool source(const ShaderSource& s, std::string& text, uint16_t rowOffset = 0);
  bool scalar(const ShaderSource& s, std::string& text);
  bool boolean(const ShaderSource& s, std::string& text);
  bool integer(const ShaderSource& s, std::string& text);
  bool badModifier(const ShaderSource& s);
  bool write(const ShaderDestination& d, const std::string& value, uint8_t allowedMask = 0xF);
  bool readRegister(const ShaderSource& s, uint16_t rowOffset, std::string& text);
  std::string floatConstant(uint16_t index);
  std::string declarations() const;
  std::string helpers() const;

  // Instructions (gl_shader_instructions.cpp).
  bool instruction(const ShaderInstruction& in);
  bool arithmetic(const ShaderInstruction& in);
  bool matrix(const ShaderInstruction& in, int columns, int rows);
  bool sample(const ShaderInstruction& in);
  // Whether a texture read's coordinates from `s` are finite without a
  // guard (`projected`: divided by their w).
  bool finiteCoordinates(const ShaderSource& s, bool projected) const;
  bool kill(const ShaderInstruction& in);

  // Flow control and functions (gl_shader_translator.cpp).
  bool flow(const ShaderInstruction& in);
  bool checkCalls();
  void line(const std::string& text);

  bool fail(const std::string& why);

  struct Block {
    uint16_t opcode = 0;  // if, else, loop, rep
    int serial = -1;      // names of a loop's locals
    int indent = 1;
  };
  struct Function {
    int label = -1;               // -1: d3dShaderMain
    std::vector<uint16_t> calls;  // labels it calls
    std::string body;
  };

  const DecodedShader& m_program;
  TranslatedShader& m_out;
  const ShaderInstruction* m_current = nullptr;
  std::string m_error;
  bool m_pixel = false;
  uint16_t m_floatLimit = 0;

  // What the declarations found.
  std::bitset<kShaderInputs> m_inputs;
  std::bitset<kShaderTemps> m_temps;
  std::vector<const ShaderInstruction*> m_floatDefs;
  const ShaderInstruction* m_intDefs[kShaderIntConstants] = {};
  const ShaderInstruction* m_boolDefs[kShaderBoolConstants] = {};
  bool m_helpers[HelperCount] = {};
  bool m_usesAddress = false;
  bool m_usesLoop = false;
  bool m_usesBudget = false;     // loops count their iterations in d3d_steps
  bool m_guardsCoordinates = false;  // texture reads take guarded coordinates from d3d_tc
  uint8_t m_colorWrites = 0;     // oD0/oD1 (vertex) or oC# (pixel) written
  uint8_t m_texCoordWrites = 0;  // oT# written

  std::vector<Function> m_functions;
  std::vector<Block> m_blocks;
  int m_loopSerial = 0;
};

// A float's bits as a GLSL expression that gives exactly that float.
std::string glslFloatBits(uint32_t bits);

}  // namespace gl
}  // namespace platform

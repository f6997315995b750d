// The one decoder of Direct3D 9 shader token streams: the version token,
// comments, instruction tokens with their length field, destination and
// source parameters with their masks, swizzles, modifiers and relative
// addresses, and the extra tokens of `dcl` and `def`. Every reader of
// shader bodies (the devices' validation, the constant table, the OpenGL
// translator, the disassembler) walks bodies through it, so a malformed
// stream is refused in one place with one reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Instruction opcodes as the instruction tokens encode them (bits 0..15).
enum D3DSHADER_INSTRUCTION_OPCODE_TYPE : uint16_t {
  D3DSIO_NOP = 0, D3DSIO_MOV = 1, D3DSIO_ADD = 2, D3DSIO_SUB = 3, D3DSIO_MAD = 4, D3DSIO_MUL = 5,
  D3DSIO_RCP = 6, D3DSIO_RSQ = 7, D3DSIO_DP3 = 8, D3DSIO_DP4 = 9, D3DSIO_MIN = 10, D3DSIO_MAX = 11,
  D3DSIO_SLT = 12, D3DSIO_SGE = 13, D3DSIO_EXP = 14, D3DSIO_LOG = 15, D3DSIO_LIT = 16,
  D3DSIO_DST = 17, D3DSIO_LRP = 18, D3DSIO_FRC = 19, D3DSIO_M4x4 = 20, D3DSIO_M4x3 = 21,
  D3DSIO_M3x4 = 22, D3DSIO_M3x3 = 23, D3DSIO_M3x2 = 24, D3DSIO_CALL = 25, D3DSIO_CALLNZ = 26,
  D3DSIO_LOOP = 27, D3DSIO_RET = 28, D3DSIO_ENDLOOP = 29, D3DSIO_LABEL = 30, D3DSIO_DCL = 31,
  D3DSIO_POW = 32, D3DSIO_CRS = 33, D3DSIO_SGN = 34, D3DSIO_ABS = 35, D3DSIO_NRM = 36,
  D3DSIO_SINCOS = 37, D3DSIO_REP = 38, D3DSIO_ENDREP = 39, D3DSIO_IF = 40, D3DSIO_IFC = 41,
  D3DSIO_ELSE = 42, D3DSIO_ENDIF = 43, D3DSIO_BREAK = 44, D3DSIO_BREAKC = 45, D3DSIO_MOVA = 46,
  D3DSIO_DEFB = 47, D3DSIO_DEFI = 48, D3DSIO_TEXCOORD = 64, D3DSIO_TEXKILL = 65,
  D3DSIO_TEX = 66, D3DSIO_EXPP = 78, D3DSIO_LOGP = 79, D3DSIO_CND = 80, D3DSIO_DEF = 81,
  D3DSIO_CMP = 88, D3DSIO_BEM = 89, D3DSIO_DP2ADD = 90, D3DSIO_DSX = 91, D3DSIO_DSY = 92,
  D3DSIO_TEXLDD = 93, D3DSIO_SETP = 94, D3DSIO_TEXLDL = 95, D3DSIO_BREAKP = 96,
  D3DSIO_PHASE = 0xFFFD, D3DSIO_COMMENT = 0xFFFE, D3DSIO_END = 0xFFFF,
};

// Controls of `texld` (bits 16..23 of its instruction token).
constexpr uint8_t kShaderTexldProject = 1;  // texldp
constexpr uint8_t kShaderTexldBias = 2;     // texldb

// The most tokens a device walks looking for a body's end: the caller of
// CreateVertexShader / CreatePixelShader gives no size, and a body without
// an end token must not send the walk on through whatever memory follows.
constexpr size_t kShaderBodyTokenLimit = size_t(1) << 16;

// Register types as the parameter tokens encode them.
enum class ShaderRegister : uint8_t {
  Temp = 0, Input = 1, Const = 2, Address = 3,  // Address is Texture (t#) in a pixel shader
  RastOut = 4, AttrOut = 5, TexCrdOut = 6, ConstInt = 7, ColorOut = 8, DepthOut = 9,
  Sampler = 10, Const2 = 11, Const3 = 12, Const4 = 13, ConstBool = 14, Loop = 15,
  TempFloat16 = 16, MiscType = 17, Label = 18, Predicate = 19,
};

// Source modifiers as the source tokens encode them.
enum class ShaderSourceModifier : uint8_t {
  None = 0, Negate = 1, Bias = 2, BiasNegate = 3, Sign = 4, SignNegate = 5, Complement = 6,
  X2 = 7, X2Negate = 8, DivideZ = 9, DivideW = 10, Abs = 11, AbsNegate = 12, Not = 13,
};

// Sampler texture types of a pixel shader's `dcl`.
enum class ShaderSamplerType : uint8_t { Unknown = 0, Texture2D = 2, Cube = 3, Volume = 4 };

struct ShaderTokenVersion {
  bool pixel = false;
  uint8_t major = 0;
  uint8_t minor = 0;
};

// The relative address of a source (vs_2_0: a0 or aL). The address token
// carries a whole swizzle; its x selects the component that addresses.
struct ShaderRelative {
  bool present = false;
  ShaderRegister type = ShaderRegister::Address;
  uint16_t index = 0;
  uint8_t component = 0;  // 0..3: x, y, z, w
  uint8_t swizzle = 0xE4; // bits 16..23 of the address token
};

struct ShaderDestination {
  ShaderRegister type = ShaderRegister::Temp;
  uint16_t index = 0;
  uint8_t writeMask = 0xF;  // bit 0 x .. bit 3 w
  bool saturate = false;
  bool partialPrecision = false;
  bool centroid = false;
  int8_t shift = 0;  // shader model 1 only; refused on 2.0
};

struct ShaderSource {
  ShaderRegister type = ShaderRegister::Temp;
  uint16_t index = 0;
  uint8_t swizzle[4] = {0, 1, 2, 3};  // source component read for x, y, z, w
  ShaderSourceModifier modifier = ShaderSourceModifier::None;
  ShaderRelative relative;
};

// `dcl`: a vertex input's usage and index, or a sampler's texture type.
struct ShaderDeclaration {
  uint8_t usage = 0;       // D3DDECLUSAGE_*
  uint8_t usageIndex = 0;
  ShaderSamplerType samplerType = ShaderSamplerType::Unknown;
  uint32_t token = 0;      // the whole declaration token
};

struct ShaderInstruction {
  uint16_t opcode = 0;       // D3DSIO_* (comments and the end token are not instructions)
  uint8_t control = 0;       // bits 16..23: comparison of ifc/breakc/setp, texld's project/bias
  bool predicated = false;
  bool hasDestination = false;
  ShaderDestination destination;
  uint8_t sourceCount = 0;
  ShaderSource sources[4];
  ShaderDeclaration declaration;   // dcl
  uint32_t literal[4] = {0, 0, 0, 0};  // def (float bits), defi (ints), defb (literal[0])
  size_t offset = 0;         // index of the instruction token in the stream
};

struct ShaderComment {
  size_t offset = 0;  // index of the first token after the comment token
  size_t length = 0;  // in tokens
};

// A decoded body. `tokenCount` counts every token up to and with the end
// token: the bytes a device keeps.
struct DecodedShader {
  ShaderTokenVersion version;
  std::vector<ShaderInstruction> instructions;
  std::vector<ShaderComment> comments;
  size_t tokenCount = 0;
  // Instruction slots as the model counts them (a pixel shader's texture
  // instructions apart); counted for 2.0 bodies read with model checks.
  uint32_t arithmeticSlots = 0;
  uint32_t textureSlots = 0;
};

// What a reader accepts: the versions, and whether register indices,
// declarations and instruction counts are checked against the model's
// limits (vs_2_0 / ps_2_0). A reader that only walks (the constant table)
// asks for no model checks: it refuses only a body that leaves its bound
// or has no end token, and decodes what it can of 2.0 and later bodies.
// Model checks apply to 2.0 bodies; a 1.x or 3.0 body that the rules
// accept is walked without them.
struct ShaderReadRules {
  bool checkModel = true;
  bool acceptModel1 = false;  // vs_1_1, ps_1_x
  bool acceptModel3 = false;  // vs_3_0, ps_3_0
  // The render targets a pixel body may write (oC0..): ps_2_0's four, or
  // what a device reports (NumSimultaneousRTs).
  uint8_t renderTargets = 4;
};

// Decodes `available` tokens (the bound of the caller's buffer; the body
// may end earlier at its end token). On failure returns false and sets
// `error` to one line naming what was wrong and at which token.
bool readShader(const uint32_t* tokens, size_t available, const ShaderReadRules& rules,
                DecodedShader& program, std::string& error);
// The same, also giving the index of the token the error names (the
// assembler maps it back to a source line).
bool readShader(const uint32_t* tokens, size_t available, const ShaderReadRules& rules,
                DecodedShader& program, std::string& error, size_t& errorToken);

// The mnemonic of an opcode ("mov", "texld", ...), or null for an unknown one.
const char* shaderOpcodeName(uint16_t opcode);

// A register as assembly writes it: "r3", "c12", "oPos", "oT1", "s0", "aL".
std::string shaderRegisterName(bool pixel, ShaderRegister type, uint32_t index);

// The parameter-token forms, shared by the assembler and the tests: the
// register type split over bits 28..30 and 11..12, bit 31 set.
constexpr uint32_t shaderRegisterBits(ShaderRegister type, uint32_t index) {
  return 0x80000000u | ((uint32_t(type) & 7u) << 28) | ((uint32_t(type) & 0x18u) << 8) |
         (index & 0x7FFu);
}
constexpr ShaderRegister shaderRegisterType(uint32_t token) {
  return ShaderRegister(((token >> 28) & 7u) | ((token >> 8) & 0x18u));
}

}  // namespace platform

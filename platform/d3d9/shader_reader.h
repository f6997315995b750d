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

struct ShaderVersion {
  bool pixel = false;
  uint8_t major = 0;
  uint8_t minor = 0;
};

// The relative address of a source (vs_2_0: a0 or aL with one component).
struct ShaderRelative {
  bool present = false;
  ShaderRegister type = ShaderRegister::Address;
  uint16_t index = 0;
  uint8_t component = 0;  // 0..3: x, y, z, w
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
struct ShaderProgram {
  ShaderVersion version;
  std::vector<ShaderInstruction> instructions;
  std::vector<ShaderComment> comments;
  size_t tokenCount = 0;
};

// What a reader accepts: the versions, and whether register indices,
// declarations and instruction counts are checked against the model's
// limits (vs_2_0 / ps_2_0). A reader that only walks (the constant table)
// asks for no model checks.
struct ShaderReadRules {
  bool checkModel = true;
  bool acceptModel1 = false;  // vs_1_1, ps_1_x
  bool acceptModel3 = false;  // vs_3_0, ps_3_0
};

// Decodes `available` tokens (the bound of the caller's buffer; the body
// may end earlier at its end token). On failure returns false and sets
// `error` to one line naming what was wrong and at which token.
bool readShader(const uint32_t* tokens, size_t available, const ShaderReadRules& rules,
                ShaderProgram& program, std::string& error);

// The mnemonic of an opcode ("mov", "texld", ...), or null for an unknown one.
const char* shaderOpcodeName(uint16_t opcode);

}  // namespace platform

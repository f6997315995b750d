// The disassembler: each decoded instruction written back in the
// assembler's syntax (floats with nine digits, so a def reads back bit for
// bit).
#include "platform/shaders/shader_disassembler.h"

#include <cstdio>
#include <cstring>

#include "platform/shaders/shader_opcodes.h"

namespace platform {

namespace {

// Writes a decoded shader as text, one statement a line. disassembleShaderTokens() decodes raw
// tokens first and passes the result to disassembleShader(), which writes the version line and
// then merges instructions and comments by token offset. instructionText() builds each statement
// from a mnemonic with its modifiers and a comma-separated operand list, using the small helpers
// for masks, swizzles, registers and numbers. Instructions whose shape does not match the opcode
// table become comment lines, so the text still accounts for them. No state is kept between calls.
const char kComponentLetters[] = "xyzw";

// Bit 0 is x and bit 3 is w, so 0b0101 gives ".xz". The full mask is the default and is left out.
std::string maskText(uint8_t writeMask) {
  if (writeMask == 0xF) return "";
  std::string text = ".";
  for (int c = 0; c < 4; ++c) {
    if (writeMask & (1 << c)) text += kComponentLetters[c];
  }
  return text;
}

// The identity order prints nothing and four equal components print one letter, so (1, 1, 1, 1) is
// ".y". Others print all four letters, as (0, 1, 1, 1) gives ".xyyy". Masking with 3 keeps the
// lookup inside the table.
std::string swizzleText(const uint8_t (&s)[4]) {
  if (s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3) return "";
  std::string text = ".";
  text += kComponentLetters[s[0] & 3];
  if (s[1] == s[0] && s[2] == s[0] && s[3] == s[0]) return text;
  for (int c = 1; c < 4; ++c) text += kComponentLetters[s[c] & 3];
  return text;
}

std::string destinationText(bool pixel, const ShaderDestination& d) {
  return shaderRegisterName(pixel, d.type, d.index) + maskText(d.writeMask);
}

// These suffixes belong to the mnemonic, not the register, so callers append them before the
// operands.
std::string modifierText(const ShaderDestination& d) {
  std::string text;
  if (d.saturate) text += "_sat";
  if (d.partialPrecision) text += "_pp";
  if (d.centroid) text += "_centroid";
  if (d.shift) text += "_shift" + std::to_string(d.shift);
  return text;
}

std::string sourceText(bool pixel, const ShaderSource& s) {
  using M = ShaderSourceModifier;
  std::string reg;
  if (s.relative.present) {
    // The address token's whole swizzle: "a0" is .xyzw, "a0.x" the x
    // replicated, as the assembler writes them.
    const uint8_t w = s.relative.swizzle;
    // The byte packs two bits per component with x lowest. 0xE4 unpacks to 0, 1, 2, 3 and prints
    // as "a0", while 0x00 unpacks to four zeros and prints as "a0.x".
    const uint8_t swizzle[4] = {uint8_t(w & 3u), uint8_t((w >> 2) & 3u), uint8_t((w >> 4) & 3u),
                                uint8_t(w >> 6)};
    const std::string address =
        (s.relative.type == ShaderRegister::Loop
             ? std::string("aL")
             : shaderRegisterName(pixel, s.relative.type, s.relative.index)) +
        swizzleText(swizzle);
    // An offset of zero is dropped: index 5 gives "c[a0.x + 5]" and index 0 gives "c[a0.x]". The
    // operand's own swizzle follows the bracket.
    reg = "c[" + address + (s.index ? " + " + std::to_string(s.index) : std::string()) + "]";
  } else {
    reg = shaderRegisterName(pixel, s.type, s.index);
  }
  reg += swizzleText(s.swizzle);
  switch (s.modifier) {
    case M::None:
      return reg;
    case M::Negate:
      return "-" + reg;
    case M::Bias:
      return reg + "_bias";
    case M::BiasNegate:
      return "-" + reg + "_bias";
    case M::Sign:
      return reg + "_bx2";
    case M::SignNegate:
      return "-" + reg + "_bx2";
    case M::Complement:
      return "1 - " + reg;
    case M::X2:
      return reg + "_x2";
    case M::X2Negate:
      return "-" + reg + "_x2";
    case M::DivideZ:
      return reg + "_dz";
    case M::DivideW:
      return reg + "_dw";
    case M::Abs:
      return reg + "_abs";
    case M::AbsNegate:
      return "-" + reg + "_abs";
    case M::Not:
      return "!" + reg;
  }
  // Reached for a modifier value without a case above; its number stays visible in the text.
  return reg + "_mod" + std::to_string(unsigned(s.modifier));
}

std::string floatText(uint32_t bits) {
  float value;
  // The literal is kept as raw bits, so it is copied into a float rather than converted:
  // 0x3F800000 prints as "1".
  std::memcpy(&value, &bits, 4);
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(value));
  return text;
}

std::string instructionText(const ShaderTokenVersion& v, const ShaderInstruction& in) {
  const bool pixel = v.pixel;
  const ShaderOpcodeInfo* info = shaderOpcodeInfo(in.opcode);
  // A walk keeps what it could not decode as a bare instruction.
  const bool decoded = info && info->sources >= 0 && !in.predicated &&
                       in.hasDestination == (info->destination != 0) &&
                       in.sourceCount == shaderSourceCount(*info, v.major);
  if (!decoded) {
    return "// opcode " + std::to_string(in.opcode) + " at token " + std::to_string(in.offset);
  }
  const char* name = info->name;
  const ShaderDestination& d = in.destination;
  switch (in.opcode) {
    case D3DSIO_DCL: {
      const ShaderDeclaration& c = in.declaration;
      std::string text = "dcl";
      if (d.type == ShaderRegister::Sampler) {
        // Any type other than cube or volume, including an undeclared one, is written as 2d.
        text += c.samplerType == ShaderSamplerType::Cube     ? "_cube"
                : c.samplerType == ShaderSamplerType::Volume ? "_volume"
                                                             : "_2d";
      } else if (!pixel) {
        const char* usage = shaderUsageName(c.usage);
        // Index 0 is left out, as in "dcl_texcoord v0" against "dcl_texcoord2 v1". A usage without
        // a name prints as "usage".
        text += std::string("_") + (usage ? usage : "usage") +
                (c.usageIndex ? std::to_string(c.usageIndex) : std::string());
      }
      return text + modifierText(d) + " " + destinationText(pixel, d);
    }
    case D3DSIO_DEF:
      return "def " + shaderRegisterName(pixel, d.type, d.index) + ", " + floatText(in.literal[0]) +
             ", " + floatText(in.literal[1]) + ", " + floatText(in.literal[2]) + ", " +
             floatText(in.literal[3]);
    case D3DSIO_DEFI: {
      std::string text = "defi " + shaderRegisterName(pixel, d.type, d.index);
      // The cast shows the stored bits as signed, so 0xFFFFFFFF prints as -1.
      for (uint32_t v : in.literal) text += ", " + std::to_string(int32_t(v));
      return text;
    }
    case D3DSIO_DEFB:
      return "defb " + shaderRegisterName(pixel, d.type, d.index) +
             (in.literal[0] ? ", true" : ", false");
    default:
      break;
  }
  std::string text = name;
  // The three texture loads share one opcode and differ only in the control field, so the table's
  // "texld" is replaced here.
  if (in.opcode == D3DSIO_TEX && in.control == kShaderTexldProject) text = "texldp";
  if (in.opcode == D3DSIO_TEX && in.control == kShaderTexldBias) text = "texldb";
  if (in.hasDestination) text += modifierText(d);
  std::string operands;
  if (in.hasDestination) operands = destinationText(pixel, d);
  for (int n = 0; n < in.sourceCount; ++n) {
    operands += (operands.empty() ? "" : ", ") + sourceText(pixel, in.sources[n]);
  }
  return operands.empty() ? text : text + " " + operands;
}

}  // namespace

std::string disassembleShader(const DecodedShader& program) {
  const ShaderTokenVersion& v = program.version;
  std::string text = std::string(v.pixel ? "ps_" : "vs_") + std::to_string(v.major) + "_" +
                     (v.major == 2 && v.minor == 1 ? std::string("x") : std::to_string(v.minor)) +
                     "\n";
  // One cursor moves forward through the comments, which relies on both lists being in token
  // order. A comment at token 5 comes out between instructions at tokens 1 and 9.
  size_t comment = 0;
  for (const ShaderInstruction& in : program.instructions) {
    for (; comment < program.comments.size() && program.comments[comment].offset < in.offset;
         ++comment) {
      text += "// comment of " + std::to_string(program.comments[comment].length) + " tokens\n";
    }
    // Bodies below version 2 list only opcode numbers; their operands are not interpreted.
    text +=
        (v.major < 2 ? "// opcode " + std::to_string(in.opcode) : instructionText(v, in)) + "\n";
  }
  // Comments placed after the last instruction have no later offset to trigger them, so they are
  // written here.
  for (; comment < program.comments.size(); ++comment) {
    text += "// comment of " + std::to_string(program.comments[comment].length) + " tokens\n";
  }
  return text;
}

std::string disassembleShaderTokens(const uint32_t* tokens, size_t count) {
  DecodedShader program;
  std::string error;
  const ShaderReadRules walk{false, true, true};
  // The reader's reason is returned as a comment line, so callers always get printable text and
  // need no separate error path.
  if (!readShader(tokens, count, walk, program, error)) return "// " + error + "\n";
  return disassembleShader(program);
}

}  // namespace platform

// The opcode table and register files shared by the shader token reader,
// the assembler and the disassembler.
#include "platform/shaders/shader_opcodes.h"

#include <cstring>

namespace platform {

namespace {

// Holds the static facts about shader opcodes, register files and usages, and answers lookups on
// them. Each table row gives the opcode, its name, whether it has a destination, its source count,
// the slots it takes in a vertex and in a pixel shader, and a flag set on the texture
// instructions. This marker in a slot column means that stage lacks the instruction; in the source
// column it means the operands are not described. The lookups return pointers into constant
// tables, so results stay valid and must not be freed.
constexpr int8_t kNotInModel = -1;

// Slots from the instruction tables of vs_2_0 and ps_2_0; dcl, def, defi,
// defb and label take none.
const ShaderOpcodeInfo kShaderOpcodes[] = {
    {D3DSIO_NOP, "nop", 0, 0, 1, 1, false},
    {D3DSIO_MOV, "mov", 1, 1, 1, 1, false},
    {D3DSIO_ADD, "add", 1, 2, 1, 1, false},
    {D3DSIO_SUB, "sub", 1, 2, 1, 1, false},
    {D3DSIO_MAD, "mad", 1, 3, 1, 1, false},
    {D3DSIO_MUL, "mul", 1, 2, 1, 1, false},
    {D3DSIO_RCP, "rcp", 1, 1, 1, 1, false},
    {D3DSIO_RSQ, "rsq", 1, 1, 1, 1, false},
    {D3DSIO_DP3, "dp3", 1, 2, 1, 1, false},
    {D3DSIO_DP4, "dp4", 1, 2, 1, 1, false},
    {D3DSIO_MIN, "min", 1, 2, 1, 1, false},
    {D3DSIO_MAX, "max", 1, 2, 1, 1, false},
    {D3DSIO_SLT, "slt", 1, 2, 1, kNotInModel, false},
    {D3DSIO_SGE, "sge", 1, 2, 1, kNotInModel, false},
    {D3DSIO_EXP, "exp", 1, 1, 1, 1, false},
    {D3DSIO_LOG, "log", 1, 1, 1, 1, false},
    {D3DSIO_LIT, "lit", 1, 1, 3, kNotInModel, false},
    {D3DSIO_DST, "dst", 1, 2, 1, kNotInModel, false},
    {D3DSIO_LRP, "lrp", 1, 3, 2, 2, false},
    {D3DSIO_FRC, "frc", 1, 1, 1, 1, false},
    {D3DSIO_M4x4, "m4x4", 1, 2, 4, 4, false},
    {D3DSIO_M4x3, "m4x3", 1, 2, 3, 3, false},
    {D3DSIO_M3x4, "m3x4", 1, 2, 4, 4, false},
    {D3DSIO_M3x3, "m3x3", 1, 2, 3, 3, false},
    {D3DSIO_M3x2, "m3x2", 1, 2, 2, 2, false},
    {D3DSIO_CALL, "call", 0, 1, 2, kNotInModel, false},
    {D3DSIO_CALLNZ, "callnz", 0, 2, 3, kNotInModel, false},
    {D3DSIO_LOOP, "loop", 0, 2, 3, kNotInModel, false},
    {D3DSIO_RET, "ret", 0, 0, 1, kNotInModel, false},
    {D3DSIO_ENDLOOP, "endloop", 0, 0, 2, kNotInModel, false},
    {D3DSIO_LABEL, "label", 0, 1, 0, kNotInModel, false},
    {D3DSIO_DCL, "dcl", 1, 0, 0, 0, false},
    {D3DSIO_POW, "pow", 1, 2, 3, 3, false},
    {D3DSIO_CRS, "crs", 1, 2, 2, 2, false},
    {D3DSIO_SGN, "sgn", 1, 3, 3, kNotInModel, false},
    {D3DSIO_ABS, "abs", 1, 1, 1, 1, false},
    {D3DSIO_NRM, "nrm", 1, 1, 3, 3, false},
    {D3DSIO_SINCOS, "sincos", 1, 3, 8, 8, false},
    {D3DSIO_REP, "rep", 0, 1, 3, kNotInModel, false},
    {D3DSIO_ENDREP, "endrep", 0, 0, 2, kNotInModel, false},
    {D3DSIO_IF, "if", 0, 1, 3, kNotInModel, false},
    {D3DSIO_IFC, "ifc", 0, 2, kNotInModel, kNotInModel, false},
    {D3DSIO_ELSE, "else", 0, 0, 1, kNotInModel, false},
    {D3DSIO_ENDIF, "endif", 0, 0, 1, kNotInModel, false},
    {D3DSIO_BREAK, "break", 0, 0, kNotInModel, kNotInModel, false},
    {D3DSIO_BREAKC, "breakc", 0, 2, kNotInModel, kNotInModel, false},
    {D3DSIO_MOVA, "mova", 1, 1, 1, kNotInModel, false},
    {D3DSIO_DEFB, "defb", 1, 0, 0, kNotInModel, false},
    {D3DSIO_DEFI, "defi", 1, 0, 0, kNotInModel, false},
    {D3DSIO_TEXCOORD, "texcoord", 1, kNotInModel, kNotInModel, kNotInModel, false},
    // texkill names its register in a destination token.
    {D3DSIO_TEXKILL, "texkill", 1, 0, kNotInModel, 1, true},
    {D3DSIO_TEX, "texld", 1, 2, kNotInModel, 1, true},
    {67, "texbem", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {68, "texbeml", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {69, "texreg2ar", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {70, "texreg2gb", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {71, "texm3x2pad", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {72, "texm3x2tex", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {73, "texm3x3pad", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {74, "texm3x3tex", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {76, "texm3x3spec", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {77, "texm3x3vspec", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {D3DSIO_EXPP, "expp", 1, 1, 1, kNotInModel, false},
    {D3DSIO_LOGP, "logp", 1, 1, 1, kNotInModel, false},
    {D3DSIO_CND, "cnd", 1, 3, kNotInModel, kNotInModel, false},
    {D3DSIO_DEF, "def", 1, 0, 0, 0, false},
    {82, "texreg2rgb", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {83, "texdp3tex", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {84, "texm3x2depth", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {85, "texdp3", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {86, "texm3x3", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {87, "texdepth", 1, kNotInModel, kNotInModel, kNotInModel, false},
    {D3DSIO_CMP, "cmp", 1, 3, kNotInModel, 1, false},
    {D3DSIO_BEM, "bem", 1, 2, kNotInModel, kNotInModel, false},
    {D3DSIO_DP2ADD, "dp2add", 1, 3, kNotInModel, 2, false},
    {D3DSIO_DSX, "dsx", 1, 1, kNotInModel, kNotInModel, false},
    {D3DSIO_DSY, "dsy", 1, 1, kNotInModel, kNotInModel, false},
    {D3DSIO_TEXLDD, "texldd", 1, 4, kNotInModel, kNotInModel, false},
    {D3DSIO_SETP, "setp", 1, 2, kNotInModel, kNotInModel, false},
    {D3DSIO_TEXLDL, "texldl", 1, 2, kNotInModel, kNotInModel, false},
    {D3DSIO_BREAKP, "breakp", 0, 1, kNotInModel, kNotInModel, false},
};

// The position in this list is the usage number itself: position is 0, texcoord 5 and color 10.
// Entries must keep their order, and new ones may only go at the end.
const char* const kShaderUsages[] = {
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
    "binormal", "tessfactor",  "positiont",    "color",  "fog",   "depth",    "sample"};

}  // namespace

// A linear search, because the numbers have gaps (74 is followed by 76) and can't serve as an
// index. An unknown opcode gives nullptr. Finding an entry does not mean that a model has the
// instruction; for that the slot columns must be checked as well.
const ShaderOpcodeInfo* shaderOpcodeInfo(uint16_t opcode) {
  for (const ShaderOpcodeInfo& info : kShaderOpcodes) {
    if (info.opcode == opcode) return &info;
  }
  return nullptr;
}

// The name need not end in a zero, so its length is passed along. Comparing lengths first makes
// the match exact: "tex" would otherwise match the start of "texcoord". Case matters, and "texldp"
// and "texldb" are not found, since they are forms of "texld" told apart by the control field.
const ShaderOpcodeInfo* shaderOpcodeByName(const char* name, size_t length) {
  for (const ShaderOpcodeInfo& info : kShaderOpcodes) {
    if (std::strlen(info.name) == length && std::strncmp(info.name, name, length) == 0) {
      return &info;
    }
  }
  return nullptr;
}

// For an opcode outside the table the result is nullptr, so it must be tested before being joined
// to a string.
const char* shaderOpcodeName(uint16_t opcode) {
  const ShaderOpcodeInfo* info = shaderOpcodeInfo(opcode);
  return info ? info->name : nullptr;
}

// Use this rather than reading `sources` directly: sincos takes three sources in version 2 but
// only one from version 3 on. The result is -1 for entries without described operands, so a caller
// looping up to it or comparing it with an unsigned count must expect that.
int shaderSourceCount(const ShaderOpcodeInfo& info, uint8_t major) {
  if (info.opcode == D3DSIO_SINCOS && major >= 3) return 1;
  return info.sources;
}

// Gives the number of registers in a file, so valid indices run from 0 to one less: with 12
// temporaries, r11 is the last. Zero means the stage has no such file, which makes an `index <
// count` test refuse every index without a special case.
uint32_t shaderRegisterCount(bool pixel, ShaderRegister type) {
  if (pixel) {
    switch (type) {
      case ShaderRegister::Temp:
        return 12;
      case ShaderRegister::Input:
        return 2;
      case ShaderRegister::Const:
        return 32;
      case ShaderRegister::Address:
        // The same register type means texture coordinates here and the address register in a
        // vertex shader, so the stage must be known before the count or the name is.
        return 8;  // t#
      case ShaderRegister::Sampler:
        return 16;
      case ShaderRegister::ColorOut:
        return 4;
      case ShaderRegister::DepthOut:
        return 1;
      default:
        // The integer, boolean, loop and label files end up here, in line with the table, where
        // the flow instructions have no pixel shader slots.
        return 0;
    }
  }
  switch (type) {
    case ShaderRegister::Temp:
      return 12;
    case ShaderRegister::Input:
      return 16;
    case ShaderRegister::Const:
      return 256;
    case ShaderRegister::Address:
      return 1;
    case ShaderRegister::RastOut:
      // These three outputs share one type and are told apart only by index, in this order;
      // shaderRegisterName() relies on the same order.
      return 3;  // oPos, oFog, oPts
    case ShaderRegister::AttrOut:
      return 2;
    case ShaderRegister::TexCrdOut:
      return 8;
    case ShaderRegister::ConstInt:
      return 16;
    case ShaderRegister::ConstBool:
      return 16;
    case ShaderRegister::Loop:
      return 1;
    case ShaderRegister::Label:
      return 16;
    default:
      // The predicate register also lands here: it has a name below but no registers counted for
      // these models.
      return 0;
  }
}

const char* shaderUsageName(uint8_t usage) {
  // The bound comes from the table's own size, so adding a usage needs no change here. With 14
  // names, usage 13 is "sample" and 14 gives nullptr.
  return usage < sizeof(kShaderUsages) / sizeof(kShaderUsages[0]) ? kShaderUsages[usage] : nullptr;
}

// Names any type and index without checking them against shaderRegisterCount(), so that a report
// can still show a register that is out of range: c300 prints as "c300".
std::string shaderRegisterName(bool pixel, ShaderRegister type, uint32_t index) {
  const std::string n = std::to_string(index);
  switch (type) {
    case ShaderRegister::Temp:
      return "r" + n;
    case ShaderRegister::Input:
      return "v" + n;
    case ShaderRegister::Const:
      return "c" + n;
    case ShaderRegister::Address:
      return pixel ? "t" + n : "a" + n;
    case ShaderRegister::RastOut:
      // An index past the three named outputs keeps its number, so 3 prints as "oRast3".
      return index == 0 ? "oPos" : index == 1 ? "oFog" : index == 2 ? "oPts" : "oRast" + n;
    case ShaderRegister::AttrOut:
      return "oD" + n;
    case ShaderRegister::TexCrdOut:
      return "oT" + n;
    case ShaderRegister::ConstInt:
      return "i" + n;
    case ShaderRegister::ColorOut:
      return "oC" + n;
    case ShaderRegister::DepthOut:
      // A shader has a single depth output, so index 0 prints without a number; another index
      // shows it, which keeps the odd operand visible. The loop register below follows the same
      // rule.
      return index == 0 ? "oDepth" : "oDepth" + n;
    case ShaderRegister::Sampler:
      return "s" + n;
    case ShaderRegister::ConstBool:
      return "b" + n;
    case ShaderRegister::Loop:
      return index == 0 ? "aL" : "aL" + n;
    case ShaderRegister::Label:
      return "l" + n;
    case ShaderRegister::Predicate:
      return "p" + n;
    default:
      // A type without a name prints its number and index, so type 30 with index 2 would be
      // "x30_2" if it had no case above.
      return "x" + std::to_string(unsigned(type)) + "_" + n;
  }
}

}  // namespace platform

// The arithmetic and texture instructions of vs_2_0 and ps_2_0 as GLSL
// statements, each with Direct3D 9's own definition where it differs from
// GLSL's (reciprocals and logarithms of zero, pow of a negative base, lit's
// clamps, sincos's mask, cmp at -0).
#include <cmath>
#include <cstring>
#include <string>

#include "platform/shaders/gl_shader_emitter.h"

namespace platform {
namespace gl {

// Turns one decoded shader instruction into GLSL statement text. The dispatcher sends flow
// control, matrix products, texkill and sampling to their own handlers and leaves the rest to the
// arithmetic path. A handler fetches its operands as expression strings, combines them into one
// vec4 expression and passes that to write(), which applies the mask, shift and saturate; texkill
// emits its discard line itself. Handlers also set flags for the helper functions and variables
// their text names, so the helper and declaration text has to be built after the last instruction.
// A false result ends a handler at once.
bool ShaderEmitter::instruction(const ShaderInstruction& in) {
  switch (in.opcode) {
    case D3DSIO_NOP:
    case D3DSIO_DCL:
    case D3DSIO_DEF:
    case D3DSIO_DEFI:
    case D3DSIO_DEFB:
      return true;
    case D3DSIO_CALL:
    case D3DSIO_CALLNZ:
    case D3DSIO_LOOP:
    case D3DSIO_RET:
    case D3DSIO_ENDLOOP:
    case D3DSIO_LABEL:
    case D3DSIO_REP:
    case D3DSIO_ENDREP:
    case D3DSIO_IF:
    case D3DSIO_IFC:
    case D3DSIO_ELSE:
    case D3DSIO_ENDIF:
    case D3DSIO_BREAK:
    case D3DSIO_BREAKC:
      return flow(in);
    case D3DSIO_M4x4:
      return matrix(in, 4, 4);
    case D3DSIO_M4x3:
      return matrix(in, 4, 3);
    case D3DSIO_M3x4:
      return matrix(in, 3, 4);
    case D3DSIO_M3x3:
      return matrix(in, 3, 3);
    case D3DSIO_M3x2:
      return matrix(in, 3, 2);
    case D3DSIO_TEXKILL:
      return kill(in);
    case D3DSIO_TEX:
    case D3DSIO_TEXLDD:
    case D3DSIO_TEXLDL:
      return sample(in);
    default:
      return arithmetic(in);
  }
}

// Works in two passes over the opcode. The first fixes how many operands are needed and whether
// they are read as floats or as vec4s, and rejects untranslated opcodes; the second builds the
// expression. A float result is wrapped in vec4(...), so that write() can mask every case alike.
bool ShaderEmitter::arithmetic(const ShaderInstruction& in) {
  int needed = 0;
  bool scalarOperands = false;
  switch (in.opcode) {
    case D3DSIO_MOV:
    case D3DSIO_MOVA:
    case D3DSIO_LIT:
    case D3DSIO_FRC:
    case D3DSIO_SGN:
    case D3DSIO_ABS:
    case D3DSIO_NRM:
    case D3DSIO_DSX:
    case D3DSIO_DSY:
      needed = 1;
      break;
    case D3DSIO_RCP:
    case D3DSIO_RSQ:
    case D3DSIO_EXP:
    case D3DSIO_LOG:
    case D3DSIO_EXPP:
    case D3DSIO_LOGP:
    // The shader model 2 form carries two more constant operands for its series expansion. GLSL
    // has sin and cos, so just the angle is fetched.
    case D3DSIO_SINCOS:
      needed = 1;
      scalarOperands = true;
      break;
    case D3DSIO_POW:
      needed = 2;
      scalarOperands = true;
      break;
    case D3DSIO_ADD:
    case D3DSIO_SUB:
    case D3DSIO_MUL:
    case D3DSIO_DP3:
    case D3DSIO_DP4:
    case D3DSIO_MIN:
    case D3DSIO_MAX:
    case D3DSIO_SLT:
    case D3DSIO_SGE:
    case D3DSIO_DST:
    case D3DSIO_CRS:
      needed = 2;
      break;
    case D3DSIO_MAD:
    case D3DSIO_LRP:
    case D3DSIO_CND:
    case D3DSIO_CMP:
    case D3DSIO_DP2ADD:
      needed = 3;
      break;
    default: {
      const char* name = shaderOpcodeName(in.opcode);
      // The temporary string behind c_str() lives until the end of the full expression, long
      // enough for the concatenation to copy it.
      return fail(std::string("instruction ") + (name ? name : std::to_string(in.opcode).c_str()) +
                  " is not translated");
    }
  }
  if (!in.hasDestination || in.sourceCount < needed) return fail("missing operands");
  // Entries past the needed count stay empty, so a case below may use b or c only if the first
  // switch asked for that many operands.
  std::string s[3];
  for (int i = 0; i < needed; ++i) {
    if (!(scalarOperands ? scalar(in.sources[i], s[i]) : source(in.sources[i], s[i]))) return false;
  }
  const std::string& a = s[0];
  const std::string& b = s[1];
  const std::string& c = s[2];
  uint8_t mask = 0xF;
  std::string v;
  switch (in.opcode) {
    case D3DSIO_MOV:
    case D3DSIO_MOVA:
      v = a;
      break;
    case D3DSIO_ADD:
      // The operators need no extra parentheses: source() returns a register, a call or an already
      // parenthesised modifier. A negated r1 times r2 reads (-r1) * r2.
      v = a + " + " + b;
      break;
    case D3DSIO_SUB:
      v = a + " - " + b;
      break;
    case D3DSIO_MUL:
      v = a + " * " + b;
      break;
    case D3DSIO_MAD:
      v = a + " * " + b + " + " + c;
      break;
    case D3DSIO_RCP:
      // Without this flag helpers() leaves d3d_rcp out and the call names an undefined function.
      // The other helper flags work the same way.
      m_helpers[HelperRcp] = true;
      v = "vec4(d3d_rcp(" + a + "))";
      break;
    case D3DSIO_RSQ:
      m_helpers[HelperRsq] = true;
      v = "vec4(d3d_rsq(" + a + "))";
      break;
    case D3DSIO_DP3:
      v = "vec4(dot((" + a + ").xyz, (" + b + ").xyz))";
      break;
    case D3DSIO_DP4:
      v = "vec4(dot(" + a + ", " + b + "))";
      break;
    case D3DSIO_MIN:
      v = "min(" + a + ", " + b + ")";
      break;
    case D3DSIO_MAX:
      v = "max(" + a + ", " + b + ")";
      break;
    case D3DSIO_SLT:
      // lessThan gives a bvec4, and the vec4 constructor turns true into 1.0 and false into 0.0.
      v = "vec4(lessThan(" + a + ", " + b + "))";
      break;
    case D3DSIO_SGE:
      v = "vec4(greaterThanEqual(" + a + ", " + b + "))";
      break;
    // From shader model 2 on, exp and expp both give 2^x in every component.
    case D3DSIO_EXP:
    case D3DSIO_EXPP:
      v = "vec4(exp2(" + a + "))";
      break;
    case D3DSIO_LOG:
    case D3DSIO_LOGP:
      m_helpers[HelperLog] = true;
      v = "vec4(d3d_log(" + a + "))";
      break;
    case D3DSIO_LIT:
      m_helpers[HelperLit] = true;
      v = "d3d_lit(" + a + ")";
      break;
    case D3DSIO_DST: {
      v = "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)";
      break;
    }
    case D3DSIO_LRP:
      // With a = 0.25, b = 8 and c = 4 this gives 0.25 * 4 + 4 = 5. At a = 0 it gives c.
      v = a + " * (" + b + " - " + c + ") + " + c;
      break;
    case D3DSIO_FRC:
      v = "fract(" + a + ")";
      break;
    case D3DSIO_POW:
      m_helpers[HelperPow] = true;
      v = "vec4(d3d_pow(" + a + ", " + b + "))";
      break;
    case D3DSIO_CRS:
      v = "vec4(cross((" + a + ").xyz, (" + b + ").xyz), 0.0)";
      // A cross product has no w, so the 0.0 is filler and the mask keeps the destination's w as
      // it was.
      mask = 0x7;
      break;
    case D3DSIO_SGN:
      v = "sign(" + a + ")";
      break;
    case D3DSIO_ABS:
      v = "abs(" + a + ")";
      break;
    case D3DSIO_NRM:
      m_helpers[HelperNrm] = true;
      v = "d3d_nrm(" + a + ")";
      break;
    case D3DSIO_SINCOS:
      // x = cos, y = sin; z is left undefined and w untouched.
      v = "vec4(cos(" + a + "), sin(" + a + "), 0.0, 0.0)";
      mask = 0x3;
      break;
    case D3DSIO_CND:
      // With a bvec, mix selects per component and does not blend, so an infinity or NaN in the
      // rejected operand cannot leak into the result. Exactly 0.5 selects c.
      v = "mix(" + c + ", " + b + ", greaterThan(" + a + ", vec4(0.5)))";
      break;
    case D3DSIO_CMP:
      // The comparison counts -0.0 as equal to 0.0, so a negative zero selects b, just as a
      // positive one does.
      v = "mix(" + c + ", " + b + ", greaterThanEqual(" + a + ", vec4(0.0)))";
      break;
    case D3DSIO_DP2ADD:
      v = "vec4((" + a + ").x * (" + b + ").x + (" + a + ").y * (" + b + ").y + (" + c + ").x)";
      break;
    case D3DSIO_DSX:
    case D3DSIO_DSY:
      if (!m_pixel) return fail("derivatives in a vertex shader");
      v = std::string(in.opcode == D3DSIO_DSX ? "dFdx(" : "dFdy(") + a + ")";
      break;
    // Not reached: the first switch has already returned for any opcode without a case here.
    default:
      break;
  }
  // One assignment holds the whole result, so a destination that is also an operand is read in
  // full before it changes. A swap such as r0.xy = (r0.yxzw).xy works.
  return write(in.destination, v, mask);
}

// Each result component is the dot product of the vector with one matrix row. Building all rows
// into a single vec4 before the write lets the destination be the vector's own register.
bool ShaderEmitter::matrix(const ShaderInstruction& in, int columns, int rows) {
  if (!in.hasDestination || in.sourceCount < 2) return fail("missing operands");
  std::string vec;
  if (!source(in.sources[0], vec)) return false;
  std::string v = "vec4(";
  for (int r = 0; r < 4; ++r) {
    if (r) v += ", ";
    if (r >= rows) {
      // Fills the vec4 up to four components; the mask passed to write() keeps the filler out of
      // the destination.
      v += "0.0";
      continue;
    }
    // Row r is the register r places after the named one.
    std::string row;
    if (!source(in.sources[1], row, uint16_t(r))) return false;
    v += columns == 4 ? "dot(" + vec + ", " + row + ")"
                      : "dot((" + vec + ").xyz, (" + row + ").xyz)";
  }
  v += ")";
  // The mask covers one component per row: 3 rows give 0x7 (xyz), 2 rows give 0x3 (xy).
  return write(in.destination, v, uint8_t((1u << rows) - 1u));
}

bool ShaderEmitter::sample(const ShaderInstruction& in) {
  if (!m_pixel) return fail("texture sampling in a vertex shader");
  const int needed = in.opcode == D3DSIO_TEXLDD ? 4 : 2;
  if (!in.hasDestination || in.sourceCount < needed) return fail("missing operands");
  const ShaderSource& sampler = in.sources[1];
  if (sampler.type != ShaderRegister::Sampler) {
    return fail("texture read through " + shaderRegisterName(true, sampler.type, sampler.index) +
                ", which is not a sampler");
  }
  // The range test must come first, since the index is then used on the 16-entry sampler table.
  if (sampler.index >= 16 || m_out.samplers[sampler.index] == ShaderSamplerType::Unknown) {
    return fail("texture read from the undeclared sampler s" + std::to_string(sampler.index));
  }
  const bool flat = m_out.samplers[sampler.index] == ShaderSamplerType::Texture2D;
  // The control bits for projection and bias are looked at for plain texld; the other two opcodes
  // choose their own GLSL call below.
  const bool project = in.opcode == D3DSIO_TEX && (in.control & kShaderTexldProject);
  std::string coord;
  if (!source(in.sources[0], coord)) return false;
  if (project) coord = "(" + coord + ") / (" + coord + ").w";
  // The coordinates, and the bias or level in w, reach the sampler finite.
  if (!finiteCoordinates(in.sources[0], project)) {
    m_guardsCoordinates = true;
    // The guarded value goes into a variable because the text may be used twice below, for the
    // coordinates and for w.
    line("d3d_tc = d3d_finite(" + coord + ");");
    coord = "d3d_tc";
  }
  const std::string name = "ps" + std::to_string(sampler.index);
  const std::string at = "(" + coord + ")" + (flat ? ".xy" : ".xyz");
  const std::string w = "(" + coord + ").w";
  std::string v;
  if (in.opcode == D3DSIO_TEXLDL) {
    v = "textureLod(" + name + ", " + at + ", " + w + ")";
  } else if (in.opcode == D3DSIO_TEXLDD) {
    std::string dx, dy;
    if (!source(in.sources[2], dx) || !source(in.sources[3], dy)) return false;
    const char* part = flat ? ".xy" : ".xyz";
    // Gradients are guarded whatever their source. The d3d_finite they call is placed by the stage
    // text ahead of the translated body.
    v = "textureGrad(" + name + ", " + at + ", d3d_finite(" + dx + ")" + part + ", d3d_finite(" +
        dy + ")" + part + ")";
  } else if (in.control & kShaderTexldBias) {
    v = "texture(" + name + ", " + at + ", " + w + ")";
  } else {
    v = "texture(" + name + ", " + at + ")";
  }
  const uint8_t* sw = sampler.swizzle;
  // A swizzle on the sampler operand reorders the fetched texel, not the coordinates, so it is
  // appended to the call. The identity order is left off.
  if (!(sw[0] == 0 && sw[1] == 1 && sw[2] == 2 && sw[3] == 3)) {
    static const char kComp[] = "xyzw";
    v += '.';
    for (int c = 0; c < 4; ++c) v += kComp[sw[c] & 3];
  }
  return write(in.destination, v);
}

// Answers true only where the operand can be shown to stay finite. False is the cautious answer
// and merely costs a guard, so a new register type or modifier should fall through to it.
bool ShaderEmitter::finiteCoordinates(const ShaderSource& s, bool projected) const {
  if (s.relative.present || (s.modifier != ShaderSourceModifier::None &&
                             s.modifier != ShaderSourceModifier::Negate)) {
    return false;
  }
  // Texture coordinates come interpolated from a vertex stage that wrote
  // them finite; only their projection can leave that.
  if (s.type == ShaderRegister::Address) return !projected;
  if (s.type != ShaderRegister::Const) return false;
  // A def in force whose literals, as they are read, are finite, and stay
  // so divided by their w.
  const ShaderInstruction* def = nullptr;
  // Keeps the last match, the same def that floatConstant() finds by searching backwards.
  for (const ShaderInstruction* d : m_floatDefs) {
    if (d->destination.index == s.index) def = d;
  }
  if (!def) return false;
  float value[4];
  // The swizzle is applied first, so value[3] is the w the shader would divide by. Negation needs
  // no handling, as it changes neither finiteness nor size.
  for (int c = 0; c < 4; ++c) std::memcpy(&value[c], &def->literal[s.swizzle[c] & 3], 4);
  for (int c = 0; c < 4; ++c) {
    const float v = projected ? value[c] / value[3] : value[c];
    // Literals (1, 2, 0, 0) pass unprojected, but projected they give 1 / 0, an infinity, and are
    // refused. A 0 / 0 fails the same test as a NaN.
    if (!std::isfinite(v) || std::fabs(v) > 1e18f) return false;
  }
  return true;
}

bool ShaderEmitter::kill(const ShaderInstruction& in) {
  if (!m_pixel) return fail("texkill in a vertex shader");
  // The register tested comes as a destination parameter.
  ShaderSource tested;
  if (in.hasDestination) {
    // Only the type and index are carried over, so the destination's write mask plays no part in
    // the test.
    tested.type = in.destination.type;
    tested.index = in.destination.index;
  } else if (in.sourceCount >= 1) {
    tested = in.sources[0];
  } else {
    return fail("missing operands");
  }
  std::string v;
  if (!source(tested, v)) return false;
  // A component of 0.0 or -0.0 is not less than zero and keeps the pixel.
  line("if (any(lessThan((" + v + ").xyz, vec3(0.0)))) discard;");
  return true;
}

}  // namespace gl
}  // namespace platform

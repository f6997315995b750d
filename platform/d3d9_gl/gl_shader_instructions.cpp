// The arithmetic and texture instructions of vs_2_0 and ps_2_0 as GLSL
// statements, each with Direct3D 9's own definition where it differs from
// GLSL's (reciprocals and logarithms of zero, pow of a negative base, lit's
// clamps, sincos's mask, cmp at -0).
#include <string>

#include "platform/d3d9_gl/gl_shader_emitter.h"

namespace platform {
namespace gl {

namespace {

enum : uint16_t {
  OpNop = 0,
  OpMov,
  OpAdd,
  OpSub,
  OpMad,
  OpMul,
  OpRcp,
  OpRsq,
  OpDp3,
  OpDp4,
  OpMin,
  OpMax,
  OpSlt,
  OpSge,
  OpExp,
  OpLog,
  OpLit,
  OpDst,
  OpLrp,
  OpFrc,
  OpM4x4,
  OpM4x3,
  OpM3x4,
  OpM3x3,
  OpM3x2,
  OpDcl = 31,
  OpPow = 32,
  OpCrs,
  OpSgn,
  OpAbs,
  OpNrm,
  OpSinCos,
  OpMova = 46,
  OpDefb,
  OpDefi,
  OpTexKill = 65,
  OpTex = 66,
  OpExpp = 78,
  OpLogp = 79,
  OpCnd = 80,
  OpDef = 81,
  OpCmp = 88,
  OpDp2Add = 90,
  OpDsx = 91,
  OpDsy = 92,
  OpTexLdd = 93,
  OpTexLdl = 95,
};

// Control bits of texld: texldp divides by w, texldb biases by w.
constexpr uint8_t kTexLdProject = 1, kTexLdBias = 2;

}  // namespace

bool ShaderEmitter::instruction(const ShaderInstruction& in) {
  switch (in.opcode) {
    case OpNop:
    case OpDcl:
    case OpDef:
    case OpDefi:
    case OpDefb:
      return true;
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
      return flow(in);
    case OpM4x4:
      return matrix(in, 4, 4);
    case OpM4x3:
      return matrix(in, 4, 3);
    case OpM3x4:
      return matrix(in, 3, 4);
    case OpM3x3:
      return matrix(in, 3, 3);
    case OpM3x2:
      return matrix(in, 3, 2);
    case OpTexKill:
      return kill(in);
    case OpTex:
    case OpTexLdd:
    case OpTexLdl:
      return sample(in);
    default:
      return arithmetic(in);
  }
}

bool ShaderEmitter::arithmetic(const ShaderInstruction& in) {
  int needed = 0;
  bool scalarOperands = false;
  switch (in.opcode) {
    case OpMov:
    case OpMova:
    case OpLit:
    case OpFrc:
    case OpSgn:
    case OpAbs:
    case OpNrm:
    case OpDsx:
    case OpDsy:
      needed = 1;
      break;
    case OpRcp:
    case OpRsq:
    case OpExp:
    case OpLog:
    case OpExpp:
    case OpLogp:
    case OpSinCos:
      needed = 1;
      scalarOperands = true;
      break;
    case OpPow:
      needed = 2;
      scalarOperands = true;
      break;
    case OpAdd:
    case OpSub:
    case OpMul:
    case OpDp3:
    case OpDp4:
    case OpMin:
    case OpMax:
    case OpSlt:
    case OpSge:
    case OpDst:
    case OpCrs:
      needed = 2;
      break;
    case OpMad:
    case OpLrp:
    case OpCnd:
    case OpCmp:
    case OpDp2Add:
      needed = 3;
      break;
    default: {
      const char* name = shaderOpcodeName(in.opcode);
      return fail(std::string("instruction ") + (name ? name : std::to_string(in.opcode).c_str()) +
                  " is not translated");
    }
  }
  if (!in.hasDestination || in.sourceCount < needed) return fail("missing operands");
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
    case OpMov:
    case OpMova:
      v = a;
      break;
    case OpAdd:
      v = a + " + " + b;
      break;
    case OpSub:
      v = a + " - " + b;
      break;
    case OpMul:
      v = a + " * " + b;
      break;
    case OpMad:
      v = a + " * " + b + " + " + c;
      break;
    case OpRcp:
      m_helpers[HelperRcp] = true;
      v = "vec4(d3d_rcp(" + a + "))";
      break;
    case OpRsq:
      m_helpers[HelperRsq] = true;
      v = "vec4(d3d_rsq(" + a + "))";
      break;
    case OpDp3:
      v = "vec4(dot((" + a + ").xyz, (" + b + ").xyz))";
      break;
    case OpDp4:
      v = "vec4(dot(" + a + ", " + b + "))";
      break;
    case OpMin:
      v = "min(" + a + ", " + b + ")";
      break;
    case OpMax:
      v = "max(" + a + ", " + b + ")";
      break;
    case OpSlt:
      v = "vec4(lessThan(" + a + ", " + b + "))";
      break;
    case OpSge:
      v = "vec4(greaterThanEqual(" + a + ", " + b + "))";
      break;
    // From shader model 2 on, exp and expp both give 2^x in every component.
    case OpExp:
    case OpExpp:
      v = "vec4(exp2(" + a + "))";
      break;
    case OpLog:
    case OpLogp:
      m_helpers[HelperLog] = true;
      v = "vec4(d3d_log(" + a + "))";
      break;
    case OpLit:
      m_helpers[HelperLit] = true;
      v = "d3d_lit(" + a + ")";
      break;
    case OpDst: {
      v = "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)";
      break;
    }
    case OpLrp:
      v = a + " * (" + b + " - " + c + ") + " + c;
      break;
    case OpFrc:
      v = "fract(" + a + ")";
      break;
    case OpPow:
      m_helpers[HelperPow] = true;
      v = "vec4(d3d_pow(" + a + ", " + b + "))";
      break;
    case OpCrs:
      v = "vec4(cross((" + a + ").xyz, (" + b + ").xyz), 0.0)";
      mask = 0x7;
      break;
    case OpSgn:
      v = "sign(" + a + ")";
      break;
    case OpAbs:
      v = "abs(" + a + ")";
      break;
    case OpNrm:
      m_helpers[HelperNrm] = true;
      v = "d3d_nrm(" + a + ")";
      break;
    case OpSinCos:
      // x = cos, y = sin; z is left undefined and w untouched.
      v = "vec4(cos(" + a + "), sin(" + a + "), 0.0, 0.0)";
      mask = 0x3;
      break;
    case OpCnd:
      v = "mix(" + c + ", " + b + ", greaterThan(" + a + ", vec4(0.5)))";
      break;
    case OpCmp:
      v = "mix(" + c + ", " + b + ", greaterThanEqual(" + a + ", vec4(0.0)))";
      break;
    case OpDp2Add:
      v = "vec4((" + a + ").x * (" + b + ").x + (" + a + ").y * (" + b + ").y + (" + c + ").x)";
      break;
    case OpDsx:
    case OpDsy:
      if (!m_pixel) return fail("derivatives in a vertex shader");
      v = std::string(in.opcode == OpDsx ? "dFdx(" : "dFdy(") + a + ")";
      break;
    default:
      break;
  }
  return write(in.destination, v, mask);
}

bool ShaderEmitter::matrix(const ShaderInstruction& in, int columns, int rows) {
  if (!in.hasDestination || in.sourceCount < 2) return fail("missing operands");
  std::string vec;
  if (!source(in.sources[0], vec)) return false;
  std::string v = "vec4(";
  for (int r = 0; r < 4; ++r) {
    if (r) v += ", ";
    if (r >= rows) {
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
  return write(in.destination, v, uint8_t((1u << rows) - 1u));
}

bool ShaderEmitter::sample(const ShaderInstruction& in) {
  if (!m_pixel) return fail("texture sampling in a vertex shader");
  const int needed = in.opcode == OpTexLdd ? 4 : 2;
  if (!in.hasDestination || in.sourceCount < needed) return fail("missing operands");
  const ShaderSource& sampler = in.sources[1];
  if (sampler.type != ShaderRegister::Sampler || sampler.index >= 16 ||
      m_out.samplers[sampler.index] == ShaderSamplerType::Unknown) {
    return fail("texture read from an undeclared sampler");
  }
  const bool flat = m_out.samplers[sampler.index] == ShaderSamplerType::Texture2D;
  std::string coord;
  if (!source(in.sources[0], coord)) return false;
  const std::string name = "ps" + std::to_string(sampler.index);
  const std::string at = "(" + coord + ")" + (flat ? ".xy" : ".xyz");
  const std::string w = "(" + coord + ").w";
  std::string v;
  if (in.opcode == OpTexLdl) {
    v = "textureLod(" + name + ", " + at + ", " + w + ")";
  } else if (in.opcode == OpTexLdd) {
    std::string dx, dy;
    if (!source(in.sources[2], dx) || !source(in.sources[3], dy)) return false;
    const char* part = flat ? ".xy" : ".xyz";
    v = "textureGrad(" + name + ", " + at + ", (" + dx + ")" + part + ", (" + dy + ")" + part + ")";
  } else if (in.control & kTexLdProject) {
    v = "texture(" + name + ", " + at + " / " + w + ")";
  } else if (in.control & kTexLdBias) {
    v = "texture(" + name + ", " + at + ", " + w + ")";
  } else {
    v = "texture(" + name + ", " + at + ")";
  }
  const uint8_t* sw = sampler.swizzle;
  if (!(sw[0] == 0 && sw[1] == 1 && sw[2] == 2 && sw[3] == 3)) {
    static const char kComp[] = "xyzw";
    v += '.';
    for (int c = 0; c < 4; ++c) v += kComp[sw[c] & 3];
  }
  return write(in.destination, v);
}

bool ShaderEmitter::kill(const ShaderInstruction& in) {
  if (!m_pixel) return fail("texkill in a vertex shader");
  // The register tested comes as a destination parameter.
  ShaderSource tested;
  if (in.hasDestination) {
    tested.type = in.destination.type;
    tested.index = in.destination.index;
  } else if (in.sourceCount >= 1) {
    tested = in.sources[0];
  } else {
    return fail("missing operands");
  }
  std::string v;
  if (!source(tested, v)) return false;
  line("if (any(lessThan((" + v + ").xyz, vec3(0.0)))) discard;");
  return true;
}

}  // namespace gl
}  // namespace platform

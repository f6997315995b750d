// The registers of a vs_2_0 or ps_2_0 body as GLSL: the names of the
// contract in gl_shader_translator.h, the constants a body defines, source
// swizzles and modifiers, and writes through masks and _sat.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/shaders/gl_shader_emitter.h"

namespace platform {
namespace gl {

namespace {

// Maps Direct3D register operands to GLSL text and keeps a record of what the body uses.
// scanDeclarations() has to run before instructions are translated, because reads look up the
// declared inputs and the defined constants it collects. Reads go through readRegister(), then the
// swizzle, then the modifier; writes go through write(), which emits the assignment. Both mark
// temporaries, address registers and outputs as they go, and declarations() and helpers() turn
// those marks into text, so these two belong after the last instruction.
constexpr char kComponents[] = "xyzw";

// For array registers the caller puts the opening bracket in the prefix and appends the closing
// one: "pc[" with 3, then "]", gives pc[3].
std::string regName(const char* prefix, unsigned index) { return prefix + std::to_string(index); }

// Mask 0x5 gives ".xz", and a full mask gives no suffix. An empty mask would give a bare dot, so
// write() returns before asking for one.
std::string maskSwizzle(uint8_t mask) {
  if (mask == 0xF) return "";
  std::string s = ".";
  for (int c = 0; c < 4; ++c) {
    if (mask & (1u << c)) s += kComponents[c];
  }
  return s;
}

// A source modifier around `e`, which is a vec4 or a float expression.
bool applyModifier(ShaderSourceModifier m, std::string& e) {
  // Each rewritten form is a call or is parenthesised, so callers can put operators around it. The
  // constants are plain floats, which GLSL combines with a vec4 or a float alike. A refused
  // modifier leaves the text unchanged.
  switch (m) {
    case ShaderSourceModifier::None:
      return true;
    case ShaderSourceModifier::Negate:
      e = "(-" + e + ")";
      return true;
    case ShaderSourceModifier::Bias:
      e = "(" + e + " - 0.5)";
      return true;
    case ShaderSourceModifier::BiasNegate:
      e = "(0.5 - " + e + ")";
      return true;
    case ShaderSourceModifier::Sign:
      // Expands 0..1 to -1..1: 0.75 becomes 2 * 0.75 - 1 = 0.5.
      e = "(2.0 * " + e + " - 1.0)";
      return true;
    case ShaderSourceModifier::SignNegate:
      e = "(1.0 - 2.0 * " + e + ")";
      return true;
    case ShaderSourceModifier::Complement:
      e = "(1.0 - " + e + ")";
      return true;
    case ShaderSourceModifier::X2:
      e = "(2.0 * " + e + ")";
      return true;
    case ShaderSourceModifier::X2Negate:
      e = "(-2.0 * " + e + ")";
      return true;
    case ShaderSourceModifier::Abs:
      e = "abs(" + e + ")";
      return true;
    case ShaderSourceModifier::AbsNegate:
      e = "(-abs(" + e + "))";
      return true;
    default:
      return false;  // _dz, _dw (shader model 1) and ! (booleans only)
  }
}

}  // namespace

std::string glslFloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  // Small whole numbers read plainly; anything else by its bits, so that no
  // decimal conversion can move it (and -0, infinities and NaNs survive).
  if (std::isfinite(f) && f == std::floor(f) && std::fabs(f) <= 16777216.0f &&
      !(f == 0.0f && std::signbit(f))) {
    // The longest text that gets here is -16777216.0, well within the buffer. Up to that size,
    // 2^24, a float holds every whole number exactly.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(f));
    return text;
  }
  char text[48];
  // For example, 0.5 is written as uintBitsToFloat(0x3F000000u).
  std::snprintf(text, sizeof text, "uintBitsToFloat(0x%08Xu)", bits);
  return text;
}

// Collects what the dcl and def instructions state before any body text is made. A register that
// fits no branch is skipped without an error here; a vertex input skipped this way fails later,
// when it is read.
bool ShaderEmitter::scanDeclarations() {
  for (const ShaderInstruction& in : m_program.instructions) {
    m_current = &in;
    const ShaderDestination& d = in.destination;
    if (!in.hasDestination) continue;
    if (in.opcode == D3DSIO_DCL) {
      if (!m_pixel && d.type == ShaderRegister::Input && d.index < kShaderInputs) {
        // A repeated dcl of one register keeps the first usage. A second entry would make
        // declarations() emit the same va# variable twice.
        if (!m_inputs.test(d.index)) {
          m_inputs.set(d.index);
          m_out.inputs.push_back(
              TranslatedInput{uint8_t(d.index), in.declaration.usage, in.declaration.usageIndex});
        }
      } else if (m_pixel && d.type == ShaderRegister::Sampler && d.index < 16) {
        const ShaderSamplerType t = in.declaration.samplerType;
        // declarations() picks the GLSL sampler type and sample() the coordinate width from this
        // value, so an unknown type cannot be let through.
        if (t != ShaderSamplerType::Texture2D && t != ShaderSamplerType::Cube &&
            t != ShaderSamplerType::Volume) {
          return fail("sampler s" + std::to_string(d.index) + " declared without a texture type");
        }
        m_out.samplers[d.index] = in.declaration.samplerType;
      } else if (m_pixel && d.type == ShaderRegister::Input && d.index < 2) {
        m_out.colorVaryings |= uint8_t(1u << d.index);
      } else if (m_pixel && d.type == ShaderRegister::Address && d.index < 8) {
        // In a pixel shader these bits stand for coordinates declared or read, although the field
        // is named for outputs.
        m_out.texCoordOutputs |= uint8_t(1u << d.index);
      }
    } else if (in.opcode == D3DSIO_DEF && d.type == ShaderRegister::Const &&
               d.index < m_floatLimit) {
      // Stores a pointer into the program's instruction list, so that list must not be resized or
      // freed while the emitter is in use. Duplicates are kept in program order, and the searches
      // rely on that to let the last one win.
      m_floatDefs.push_back(&in);
    } else if (in.opcode == D3DSIO_DEFI && d.type == ShaderRegister::ConstInt &&
               d.index < kShaderIntConstants) {
      // A later defi of the same register replaces the earlier one; defb below does the same.
      m_intDefs[d.index] = &in;
    } else if (in.opcode == D3DSIO_DEFB && d.type == ShaderRegister::ConstBool &&
               d.index < kShaderBoolConstants) {
      m_boolDefs[d.index] = &in;
    }
  }
  m_current = nullptr;
  return true;
}

// A defined register is inlined as its literal and does not raise the count of uniforms used. An
// undefined one inside the file becomes an element of the uniform array.
std::string ShaderEmitter::floatConstant(uint16_t index) {
  // The last def of a register is the one in force.
  for (auto it = m_floatDefs.rbegin(); it != m_floatDefs.rend(); ++it) {
    if ((*it)->destination.index != index) continue;
    const uint32_t* l = (*it)->literal;
    return "vec4(" + glslFloatBits(l[0]) + ", " + glslFloatBits(l[1]) + ", " + glslFloatBits(l[2]) +
           ", " + glslFloatBits(l[3]) + ")";
  }
  if (index >= m_floatLimit) return "vec4(0.0)";  // past the file: documented as zero
  // Keeps the count one past the highest register read: reading c5 raises it to at least 6.
  if (index + 1u > m_out.floatConstants) m_out.floatConstants = uint16_t(index + 1u);
  return regName(m_pixel ? "pc[" : "vc[", index) + "]";
}

// Gives the bare register text, without swizzle or modifier, and marks the register as used.
// rowOffset serves matrix(): row 2 of a matrix at c4 reads c6.
bool ShaderEmitter::readRegister(const ShaderSource& s, uint16_t rowOffset, std::string& text) {
  // The sum is wider than 16 bits, so an offset cannot wrap it round to a low register.
  const unsigned index = unsigned(s.index) + rowOffset;
  if (s.relative.present) {
    if (s.type != ShaderRegister::Const)
      return fail("relative addressing of a register other than c#");
    std::string base;
    if (s.relative.type == ShaderRegister::Address && !m_pixel) {
      m_usesAddress = true;
      base = std::string("a0.") + kComponents[s.relative.component & 3];
    } else if (s.relative.type == ShaderRegister::Loop) {
      m_usesLoop = true;
      base = "aL";
    } else {
      return fail("relative address through a register other than a0 or aL");
    }
    // The index is known only when the shader runs, so d3d_c does the range check and the lookup
    // of defined registers that floatConstant() does for fixed indices.
    m_helpers[HelperRelative] = true;
    // Any register may be reached, so the whole constant file counts as used.
    m_out.floatConstants = m_floatLimit;
    text = "d3d_c(" + base + " + " + std::to_string(index) + ")";
    return true;
  }
  switch (s.type) {
    case ShaderRegister::Temp:
      if (index >= kShaderTemps) return fail("temporary register r" + std::to_string(index));
      m_temps.set(index);
      text = regName("r", index);
      return true;
    case ShaderRegister::Input:
      if (m_pixel) {
        if (index > 1) return fail("colour input v" + std::to_string(index));
        // Unlike a vertex input, a pixel colour needs no dcl: reading it is enough to mark the
        // varying.
        m_out.colorVaryings |= uint8_t(1u << index);
        text = index == 0 ? "vDiffuse" : "vSpecular";
        return true;
      }
      if (index >= kShaderInputs || !m_inputs.test(index)) {
        return fail("input v" + std::to_string(index) + " read without a dcl");
      }
      text = regName("va", index);
      return true;
    case ShaderRegister::Const:
      // Clamped before narrowing, because an index of 0x10000 cut to 16 bits would read c0.
      text = floatConstant(uint16_t(index > 0xFFFFu ? 0xFFFFu : index));
      return true;
    case ShaderRegister::Address:  // t# in a pixel shader
      if (m_pixel) {
        if (index >= 8) return fail("texture coordinate t" + std::to_string(index));
        m_out.texCoordOutputs |= uint8_t(1u << index);
        text = regName("vTex[", index) + "]";
        return true;
      }
      m_usesAddress = true;
      text = "vec4(a0)";
      return true;
    case ShaderRegister::Loop:
      m_usesLoop = true;
      text = "vec4(float(aL))";
      return true;
    case ShaderRegister::ConstInt:
    case ShaderRegister::ConstBool: {
      ShaderSource plain = s;
      // source() applies the modifier afterwards to the finished vec4. Left in place, it would be
      // refused by boolean() or, for a negation of the condition, applied at the wrong stage.
      plain.modifier = ShaderSourceModifier::None;
      std::string value;
      if (s.type == ShaderRegister::ConstInt ? !integer(plain, value) : !boolean(plain, value)) {
        return false;
      }
      // Gives a numeric operand from a non-float register: b2 in a pixel shader reads vec4(pb[2] ?
      // 1.0 : 0.0).
      text = s.type == ShaderRegister::ConstInt ? "vec4(" + value + ")"
                                                : "vec4(" + value + " ? 1.0 : 0.0)";
      return true;
    }
    default:
      return fail("register type " + std::to_string(unsigned(s.type)) + " as a source");
  }
}

// Yields a vec4 expression. The swizzle goes on before the modifier, so a negated c3.yxzw in a
// pixel shader becomes (-pc[3].yxzw). The identity swizzle is left off.
bool ShaderEmitter::source(const ShaderSource& s, std::string& text, uint16_t rowOffset) {
  if (!readRegister(s, rowOffset, text)) return false;
  const uint8_t* w = s.swizzle;
  if (!(w[0] == 0 && w[1] == 1 && w[2] == 2 && w[3] == 3)) {
    text += '.';
    for (int c = 0; c < 4; ++c) text += kComponents[w[c] & 3];
  }
  if (!applyModifier(s.modifier, text)) return badModifier(s);
  return true;
}

bool ShaderEmitter::badModifier(const ShaderSource& s) {
  return fail("source modifier " + std::to_string(unsigned(s.modifier)) + " on " +
              shaderRegisterName(m_pixel, s.type, s.index));
}

// Yields a float expression, such as abs(r1.w), where source() yields a vec4. Callers that need a
// vector must wrap it.
bool ShaderEmitter::scalar(const ShaderSource& s, std::string& text) {
  // A scalar operand is the component its (replicate) swizzle names first.
  if (!readRegister(s, 0, text)) return false;
  text += '.';
  text += kComponents[s.swizzle[0] & 3];
  if (!applyModifier(s.modifier, text)) return badModifier(s);
  return true;
}

// Yields a GLSL bool expression. A defb value is written as a literal and takes precedence over
// the uniform, and an index past the file reads as false.
bool ShaderEmitter::boolean(const ShaderSource& s, std::string& text) {
  if (s.type != ShaderRegister::ConstBool) {
    return fail("the condition " + shaderRegisterName(m_pixel, s.type, s.index) +
                " is not a b# register");
  }
  if (s.index >= kShaderBoolConstants) {
    text = "false";
  } else if (const ShaderInstruction* def = m_boolDefs[s.index]) {
    text = def->literal[0] ? "true" : "false";
  } else {
    text = regName(m_pixel ? "pb[" : "vb[", s.index) + "]";
  }
  if (s.modifier == ShaderSourceModifier::Not) {
    // The text is a literal or an array element here, so the operator needs no parentheses:
    // !pb[3].
    text = "!" + text;
  } else if (s.modifier != ShaderSourceModifier::None) {
    return badModifier(s);
  }
  return true;
}

// Yields an ivec4 expression, from the defi literals if there are any and otherwise from the
// uniform array. An index past the file reads as four zeros.
bool ShaderEmitter::integer(const ShaderSource& s, std::string& text) {
  if (s.type != ShaderRegister::ConstInt) {
    return fail("the count " + shaderRegisterName(m_pixel, s.type, s.index) +
                " is not an i# register");
  }
  if (s.index >= kShaderIntConstants) {
    text = "ivec4(0)";
  } else if (const ShaderInstruction* def = m_intDefs[s.index]) {
    text = "ivec4(";
    for (int c = 0; c < 4; ++c) {
      const int32_t v = int32_t(def->literal[c]);
      // INT_MIN has no decimal literal in GLSL.
      text +=
          (c ? ", " : "") + (v == INT32_MIN ? std::string("int(0x80000000u)") : std::to_string(v));
    }
    text += ")";
  } else {
    text = regName(m_pixel ? "pi[" : "vi[", s.index) + "]";
  }
  return true;
}

// Emits the one assignment that ends an instruction. The value is shifted, then saturated, then
// masked, and the register is checked and marked as used even if the mask turns out empty.
bool ShaderEmitter::write(const ShaderDestination& d, const std::string& value,
                          uint8_t allowedMask) {
  if (d.index > 0x7FF) return fail("destination index");
  // Intersects the shader's mask with the components the instruction defines: a crs with a full
  // mask keeps 0x7.
  const uint8_t mask = d.writeMask & allowedMask & 0xF;
  std::string v = value;
  if (d.shift != 0) {
    // Shader model 1's result shift: x2, x4, x8 and /2, /4, /8.
    if (d.shift < -3 || d.shift > 3) return fail("result shift " + std::to_string(d.shift));
    // A shift of -1 multiplies by 0.5 and one of 3 by 8. The smallest factor, 0.125, fits the six
    // decimals to_string prints, so none is rounded.
    v = "(" + v + " * " + std::to_string(std::ldexp(1.0, d.shift)) + ")";
  }
  // Has to follow the shift: 0.75 doubled is 1.5 and clamps to 1.0, whereas clamping first would
  // let 1.5 through.
  if (d.saturate) v = "clamp(" + v + ", 0.0, 1.0)";
  std::string target;
  bool scalarTarget = false, addressTarget = false;
  switch (d.type) {
    case ShaderRegister::Temp:
      if (d.index >= kShaderTemps) return fail("temporary register r" + std::to_string(d.index));
      m_temps.set(d.index);
      target = regName("r", d.index);
      break;
    case ShaderRegister::Address:
      if (m_pixel) return fail("a write to t" + std::to_string(d.index));
      m_usesAddress = true;
      addressTarget = true;
      target = "a0";
      break;
    case ShaderRegister::RastOut:
      if (m_pixel || d.index > 2) return fail("rasteriser output " + std::to_string(d.index));
      // Position is a vec4; fog and point size are floats in GLSL and take no swizzle on the left
      // side.
      scalarTarget = d.index != 0;
      target = d.index == 0 ? "d3d_oPos" : d.index == 1 ? "vFog" : "d3d_oPts";
      if (d.index == 1) m_out.writesFog = true;
      // The vertex stage sets gl_PointSize only when this is true.
      if (d.index == 2) m_out.writesPointSize = true;
      break;
    case ShaderRegister::AttrOut:
      if (m_pixel || d.index > 1) return fail("colour output oD" + std::to_string(d.index));
      // Vertex colours reach the rasteriser clamped to 0..1.
      v = "clamp(" + v + ", 0.0, 1.0)";
      target = d.index == 0 ? "vDiffuse" : "vSpecular";
      // The same bits serve oD# in a vertex shader and oC# in a pixel shader; one emitter handles
      // one kind, so they do not mix.
      m_colorWrites |= uint8_t(1u << d.index);
      break;
    case ShaderRegister::TexCrdOut:
      if (m_pixel || d.index >= 8)
        return fail("texture coordinate output oT" + std::to_string(d.index));
      target = regName("vTex[", d.index) + "]";
      m_texCoordWrites |= uint8_t(1u << d.index);
      break;
    case ShaderRegister::ColorOut:
      if (!m_pixel || d.index >= 4) return fail("colour output oC" + std::to_string(d.index));
      target = regName("d3d_oC[", d.index) + "]";
      m_colorWrites |= uint8_t(1u << d.index);
      break;
    case ShaderRegister::DepthOut:
      if (!m_pixel || d.index != 0) return fail("depth output");
      scalarTarget = true;
      target = "d3d_oDepth";
      // Makes the pixel stage write gl_FragDepth. Without it the value stored in d3d_oDepth would
      // go nowhere.
      m_out.writesDepth = true;
      break;
    default:
      return fail("register type " + std::to_string(unsigned(d.type)) + " as a destination");
  }
  if (mask == 0) return true;
  const std::string sw = maskSwizzle(mask);
  if (scalarTarget) {
    if (mask & 1) line(target + " = (" + v + ").x;");
  } else if (addressTarget) {
    // mova rounds to the nearest integer.
    line(target + sw + " = ivec4(floor(" + v + " + 0.5))" + sw + ";");
  } else {
    // The same swizzle on both sides matches component to component: mask 0x5 gives r0.xz =
    // (v).xz.
    line(target + sw + " = (" + v + ")" + sw + ";");
  }
  return true;
}

// Writes the global variables the body refers to, from the marks left by translation. The constant
// arrays are declared at full size whatever the body reads; samplers, inputs and registers appear
// only if recorded.
std::string ShaderEmitter::declarations() const {
  std::string s;
  const char* c = m_pixel ? "pc" : "vc";
  s += "uniform vec4 " + std::string(c) + "[" + std::to_string(m_floatLimit) + "];\n";
  s += std::string("uniform ivec4 ") + (m_pixel ? "pi" : "vi") + "[16];\n";
  s += std::string("uniform bool ") + (m_pixel ? "pb" : "vb") + "[16];\n";
  // The stage test sits in the loop condition, so a vertex shader declares no samplers.
  for (int i = 0; i < 16 && m_pixel; ++i) {
    const ShaderSamplerType t = m_out.samplers[i];
    if (t == ShaderSamplerType::Unknown) continue;
    const char* type = t == ShaderSamplerType::Cube     ? "samplerCube"
                       : t == ShaderSamplerType::Volume ? "sampler3D"
                                                        : "sampler2D";
    s += std::string("uniform ") + type + " ps" + std::to_string(i) + ";\n";
  }
  for (const TranslatedInput& in : m_out.inputs) {
    // The attribute location is the register number itself, so v3 becomes va3 at location 3.
    s += "layout(location = " + std::to_string(in.reg) + ") in vec4 va" + std::to_string(in.reg) +
         ";\n";
  }
  for (unsigned i = 0; i < kShaderTemps; ++i) {
    if (m_temps.test(i)) s += "vec4 r" + std::to_string(i) + ";\n";
  }
  if (m_usesAddress) s += "ivec4 a0;\n";
  if (m_usesLoop) s += "int aL;\n";
  if (m_usesBudget) s += "int d3d_steps;\n";
  if (m_guardsCoordinates) s += "vec4 d3d_tc;\n";
  return s;
}

// Writes only the helper functions whose flags were set. d3d_c reads the constant array by name,
// so this text must come after declarations() in the finished source.
std::string ShaderEmitter::helpers() const {
  std::string s;
  const char* inf = "uintBitsToFloat(0x7F800000u)";
  if (m_helpers[HelperRcp]) {
    // -0.0 also equals 0.0 and gives positive infinity. An input of 1.0 is returned as exactly 1.0
    // and does not depend on the driver's division.
    s += std::string("float d3d_rcp(float x) { return x == 0.0 ? ") + inf +
         " : (x == 1.0 ? 1.0 : 1.0 / x); }\n";
  }
  if (m_helpers[HelperRsq]) {
    // The sign is dropped first, so -4 gives 1 / sqrt(4) = 0.5.
    s += std::string("float d3d_rsq(float x) { float f = abs(x); return f == 0.0 ? ") + inf +
         " : (f == 1.0 ? 1.0 : 1.0 / sqrt(f)); }\n";
  }
  // Works on the absolute value: -8 gives 3.
  if (m_helpers[HelperLog]) {
    // Of zero: -FLT_MAX.
    s += "float d3d_log(float x) { float f = abs(x); return f != 0.0 ? log2(f) : "
         "uintBitsToFloat(0xFF7FFFFFu); }\n";
  }
  if (m_helpers[HelperPow]) {
    // GLSL leaves pow undefined for a negative base, and for a zero base unless the exponent is
    // positive. The absolute value covers the first, so -2 to the power 3 gives 8, and the zero
    // case is answered before pow is called.
    s += std::string("float d3d_pow(float b, float e) {\n  float a = abs(b);\n") +
         "  if (a == 0.0) return e > 0.0 ? 0.0 : (e == 0.0 ? 1.0 : " + inf + ");\n" +
         "  return pow(a, e);\n}\n";
  }
  if (m_helpers[HelperLit]) {
    // With x = 0.5, y = 0.5 and w = 2 the result is (1, 0.5, 0.25, 1). If x is not positive, y and
    // z both stay 0. The inner test keeps pow from a zero or negative base.
    s += "vec4 d3d_lit(vec4 s) {\n"
         "  vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
         "  float p = clamp(s.w, -127.9961, 127.9961);\n"
         "  if (s.x > 0.0) {\n"
         "    d.y = s.x;\n"
         "    if (s.y > 0.0) d.z = pow(s.y, p);\n"
         "  }\n"
         "  return d;\n}\n";
  }
  if (m_helpers[HelperNrm]) {
    // Of a zero vector the factor is FLT_MAX.
    s += "vec4 d3d_nrm(vec4 s) {\n"
         "  float f = dot(s.xyz, s.xyz);\n"
         "  f = f != 0.0 ? 1.0 / sqrt(f) : uintBitsToFloat(0x7F7FFFFFu);\n"
         "  return s * f;\n}\n";
  }
  if (m_helpers[HelperRelative]) {
    // A relative read past the constant file is zero; a def'd register
    // reads its literal here as well.
    s += "vec4 d3d_c(int i) {\n";
    // The range check comes first, so the array access at the end cannot leave the uniform array.
    s += "  if (i < 0 || i >= " + std::to_string(m_floatLimit) + ") return vec4(0.0);\n";
    std::bitset<kVertexFloatConstants> seen;
    for (auto it = m_floatDefs.rbegin(); it != m_floatDefs.rend(); ++it) {
      const uint16_t index = (*it)->destination.index;
      // The list is walked backwards, so the first def met for a register is the one in force and
      // older ones are skipped.
      if (seen.test(index)) continue;
      seen.set(index);
      const uint32_t* l = (*it)->literal;
      s += "  if (i == " + std::to_string(index) + ") return vec4(" + glslFloatBits(l[0]) + ", " +
           glslFloatBits(l[1]) + ", " + glslFloatBits(l[2]) + ", " + glslFloatBits(l[3]) + ");\n";
    }
    // A register without a def falls through to the uniform array.
    s += std::string("  return ") + (m_pixel ? "pc" : "vc") + "[i];\n}\n";
  }
  return s;
}

}  // namespace gl
}  // namespace platform

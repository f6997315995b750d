// Shader bodies for the translator tests, written token by token from the
// Direct3D 9 token format: the version token, instruction tokens with their
// length in bits 24..27, parameter tokens with the register type split over
// bits 28..30 and 11..12, masks in bits 16..19, swizzles in 16..23, source
// modifiers in 24..27 and the result modifiers in 20..23.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace shader_body {

constexpr uint32_t kVs20 = 0xFFFE0200u;
constexpr uint32_t kPs20 = 0xFFFF0200u;

// Register types.
enum Reg : uint32_t {
  R = 0,
  V = 1,
  C = 2,
  A = 3,
  T = 3,
  RastOut = 4,
  AttrOut = 5,
  TexCrdOut = 6,
  I = 7,
  ColorOut = 8,
  DepthOut = 9,
  S = 10,
  B = 14,
  AL = 15,
  L = 18,
};

// Opcodes.
enum Op : uint16_t {
  Nop = 0,
  Mov,
  Add,
  Sub,
  Mad,
  Mul,
  Rcp,
  Rsq,
  Dp3,
  Dp4,
  Min,
  Max,
  Slt,
  Sge,
  Exp,
  Log,
  Lit,
  Dst,
  Lrp,
  Frc,
  M4x4,
  M4x3,
  M3x4,
  M3x3,
  M3x2,
  Call,
  CallNz,
  Loop,
  Ret,
  EndLoop,
  Label,
  Dcl,
  Pow,
  Crs,
  Sgn,
  Abs,
  Nrm,
  SinCos,
  Rep,
  EndRep,
  If,
  Ifc,
  Else,
  EndIf,
  Break,
  Breakc,
  Mova,
  Defb,
  Defi,
  TexKill = 65,
  Tex = 66,
  Expp = 78,
  Logp = 79,
  Def = 81,
  Cmp = 88,
  Dp2Add = 90,
};

// Source modifiers.
enum Mod : uint32_t { None = 0, Neg = 1, AbsMod = 11, AbsNeg = 12, Not = 13 };

// Result modifiers.
constexpr uint32_t kSat = 1, kPartial = 2;

inline uint32_t reg(uint32_t type, uint32_t index) {
  return (index & 0x7FFu) | ((type & 7u) << 28) | ((type & 0x18u) << 8);
}

// A write mask from "xyzw" letters.
inline uint32_t mask(const char* m) {
  uint32_t bits = 0;
  for (; *m; ++m) bits |= 1u << (std::strchr("xyzw", *m) - "xyzw");
  return bits;
}

// A swizzle from up to four letters, the last repeated.
inline uint32_t swizzle(const char* s) {
  uint32_t bits = 0;
  const size_t n = std::strlen(s);
  for (size_t c = 0; c < 4; ++c) {
    const char letter = s[c < n ? c : n - 1];
    bits |= uint32_t(std::strchr("xyzw", letter) - "xyzw") << (2 * c);
  }
  return bits;
}

inline uint32_t dst(uint32_t type, uint32_t index, const char* m = "xyzw", uint32_t result = 0) {
  return 0x80000000u | reg(type, index) | (mask(m) << 16) | (result << 20);
}

inline uint32_t src(uint32_t type, uint32_t index, const char* s = "xyzw",
                    uint32_t modifier = None) {
  return 0x80000000u | reg(type, index) | (swizzle(s) << 16) | (modifier << 24);
}

// A source read relatively: c[a0.<component> + index]; the address token
// follows the source token.
inline std::vector<uint32_t> rel(uint32_t index, const char* component = "x",
                                 uint32_t addressType = A, const char* s = "xyzw",
                                 uint32_t modifier = None) {
  return {src(C, index, s, modifier) | (1u << 13), src(addressType, 0, component)};
}

inline uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

class Body {
 public:
  explicit Body(uint32_t version) { m_tokens.push_back(version); }

  // An instruction with its parameter tokens; `control` goes to bits 16..23.
  Body& op(uint16_t opcode, std::vector<uint32_t> params, uint32_t control = 0) {
    m_tokens.push_back(opcode | (control << 16) | (uint32_t(params.size()) << 24));
    m_tokens.insert(m_tokens.end(), params.begin(), params.end());
    return *this;
  }
  // The same with some parameters in relative form (each a list).
  Body& ops(uint16_t opcode, std::initializer_list<std::vector<uint32_t>> parts,
            uint32_t control = 0) {
    std::vector<uint32_t> params;
    for (const auto& p : parts) params.insert(params.end(), p.begin(), p.end());
    return op(opcode, params, control);
  }
  Body& def(uint32_t index, float x, float y, float z, float w) {
    return op(Def, {dst(C, index), bits(x), bits(y), bits(z), bits(w)});
  }
  Body& defi(uint32_t index, int32_t x, int32_t y, int32_t z, int32_t w) {
    return op(Defi, {dst(I, index), uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(w)});
  }
  Body& defb(uint32_t index, bool value) { return op(Defb, {dst(B, index), value ? 1u : 0u}); }
  // dcl of a vertex input with its usage and usage index.
  Body& dclInput(uint32_t index, uint32_t usage, uint32_t usageIndex = 0) {
    return op(Dcl, {0x80000000u | usage | (usageIndex << 16), dst(V, index)});
  }
  // dcl of a pixel shader's t# or v# input.
  Body& dclPixelInput(uint32_t type, uint32_t index, const char* m = "xyzw") {
    return op(Dcl, {0x80000000u, dst(type, index, m)});
  }
  // dcl of a sampler: 2 (2D), 3 (cube) or 4 (volume).
  Body& dclSampler(uint32_t index, uint32_t textureType) {
    return op(Dcl, {0x80000000u | (textureType << 27), dst(S, index)});
  }
  Body& comment(std::vector<uint32_t> words) {
    m_tokens.push_back(0xFFFEu | (uint32_t(words.size()) << 16));
    m_tokens.insert(m_tokens.end(), words.begin(), words.end());
    return *this;
  }
  std::vector<uint32_t> end() const {
    std::vector<uint32_t> t = m_tokens;
    t.push_back(0x0000FFFFu);
    return t;
  }

 private:
  std::vector<uint32_t> m_tokens;
};

}  // namespace shader_body

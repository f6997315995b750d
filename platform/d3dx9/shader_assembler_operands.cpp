// The operands of vs_2_0 / ps_2_0 assembly: register names, write masks,
// swizzles (one to four components; a short one repeats its last),
// negation, the NOT of a boolean, and relative addressing of the float
// constants through a0 or aL.
#include <cctype>
#include <cstdlib>

#include "platform/d3dx9/shader_assembler.h"

namespace platform {

namespace {

constexpr uint32_t kLargestRegisterIndex = 0x7FF;  // the register number's 11 bits

// The component a letter names (xyzw or rgba), or -1.
int componentOfLetter(char c) {
  switch (c) {
    case 'x':
    case 'r':
      return 0;
    case 'y':
    case 'g':
      return 1;
    case 'z':
    case 'b':
      return 2;
    case 'w':
    case 'a':
      return 3;
    default:
      return -1;
  }
}

// Sets one bit per component with x lowest, so "xz" is 1 | 4 = 5. Requiring each component to be
// greater than the last enforces both the order and the absence of repeats: "yx" and "xx" are
// refused. The colour letters mean the same components, so "rg" equals "xy".
bool parseWriteMask(const std::string& text, uint32_t& mask, std::string& why) {
  mask = 0;
  int last = -1;
  for (char c : text) {
    const int n = componentOfLetter(c);
    if (n < 0 || n <= last) {
      why = "bad write mask ." + text + " (components in xyzw order, each once)";
      return false;
    }
    mask |= 1u << n;
    last = n;
  }
  // Needed for a bare dot such as "r0.", where the loop above has nothing to refuse.
  if (text.empty() || text.size() > 4) {
    why = "bad write mask ." + text;
    return false;
  }
  return true;
}

// Packs four selectors at two bits each, x lowest. A short swizzle repeats its last letter: "xy"
// reads as x, y, y, y and gives 0 | 4 | 16 | 64 = 0x54. Unlike a write mask, it takes letters in
// any order and more than once.
bool parseSourceSwizzle(const std::string& text, uint32_t& swizzle, std::string& why) {
  // Must come first, because an empty text would make size() - 1 below wrap around.
  if (text.empty() || text.size() > 4) {
    why = "bad swizzle ." + text;
    return false;
  }
  int c[4];
  for (size_t i = 0; i < 4; ++i) {
    c[i] = componentOfLetter(text[i < text.size() ? i : text.size() - 1]);
    if (c[i] < 0) {
      why = "bad swizzle ." + text;
      return false;
    }
  }
  swizzle = uint32_t(c[0] | c[1] << 2 | c[2] << 4 | c[3] << 6);
  return true;
}

// Takes decimal digits only, no sign or prefix. The limit of five digits keeps strtoul far from
// overflow, and the last line applies the real limit of 2047. On a value past that limit, index
// has already been written, so callers must go by the result.
bool parseRegisterIndex(const std::string& digits, uint32_t& index) {
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  index = uint32_t(std::strtoul(digits.c_str(), nullptr, 10));
  return index <= kLargestRegisterIndex;
}

// An address register inside c[...] with its swizzle: "a0" (.xyzw),
// "a0.x" (x replicated), "a0.xyww", "al"; the swizzle's x is the component
// that addresses.
bool parseRelativeAddress(bool pixel, const std::string& text, uint32_t& token, std::string& why) {
  const size_t dot = text.find('.');
  AsmRegister reg;
  // Without a dot, substr takes the whole text. The register goes through the same table as any
  // other operand, so "al" is recognised here too.
  if (!parseAsmRegister(pixel, text.substr(0, dot), reg, why)) return false;
  // The pixel test is needed because the t registers of ps_2_0 share the Address type with a0;
  // without it c[t0.x] would pass.
  if ((reg.type != ShaderRegister::Address && reg.type != ShaderRegister::Loop) || pixel) {
    why = "relative address through " + text + " (a0.x or aL)";
    return false;
  }
  uint32_t swizzle = 0xE4;
  if (dot != std::string::npos && !parseSourceSwizzle(text.substr(dot + 1), swizzle, why)) {
    // Replaces the reason set by parseSourceSwizzle, so that the message names the relative
    // address.
    why = "bad swizzle of the relative address " + text;
    return false;
  }
  token = shaderRegisterBits(reg.type, reg.index) | swizzle << 16;
  return true;
}

}  // namespace

// Splits the name into leading letters and the remaining digits, then looks the letters up for the
// current model. The type may already be set when it returns false, so reg is usable only after
// success.
bool parseAsmRegister(bool pixel, const std::string& text, AsmRegister& reg, std::string& why) {
  size_t n = 0;
  while (n < text.size() && std::isalpha(static_cast<unsigned char>(text[n]))) ++n;
  const std::string name = text.substr(0, n);
  const std::string digits = text.substr(n);
  using R = ShaderRegister;
  // One register name of one model. The same letters appear once per model, and the pixel flag
  // picks the row.
  struct Named {
    const char* name;
    bool pixel;
    R type;
    int fixed;  // the index of a register without digits, or -1
  };
  static const Named kNames[] = {
      {"r", false, R::Temp, -1},       {"r", true, R::Temp, -1},
      {"v", false, R::Input, -1},      {"v", true, R::Input, -1},
      {"c", false, R::Const, -1},      {"c", true, R::Const, -1},
      {"a", false, R::Address, -1},    {"t", true, R::Address, -1},
      {"opos", false, R::RastOut, 0},  {"ofog", false, R::RastOut, 1},
      {"opts", false, R::RastOut, 2},  {"od", false, R::AttrOut, -1},
      {"ot", false, R::TexCrdOut, -1}, {"i", false, R::ConstInt, -1},
      {"b", false, R::ConstBool, -1},  {"al", false, R::Loop, 0},
      {"l", false, R::Label, -1},      {"s", true, R::Sampler, -1},
      {"oc", true, R::ColorOut, -1},   {"odepth", true, R::DepthOut, 0},
  };
  for (const Named& k : kNames) {
    if (k.pixel != pixel || name != k.name) continue;
    reg.type = k.type;
    // Registers with a fixed index take no digits: "opos" is output 0, while "opos1" is refused.
    // The others need a number, so a bare "r" is refused.
    if (k.fixed >= 0) {
      reg.index = uint32_t(k.fixed);
      if (digits.empty()) return true;
    } else if (parseRegisterIndex(digits, reg.index)) {
      return true;
    }
    // A name occurs once per model, so no later row can match and the search ends in the error.
    break;
  }
  why = "unknown register " + text + " in " + (pixel ? "ps_2_0" : "vs_2_0");
  return false;
}

// The write mask goes in bits 16 to 19. Without one all four components are written, so "r0" and
// "r0.xyzw" give the same token. The bits above are left for the caller, which adds the result
// modifiers there.
bool parseAsmDestination(bool pixel, const std::string& text, uint32_t& token, std::string& why) {
  const size_t dot = text.find('.');
  AsmRegister reg;
  if (!parseAsmRegister(pixel, text.substr(0, dot), reg, why)) return false;
  uint32_t mask = 0xF;
  if (dot != std::string::npos && !parseWriteMask(text.substr(dot + 1), mask, why)) return false;
  token = shaderRegisterBits(reg.type, reg.index) | mask << 16;
  return true;
}

// Peels the operand from the outside in: sign, unsupported modifiers, brackets, then register and
// swizzle. Tokens are appended only at the very end, so a refused operand leaves the vector as it
// was.
bool parseAsmSource(bool pixel, const std::string& text, std::vector<uint32_t>& tokens,
                    std::string& why) {
  std::string s = text;
  uint32_t modifier = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '!')) {
    // "!" is the NOT of a boolean condition (if !b0, callnz l0, !b0).
    modifier = uint32_t(s[0] == '-' ? ShaderSourceModifier::Negate : ShaderSourceModifier::Not);
    s.erase(0, 1);
  }
  // No register name starts with a digit, so one here can only open a form like 1-r0, which gets
  // its own message.
  if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
    why = "the complement 1 - r of " + text + " belongs to shader model 1";
    return false;
  }
  const size_t underscore = s.find('_');
  if (underscore != std::string::npos) {
    const std::string m = s.substr(underscore + 1);
    if (m == "abs") {
      why = "the _abs modifier of " + text + " needs shader model 3";
    } else if (m == "bias" || m == "bx2" || m == "x2" || m == "dz" || m == "db" || m == "dw" ||
               m == "da") {
      why = "the _" + m + " modifier of " + text + " belongs to shader model 1";
    } else {
      why = "unknown source modifier _" + m;
    }
    return false;
  }
  // Identity by default: selectors 0, 1, 2 and 3 pack to 0xE4.
  uint32_t swizzle = 0xE4;  // .xyzw
  uint32_t relative = 0;
  bool relativePresent = false;
  std::string name = s;
  const size_t open = s.find('[');
  size_t dot;
  if (open != std::string::npos) {
    const size_t close = s.find(']', open);
    if (close == std::string::npos) {
      why = "missing ] in " + text;
      return false;
    }
    // Searching from the closing bracket skips the dot of the address register, so in "c[a0.x].y"
    // the swizzle is y, not x.
    dot = s.find('.', close);
    if (dot != std::string::npos && dot != close + 1) {
      why = "unexpected text after ] in " + text;
      return false;
    }
    if (dot == std::string::npos && close + 1 != s.size()) {
      why = "unexpected text after ] in " + text;
      return false;
    }
    name = s.substr(0, open);
    if (name.empty() || name[0] != 'c') {
      why = "only the c registers are addressed relatively (" + text + ")";
      return false;
    }
    // The number before the bracket and those inside it are added up: "c4[a0.x+2]" ends with
    // offset 6.
    uint32_t offset = 0;
    if (name.size() > 1 && !parseRegisterIndex(name.substr(1), offset)) {
      why = "bad register " + text;
      return false;
    }
    name = "c";
    // Terms joined by '+': one address register and any offsets.
    const std::string inside = s.substr(open + 1, close - open - 1);
    size_t start = 0;
    // Running while start equals the size lets an empty term through, so "c[]" and a trailing plus
    // reach the register branch and are refused there.
    while (start <= inside.size()) {
      const size_t plus = inside.find('+', start);
      const std::string term =
          inside.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      uint32_t n = 0;
      if (!term.empty() && std::isdigit(static_cast<unsigned char>(term[0]))) {
        // Both numbers are at most 2047 when they are added, so the sum can't overflow before it
        // is compared.
        if (!parseRegisterIndex(term, n) || offset + n > kLargestRegisterIndex) {
          why = "bad offset " + term + " in " + text;
          return false;
        }
        offset += n;
      } else {
        if (relativePresent) {
          why = "two address registers in " + text;
          return false;
        }
        if (!parseRelativeAddress(pixel, term, relative, why)) return false;
        relativePresent = true;
      }
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
    // Brackets holding only numbers, as in "c[4]", are refused; a fixed constant is written c4.
    if (!relativePresent) {
      why = "no address register in " + text;
      return false;
    }
    // Rebuilds a plain name such as "c6", so the relative form goes through the same register
    // lookup as a direct one.
    name += std::to_string(offset);
  } else {
    dot = s.find('.');
    name = s.substr(0, dot);
  }
  AsmRegister reg;
  if (!parseAsmRegister(pixel, name, reg, why)) return false;
  if (dot != std::string::npos && !parseSourceSwizzle(s.substr(dot + 1), swizzle, why))
    return false;
  // The swizzle goes at bit 16, the sign or NOT at bit 24, and 0x2000 marks a relative operand.
  // For "-c[a0.x+4].xyz" the register is c4 and the swizzle x, y, z, z packs to 0xA4.
  tokens.push_back(shaderRegisterBits(reg.type, reg.index) | swizzle << 16 | modifier << 24 |
                   (relativePresent ? 0x2000u : 0u));
  // The address token has to follow its operand directly, and the count in the instruction token
  // includes it.
  if (relativePresent) tokens.push_back(relative);
  return true;
}

}  // namespace platform

// The vs_2_0 / ps_2_0 assembler: statements into tokens (version, dcl, def,
// defi, defb, every instruction with its modifiers and operands), the
// nesting of the static flow control, and the reader's model checks over
// the finished body, each refusal reported at its statement's line; and
// the D3DX entry points over it and over the disassembler.
#include "platform/d3dx9/shader_assembler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/d3dx9/shader_preprocessor.h"
#include "platform/shaders/shader_disassembler.h"
#include "platform/shaders/shader_opcodes.h"

namespace platform {

namespace {

// Cuts the text at each separator and keeps empty pieces, so "r0,,r1" gives three parts and the
// stray comma shows up later as a bad operand or a wrong count. Empty text gives one empty part,
// not none.
std::vector<std::string> splitStatement(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(by, start);
    parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Accepts what strtof reads, with an optional trailing f, and hands back the raw bits of the
// float. Asking for at least one digit keeps out words such as "inf" that strtof would take, and
// the isfinite test refuses a number too large for a float, such as 1e99.
bool parseDefFloat(const std::string& text, uint32_t& bits) {
  if (text.empty() || text.find_first_of("0123456789") == std::string::npos) return false;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (*end == 'f') ++end;
  if (*end != '\0' || !std::isfinite(value)) return false;
  std::memcpy(&bits, &value, 4);
  return true;
}

// Base 0 lets strtoll choose the radix from the prefix: 0x10 is 16 and 010 is octal 8. The range
// is that of a signed 32-bit integer, so -1 becomes 0xFFFFFFFF while 0x80000000 is refused as too
// large.
bool parseDefInt(const std::string& text, uint32_t& bits) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  bits = uint32_t(int32_t(value));
  return true;
}

// ps_2_0 reads the identity, one component replicated or one of three
// rotations; any other order is a 2_x feature.
bool pixelSwizzle(uint32_t swizzle) {
  // A swizzle holds two bits per component with x lowest, so multiplying the first selector by
  // 0x55 repeats it in all four places: z is 2, and 2 * 0x55 = 0xAA is .zzzz. 0xE4 is the
  // identity.
  const uint32_t x = swizzle & 3u;
  return swizzle == 0xE4u || swizzle == x * 0x55u || swizzle == 0xC9u || swizzle == 0xD2u ||
         swizzle == 0x1Bu;
}

// Turns the lines into tokens one statement at a time. run drives statement, which hands the first
// one to version and later ones to declaration, definition or its own operand code, then to flow.
// An object serves a single run, as nothing resets its state.
class ShaderAssembler {
 public:
  // Without `validate` the text is written as it says, the model's rules
  // left to the device that creates the shader (D3DXSHADER_SKIPVALIDATION).
  ShaderAssembler(std::string& errors, bool validate) : m_errors(errors), m_validate(validate) {}

  bool run(const std::vector<ShaderSourceLine>& lines, std::vector<uint32_t>& tokens);

 private:
  // One block that is still open. The line pointer refers to the vector passed to run, which has
  // to stay unchanged while the assembler works.
  struct Open {
    uint16_t opcode;
    const ShaderSourceLine* line;
    bool seenElse;
  };

  // Adds one message line, marks the whole run as failed and returns false, so callers can report
  // and leave in one return statement.
  bool error(const ShaderSourceLine& line, const std::string& what) {
    m_errors += shaderSourcePlace(line.file, line.line) + ": error: " + what + "\n";
    m_failed = true;
    return false;
  }
  bool version(const ShaderSourceLine& line, const std::string& mnemonic, const std::string& rest);
  bool statement(const ShaderSourceLine& line);
  bool declaration(const ShaderSourceLine& line, const std::vector<std::string>& parts,
                   const std::vector<std::string>& operands, std::vector<uint32_t>& params);
  bool definition(const ShaderSourceLine& line, uint16_t opcode,
                  const std::vector<std::string>& operands, std::vector<uint32_t>& params);
  bool flow(const ShaderSourceLine& line, uint16_t opcode, const std::vector<uint32_t>& params);

  std::string& m_errors;
  const bool m_validate;
  bool m_failed = false;
  bool m_versioned = false;
  bool m_pixel = false;
  // The output so far, copied to the caller only once the run has succeeded.
  std::vector<uint32_t> m_tokens;
  // The offset of each statement's first token with its source line, in rising order; run uses it
  // to turn a token offset back into a line. The version token has no entry.
  std::vector<std::pair<size_t, const ShaderSourceLine*>> m_origins;
  // Stack of open if, loop and rep blocks, innermost last. It is kept only when validating.
  std::vector<Open> m_flow;
  // Set by the first label and never cleared, so everything from there to the end of the shader
  // counts as subroutine code.
  bool m_inSubroutine = false;
  std::map<uint32_t, const ShaderSourceLine*> m_labels;
  // Calls are kept until the end of the text, because a call may come before the label it names.
  std::vector<std::pair<uint32_t, const ShaderSourceLine*>> m_calls;
};

// Assembles every line, then makes the checks that need the whole text, and finally lets
// readShader check the finished tokens. `tokens` is written only on success.
bool ShaderAssembler::run(const std::vector<ShaderSourceLine>& lines,
                          std::vector<uint32_t>& tokens) {
  for (const ShaderSourceLine& line : lines) {
    // After a good version statement a failing line doesn't stop the loop, so one run can report
    // errors from several lines.
    if (!statement(line) && !m_versioned) break;  // nothing after a bad version makes sense
  }
  // Covers text with no statement at all. If a first statement was refused, its error is already
  // recorded and this one would only repeat it.
  if (!m_versioned && !m_failed) {
    static const ShaderSourceLine kStart{"", 1, ""};
    error(kStart, "no version statement (vs_2_0 or ps_2_0)");
  }
  // Whatever is still on the stack was never closed; each block is reported at the line that
  // opened it.
  for (const Open& open : m_flow) {
    if (!m_validate) break;
    error(*open.line, std::string(shaderOpcodeName(open.opcode)) + " without its end");
  }
  for (const auto& [label, line] : m_calls) {
    if (m_validate && !m_labels.count(label))
      error(*line, "call of l" + std::to_string(label) + " with no label");
  }
  // The model checks below are skipped after an error, since a refused statement has left no
  // tokens and the body is incomplete.
  if (m_failed) return false;
  // The end token of a Direct3D 9 shader, added before readShader sees the body and present in the
  // unvalidated output as well.
  m_tokens.push_back(0x0000FFFFu);
  if (!m_validate) {
    tokens = m_tokens;
    return true;
  }
  DecodedShader program;
  std::string why;
  size_t at = 0;
  if (!readShader(m_tokens.data(), m_tokens.size(), ShaderReadRules(), program, why, at)) {
    const ShaderSourceLine* origin = lines.empty() ? nullptr : &lines.back();
    // Picks the last statement that starts at or before the refused token. With statements at
    // offsets 1 and 4, a refusal at 3 belongs to the first. If no statement starts that early, the
    // last source line is used.
    for (const auto& [offset, line] : m_origins) {
      if (offset <= at) origin = line;
    }
    // Drops everything up to the first ": " of the reader's message, because error puts its own
    // file and line in front.
    const size_t colon = why.find(": ");
    const std::string what = colon == std::string::npos ? why : why.substr(colon + 2);
    static const ShaderSourceLine kStart{"", 1, ""};
    return error(origin ? *origin : kStart, what);
  }
  tokens = m_tokens;
  return true;
}

bool ShaderAssembler::version(const ShaderSourceLine& line, const std::string& mnemonic,
                              const std::string& rest) {
  // vs_2_0 or, as D3DX also takes it, vs.2.0.
  const bool named = mnemonic.size() == 6 && (mnemonic.compare(0, 2, "vs") == 0 ||
                                              mnemonic.compare(0, 2, "ps") == 0);
  const std::string number = named ? mnemonic.substr(2) : std::string();
  if (named && rest.empty() && (number == "_2_0" || number == ".2.0")) {
    m_pixel = mnemonic[0] == 'p';
    m_versioned = true;
    // The version token: the high half tells pixel (0xFFFF) from vertex (0xFFFE), the low half is
    // version 2.0. It is the first token of the output.
    m_tokens.push_back(m_pixel ? 0xFFFF0200u : 0xFFFE0200u);
    return true;
  }
  // Gives other shader versions, such as vs_1_1, their own message; anything else in first place
  // is reported as a missing version statement.
  if (named || mnemonic.compare(0, 3, "vs.") == 0 || mnemonic.compare(0, 3, "ps.") == 0) {
    return error(line, "only vs_2_0 and ps_2_0 are assembled, not " + mnemonic);
  }
  return error(line, "the version statement (vs_2_0 or ps_2_0) must come first");
}

// Assembles one statement and returns false once an error has been reported. Its tokens are
// appended only after every check has passed, so a refused statement leaves none behind.
bool ShaderAssembler::statement(const ShaderSourceLine& line) {
  std::string text;
  // Everything is compared in lower case, which the operand parsers also expect; register names
  // such as oPos and aL arrive as "opos" and "al".
  for (char c : line.text) text += char(std::tolower(static_cast<unsigned char>(c)));
  size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  size_t e = b;
  while (e < text.size() && text[e] != ' ') ++e;
  const std::string mnemonic = text.substr(b, e - b);
  std::string rest;
  // Removing every space after the mnemonic lets the operand parsers ignore layout: "c[a0.x + 4]"
  // arrives as "c[a0.x+4]".
  for (size_t i = e; i < text.size(); ++i) {
    if (text[i] != ' ') rest += text[i];
  }
  if (mnemonic.empty()) return true;
  if (!m_versioned) return version(line, mnemonic, rest);
  if (mnemonic.size() == 6 &&
      (mnemonic.compare(0, 3, "vs_") == 0 || mnemonic.compare(0, 3, "ps_") == 0 ||
       mnemonic.compare(0, 3, "vs.") == 0 || mnemonic.compare(0, 3, "ps.") == 0)) {
    return error(line, "a second version statement");
  }
  // The first piece is the instruction and the rest are its suffixes: "mul_sat_pp" gives mul, sat
  // and pp. For dcl the suffixes carry the usage or texture type instead.
  const std::vector<std::string> parts = splitStatement(mnemonic, '_');
  uint8_t control = 0;
  std::string base = parts[0];
  // The projected and biased lookups share the opcode of texld and differ only in the control bits
  // of the instruction token, so the name is mapped to texld before the table lookup.
  if (base == "texldp" || base == "texldb") {
    control = base == "texldp" ? kShaderTexldProject : kShaderTexldBias;
    base = "texld";
  }
  const ShaderOpcodeInfo* info = shaderOpcodeByName(base.c_str(), base.size());
  if (!info || info->opcode == D3DSIO_TEXCOORD) return error(line, "unknown instruction " + base);
  const char* model = m_pixel ? "ps_2_0" : "vs_2_0";
  // A negative slot count marks an instruction the current model doesn't have.
  if (m_validate && (m_pixel ? info->pixelSlots : info->vertexSlots) < 0) {
    return error(line, base + " is not an instruction of " + model);
  }
  // An empty operand text is handled apart, because splitStatement would return one empty operand
  // and upset the count for instructions that take none.
  const std::vector<std::string> operands =
      rest.empty() ? std::vector<std::string>() : splitStatement(rest, ',');
  std::vector<uint32_t> params;
  std::string why;
  const uint16_t opcode = info->opcode;
  if (opcode == D3DSIO_DCL) {
    if (!declaration(line, parts, operands, params)) return false;
  } else if (opcode == D3DSIO_DEF || opcode == D3DSIO_DEFI || opcode == D3DSIO_DEFB) {
    if (parts.size() > 1) return error(line, base + " takes no modifiers");
    if (!definition(line, opcode, operands, params)) return false;
  } else {
    // Collects the result modifiers as bits: 1 for sat, 2 for pp, 4 for centroid. They move up by
    // 20 into the destination token, so _sat_pp is 3 and adds 0x00300000.
    uint32_t modifiers = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
      const std::string& m = parts[i];
      if (m == "sat")
        modifiers |= 1;
      else if (m == "pp")
        modifiers |= 2;
      else if (m == "centroid")
        modifiers |= 4;
      else if (m.size() == 2 && (m[0] == 'x' || m[0] == 'd') && std::strchr("248", m[1]))
        return error(line, "the result shift _" + m + " belongs to shader model 1");
      else
        return error(line, "unknown modifier _" + m);
    }
    // The modifiers live in the destination token, so an instruction without a destination has
    // nowhere to put them. This holds even when validation is off.
    if (modifiers && !info->destination) return error(line, base + " takes no modifiers");
    if (m_validate && modifiers && !m_pixel) {
      return error(line, "modifiers on " + base + " are not part of " + model);
    }
    const int sources = shaderSourceCount(*info, 2);
    const size_t wanted = size_t(info->destination + sources);
    if (operands.size() != wanted) {
      return error(line, base + " takes " + std::to_string(wanted) + " operands");
    }
    if (info->destination) {
      uint32_t token = 0;
      if (!parseAsmDestination(m_pixel, operands[0], token, why)) return error(line, why);
      // The write mask sits in bits 16 to 19 with x lowest, so 1, 2 and 3 are .x, .y and .xy.
      const uint32_t mask = (token >> 16) & 0xFu;
      if (m_validate && opcode == D3DSIO_SINCOS && mask != 1 && mask != 2 && mask != 3) {
        return error(line, "sincos writes .x, .y or .xy");
      }
      params.push_back(token | modifiers << 20);
    }
    if (m_validate && (modifiers & 1) &&
        (opcode == D3DSIO_FRC || opcode == D3DSIO_SINCOS || opcode == D3DSIO_TEX ||
         opcode == D3DSIO_TEXKILL)) {
      return error(line, "_sat is not taken by " + base);
    }
    for (int n = 0; n < sources; ++n) {
      // Remembers where this operand's own token will land. A relative operand adds a second
      // token, so the last element of params needn't be the one that holds the swizzle.
      const size_t at = params.size();
      const std::string& operand = operands[size_t(info->destination + n)];
      if (!parseAsmSource(m_pixel, operand, params, why)) return error(line, why);
      if (m_validate && m_pixel && !pixelSwizzle((params[at] >> 16) & 0xFFu)) {
        return error(line, "the swizzle of " + operand +
                               " is not part of ps_2_0 (a replicate, "
                               ".yzxw, .zxyw or .wzyx)");
      }
    }
  }
  // Nesting is checked after the operands are parsed, because label and call need the label number
  // from params.
  if (m_validate && !flow(line, opcode, params)) return false;
  // Must come before the tokens are appended, so that the recorded offset is that of the
  // instruction token itself.
  m_origins.emplace_back(m_tokens.size(), &line);
  // The opcode takes the low 16 bits, the control bits start at 16 and the count of parameter
  // tokens at 24. A mov with two plain operands has opcode 1 and two parameters, giving
  // 0x02000001.
  m_tokens.push_back(uint32_t(opcode) | uint32_t(control) << 16 | uint32_t(params.size()) << 24);
  m_tokens.insert(m_tokens.end(), params.begin(), params.end());
  return true;
}

// Produces the two parameters of a dcl: one for the usage or texture type, then the register.
// Suffixes are read first, but whether they suit the register can be judged only once its type is
// known, so those checks come last.
bool ShaderAssembler::declaration(const ShaderSourceLine& line,
                                  const std::vector<std::string>& parts,
                                  const std::vector<std::string>& operands,
                                  std::vector<uint32_t>& params) {
  if (operands.size() != 1) return error(line, "dcl takes one register");
  uint32_t declared = 0x80000000u, modifiers = 0;
  bool usage = false, sampler = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (m_pixel && (p == "pp" || p == "centroid")) {
      modifiers |= p == "pp" ? 2 : 4;
    } else if (m_pixel && (p == "2d" || p == "cube" || p == "volume") && !sampler) {
      // The texture type starts at bit 27: 2d is 2, giving 0x90000000 with the top bit already
      // set. A second texture type fails the !sampler test and ends in the ps_2_0 error below.
      declared |= uint32_t(p == "2d" ? 2 : p == "cube" ? 3 : 4) << 27;
      sampler = true;
    } else if (!m_pixel && !usage) {
      // Separates the usage name from its index: "texcoord3" becomes "texcoord" and 3, and a name
      // without digits has index 0. Usages are tried from 0 up until shaderUsageName returns null,
      // which ends the list.
      size_t n = p.size();
      while (n > 0 && std::isdigit(static_cast<unsigned char>(p[n - 1]))) --n;
      const std::string name = p.substr(0, n);
      const std::string digits = p.substr(n);
      uint8_t u = 0;
      while (shaderUsageName(u) && name != shaderUsageName(u)) ++u;
      if (!shaderUsageName(u)) return error(line, "unknown usage dcl_" + p);
      const unsigned long index = digits.empty() ? 0 : std::strtoul(digits.c_str(), nullptr, 10);
      if (digits.size() > 2 || index > 15)
        return error(line, "usage index of dcl_" + p + " past 15");
      // The usage number goes in the low bits and its index at bit 16, so an index of 3 adds
      // 0x00030000.
      declared |= u | uint32_t(index) << 16;
      usage = true;
    } else if (m_pixel) {
      return error(line,
                   "ps_2_0 declares inputs with a plain dcl and samplers with "
                   "dcl_2d, dcl_cube or dcl_volume, not dcl_" +
                       p);
    } else {
      return error(line, "unexpected dcl_" + p);
    }
  }
  uint32_t token = 0;
  std::string why;
  if (!parseAsmDestination(m_pixel, operands[0], token, why)) return error(line, why);
  const ShaderRegister type = shaderRegisterType(token);
  if (!m_pixel && !usage) return error(line, "vs_2_0 dcl needs a usage (dcl_position v0)");
  if (type == ShaderRegister::Sampler && !sampler) {
    return error(line, "dcl of " + operands[0] +
                           " needs a texture type (dcl_2d, dcl_cube, "
                           "dcl_volume)");
  }
  if (sampler && type != ShaderRegister::Sampler) {
    return error(line, "a texture type is declared for samplers only");
  }
  if (sampler && modifiers) return error(line, "a sampler's dcl takes no modifiers");
  params.push_back(declared);
  params.push_back(token | modifiers << 20);
  return true;
}

// Handles def, defi and defb: one register token, followed by four values, or by a single one for
// defb. Each value is stored as its raw 32 bits.
bool ShaderAssembler::definition(const ShaderSourceLine& line, uint16_t opcode,
                                 const std::vector<std::string>& operands,
                                 std::vector<uint32_t>& params) {
  const bool boolean = opcode == D3DSIO_DEFB;
  const size_t wanted = boolean ? 2 : 5;
  const char* name = shaderOpcodeName(opcode);
  if (operands.size() != wanted) {
    return error(line, std::string(name) + " takes a register and " +
                           (boolean ? "true or false" : "four values"));
  }
  AsmRegister reg;
  std::string why;
  if (!parseAsmRegister(m_pixel, operands[0], reg, why)) return error(line, why);
  // A definition sets the whole register, so all four mask bits are set. The name is read with
  // parseAsmRegister, which refuses a write mask written after it.
  params.push_back(shaderRegisterBits(reg.type, reg.index) | 0x000F0000u);
  for (size_t i = 1; i < wanted; ++i) {
    uint32_t bits = 0;
    const std::string& v = operands[i];
    if (boolean) {
      if (v != "true" && v != "false") return error(line, "defb takes true or false, not " + v);
      bits = v == "true";
    } else if (opcode == D3DSIO_DEF ? !parseDefFloat(v, bits) : !parseDefInt(v, bits)) {
      return error(line, std::string(name) + ": bad value " + v);
    }
    params.push_back(bits);
  }
  return true;
}

// Tracks the nesting of blocks and subroutines for each statement. Instructions that don't touch
// either pass straight through.
bool ShaderAssembler::flow(const ShaderSourceLine& line, uint16_t opcode,
                           const std::vector<uint32_t>& params) {
  // Looks only at the innermost block, so blocks can't overlap: if, rep, endif is refused because
  // rep is on top of the stack. It checks without popping, which lets else use it too.
  auto close = [&](uint16_t opener, const char* what) {
    if (m_flow.empty() || m_flow.back().opcode != opener) {
      return error(line, std::string(what) + " without its " + shaderOpcodeName(opener));
    }
    return true;
  };
  // The low 11 bits of the first parameter are the register number, which for label, call and
  // callnz is the label's number.
  const uint32_t first = params.empty() ? 0 : params[0] & 0x7FFu;
  switch (opcode) {
    case D3DSIO_LOOP:
    case D3DSIO_REP:
      // The whole stack is searched, not just its top, so a loop inside an if inside another loop
      // is found as well.
      for (const Open& open : m_flow) {
        if (open.opcode == D3DSIO_LOOP || open.opcode == D3DSIO_REP) {
          return error(line, "loop and rep nest one deep in vs_2_0");
        }
      }
      m_flow.push_back({opcode, &line, false});
      return true;
    case D3DSIO_IF:
      m_flow.push_back({opcode, &line, false});
      return true;
    case D3DSIO_ELSE:
      if (!close(D3DSIO_IF, "else")) return false;
      if (m_flow.back().seenElse) return error(line, "a second else");
      // An else keeps the if open and only marks it, so that endif can still close it and a second
      // else is noticed.
      m_flow.back().seenElse = true;
      return true;
    case D3DSIO_ENDIF:
      if (!close(D3DSIO_IF, "endif")) return false;
      m_flow.pop_back();
      return true;
    case D3DSIO_ENDLOOP:
      if (!close(D3DSIO_LOOP, "endloop")) return false;
      m_flow.pop_back();
      return true;
    case D3DSIO_ENDREP:
      if (!close(D3DSIO_REP, "endrep")) return false;
      m_flow.pop_back();
      return true;
    case D3DSIO_LABEL:
      m_inSubroutine = true;
      // emplace leaves an existing entry alone and reports it through second, which is how a
      // repeated label is found.
      if (!m_labels.emplace(first, &line).second) {
        return error(line, "label l" + std::to_string(first) + " given twice");
      }
      return true;
    case D3DSIO_CALL:
    case D3DSIO_CALLNZ:
      if (m_inSubroutine)
        return error(line, "a subroutine calls another (vs_2_0 nests calls one deep)");
      // Recorded with its line, so that run can report a missing label at the call itself.
      m_calls.emplace_back(first, &line);
      return true;
    default:
      return true;
  }
}

}  // namespace

// Clears both outputs, runs the preprocessor and assembles its lines. `lines` outlives the
// assembler's work, which the pointers kept in its tables depend on.
bool assembleShader(const char* source, size_t length, const D3DXMACRO* defines,
                    ID3DXInclude* include, std::vector<uint32_t>& tokens, std::string& errors,
                    uint32_t flags) {
  std::vector<ShaderSourceLine> lines;
  errors.clear();
  tokens.clear();
  if (!preprocessShader(source, length, defines, include, lines, errors)) return false;
  ShaderAssembler assembler(errors, !(flags & D3DXSHADER_SKIPVALIDATION));
  return assembler.run(lines, tokens);
}

// Wraps assembleShader in D3DX buffers. Both outputs are set to null before any work, so a caller
// can test them after a failure; the messages are optional, the shader pointer is not.
HRESULT D3DXAssembleShader(const char* srcData, uint32_t srcDataLen, const D3DXMACRO* defines,
                           LPD3DXINCLUDE include, uint32_t flags, ID3DXBuffer** shader,
                           ID3DXBuffer** errorMsgs) {
  if (errorMsgs) *errorMsgs = nullptr;
  if (!shader || !srcData) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  std::vector<uint32_t> tokens;
  std::string errors;
  if (!assembleShader(srcData, srcDataLen, defines, include, tokens, errors, flags)) {
    // The extra byte holds the terminating zero, so the message can be read as a C string. If this
    // buffer can't be made, the call still reports the assembly error, just without text.
    if (errorMsgs && D3DXCreateBuffer(uint32_t(errors.size() + 1), errorMsgs) == D3D_OK) {
      std::memcpy((*errorMsgs)->GetBufferPointer(), errors.c_str(), errors.size() + 1);
    }
    return D3DXERR_INVALIDDATA;
  }
  // A buffer is sized in bytes, and each token takes four.
  const HRESULT r = D3DXCreateBuffer(uint32_t(tokens.size() * 4), shader);
  if (r != D3D_OK) return r;
  std::memcpy((*shader)->GetBufferPointer(), tokens.data(), tokens.size() * 4);
  return D3D_OK;
}

HRESULT D3DXDisassembleShader(const uint32_t* shader, uint32_t bytes, bool enableColorCode,
                              const char* comments, ID3DXBuffer** disassembly) {
  if (!disassembly) return D3DERR_INVALIDCALL;
  *disassembly = nullptr;
  DecodedShader program;
  std::string error;
  const ShaderReadRules walk{false, true, true};
  // The size comes in bytes and is cut down to whole tokens: 10 bytes are read as 2 tokens.
  if (!shader || !readShader(shader, bytes / 4, walk, program, error)) return D3DXERR_INVALIDDATA;
  const std::string text = disassembleShader(program);
  const HRESULT r = D3DXCreateBuffer(uint32_t(text.size() + 1), disassembly);
  if (r != D3D_OK) return r;
  std::memcpy((*disassembly)->GetBufferPointer(), text.c_str(), text.size() + 1);
  return D3D_OK;
}

}  // namespace platform

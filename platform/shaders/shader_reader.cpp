// The Direct3D 9 shader token reader: walks a body by its comment and
// instruction lengths, decodes 2.0 and later instructions, and with model
// checks holds a 2.0 body to vs_2_0's or ps_2_0's registers and slots.
#include "platform/shaders/shader_reader.h"

#include <cstdint>
#include <cstdio>

#include "platform/shaders/shader_opcodes.h"

namespace platform {

namespace {

// Turns a flat array of shader tokens into a DecodedShader, or into one error line plus the index
// of the token at fault. The outer readShader builds a reader for a single pass, and run() settles
// the version first, since it decides how lengths are read and whether checks apply. Each
// later-model instruction is then decoded into a local record, checked in order for operands,
// slots and flow, and appended once it passes. Facts that need the whole body (labels, calls,
// declarations, first reads) collect in member bit masks and arrays and are judged when the end
// token is met. The first failure stops the walk.
constexpr uint32_t kShaderEnd = 0x0000FFFFu;
// Set on parameter tokens and clear on instruction and comment tokens, so the walk can tell them
// apart without knowing the opcode.
constexpr uint32_t kShaderParameterBit = 0x80000000u;

// Pads to eight digits, so 0xFFFF prints as 0x0000FFFF. That is ten characters and a terminator,
// which fits the buffer.
std::string hexToken(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Holds the state of one pass over one body. The output references belong to the caller and must
// outlive the reader. The flow and declaration state is set up at construction and not reset by
// run(), so a second body needs a new reader.
class ShaderTokenReader {
 public:
  ShaderTokenReader(const uint32_t* tokens, size_t available, const ShaderReadRules& rules,
                    DecodedShader& program, std::string& error)
      : m_tokens(tokens),
        m_available(available),
        m_rules(rules),
        m_program(program),
        m_error(error) {
    // SIZE_MAX stands for "not read yet": every real token offset is smaller, so noteRead can keep
    // the minimum without a separate flag.
    for (auto& file : m_firstRead) {
      for (size_t& at : file) at = SIZE_MAX;
    }
  }

  bool run();
  size_t errorToken() const { return m_errorToken; }

 private:
  // Returns false so that a check can set the error and leave in one statement. It names the model
  // from m_program.version, so that must be filled in before the first call.
  bool fail(size_t at, const std::string& what) {
    m_error = model() + " token " + std::to_string(at) + ": " + what;
    m_errorToken = at;
    return false;
  }
  std::string model() const {
    const ShaderTokenVersion& v = m_program.version;
    // Minor version 1 of model 2 is written as x, so 2.1 gives vs_2_x or ps_2_x, while 3.0 gives
    // vs_3_0 or ps_3_0.
    return std::string(v.pixel ? "ps_" : "vs_") + std::to_string(v.major) + "_" +
           (v.major == 2 && v.minor == 1 ? std::string("x") : std::to_string(v.minor));
  }
  std::string reg(ShaderRegister type, uint32_t index) const {
    return shaderRegisterName(m_program.version.pixel, type, index);
  }
  bool readVersion();
  bool readInstruction(size_t at, uint32_t token, size_t length);
  // Decodes the operands of `in` from `length` tokens after `at`; false
  // (with no error) when they do not take exactly that length.
  bool decodeOperands(const ShaderOpcodeInfo& info, size_t at, size_t length,
                      ShaderInstruction& in);
  bool checkInstruction(const ShaderOpcodeInfo& info, const ShaderInstruction& in);
  bool checkRegister(size_t at, ShaderRegister type, uint32_t index);
  bool checkDestination(const ShaderInstruction& in);
  bool checkSource(const ShaderInstruction& in, int which);
  bool countSlots(const ShaderOpcodeInfo& info, const ShaderInstruction& in);
  bool checkFlow(const ShaderInstruction& in);
  bool checkFlowAtEnd(size_t at);
  bool checkCallsAtEnd(size_t at);
  bool checkDeclaredAtEnd();
  // Notes the first token of an instruction with bits the format reserves
  // (a reader with model checks refuses it: nothing else could write it
  // back as it is).
  void reserved(uint32_t token, uint32_t bits, const char* what) {
    // Keeps the first offending token of the instruction and does not fail here, because decoding
    // is shared with walks that tolerate such bits. readInstruction clears the note before
    // decoding and decides afterwards.
    if ((token & bits) && m_reserved.empty()) m_reserved = what + std::string(" ") + hexToken(token);
  }
  // The registers a body must declare (v#, t#, s#) as it reads and
  // declares them.
  void noteRead(ShaderRegister type, uint16_t index, size_t at);

  const uint32_t* m_tokens;
  size_t m_available;
  const ShaderReadRules& m_rules;
  DecodedShader& m_program;
  std::string& m_error;
  // True just for a 2.0 body read under rules that ask for model checks. While it is true,
  // readInstruction has already refused unknown opcodes, so the check methods can rely on an
  // opcode entry.
  bool m_check = false;
  size_t m_errorToken = 0;
  // vs_2_0's static flow control: the open blocks, the loop/rep depth,
  // the flow instructions counted, labels given and called (l0..l15).
  std::vector<uint16_t> m_blocks;
  // Counts open loop and rep blocks together, apart from m_blocks, which also holds if and else.
  int m_loops = 0;
  int m_flowCount = 0;
  // The opcode before the current one, which a label needs to see as ret. Starting at nop means a
  // label as the very first instruction is refused.
  uint16_t m_previous = D3DSIO_NOP;
  // One bit per label, bit n for ln. Comparing this mask with m_called at the end lets a call come
  // before its label.
  uint32_t m_labels = 0;
  uint32_t m_called = 0;
  // The subroutines each function calls: l0..l15, then the main code.
  static constexpr int kMainCode = 16;
  // The function whose code is being read, used as the index into m_calls. It starts as the main
  // code and changes at each label.
  int m_function = kMainCode;
  uint32_t m_calls[kMainCode + 1] = {};
  // Inputs, texture coordinates and samplers declared and first read.
  enum DeclaredFile { Inputs, Textures, Samplers, DeclaredFiles };
  // Bit n is set once register n of that file has a dcl. It is compared with m_firstRead at the
  // end, so the order of dcl and read does not matter.
  uint32_t m_declared[DeclaredFiles] = {};
  size_t m_firstRead[DeclaredFiles][16];
  std::string m_reserved;
};

bool ShaderTokenReader::readVersion() {
  if (!m_tokens || m_available < 1) {
    // Written directly, not through fail(), because the shader kind is still unknown here and
    // model() would name a wrong one. The error token keeps its initial 0.
    m_error = "shader token 0: no version token";
    return false;
  }
  const uint32_t version = m_tokens[0];
  // The high half tells the kind, 0xFFFE for vertex and 0xFFFF for pixel; the low half holds major
  // and minor. 0xFFFF0200 therefore reads as ps_2_0.
  const uint32_t kind = version >> 16;
  if (kind != 0xFFFEu && kind != 0xFFFFu) {
    m_error = "shader token 0: bad version token " + hexToken(version);
    return false;
  }
  // The version is stored before it is judged, so that the failures below can name the model.
  ShaderTokenVersion& v = m_program.version;
  v.pixel = kind == 0xFFFFu;
  v.major = uint8_t(version >> 8);
  v.minor = uint8_t(version);
  const bool model1 = v.major == 1 && v.minor <= (v.pixel ? 4 : 1);
  const bool model2 = v.major == 2 && v.minor <= 1;
  const bool model3 = v.major == 3 && v.minor == 0;
  if (!model1 && !model2 && !model3) return fail(0, "unknown shader version " + hexToken(version));
  if (model1 && !m_rules.acceptModel1) return fail(0, "shader model 1 is not accepted");
  if (model3 && !m_rules.acceptModel3) return fail(0, "shader model 3 is not accepted");
  // The register and slot limits checked here are those of 2.0, so a 2.x body is refused rather
  // than measured against the wrong limits. Without model checks it is walked.
  if (m_rules.checkModel && model2 && v.minor != 0) {
    return fail(0, "only " + std::string(v.pixel ? "ps_2_0" : "vs_2_0") + " is accepted");
  }
  m_check = m_rules.checkModel && model2;
  return true;
}

// Each turn of the loop consumes one whole item (comment, instruction or stray token), so i always
// stands on the first token of the next item. Success is returned at the end token and nowhere
// else; running out of tokens is a failure.
bool ShaderTokenReader::run() {
  m_program = DecodedShader();
  m_error.clear();
  if (!readVersion()) return false;
  const bool lengths = m_program.version.major >= 2;
  size_t i = 1;
  while (i < m_available) {
    const uint32_t token = m_tokens[i];
    // The whole token is compared, not just its opcode half. The test sits at item boundaries, so
    // the same value inside a comment or an operand does not end the body.
    if (token == kShaderEnd) {
      if (m_check && !checkFlowAtEnd(i)) return false;
      m_program.tokenCount = i + 1;
      return true;
    }
    // The tokens left after this one. i is below m_available here, so the subtraction cannot wrap,
    // and comparing a length with room avoids adding past the end first.
    const size_t room = m_available - i - 1;
    // Comments come before the version split because they carry their own length in every model.
    // Skipping by that length keeps their contents from being taken for instructions or an end
    // token.
    if ((token & 0xFFFFu) == D3DSIO_COMMENT && !(token & kShaderParameterBit)) {
      const size_t length = (token >> 16) & 0x7FFFu;
      if (length > room) {
        return fail(i, "a comment of " + std::to_string(length) + " tokens runs past the " +
                           std::to_string(m_available) + " tokens available");
      }
      // The recorded offset is that of the payload. A comment token at 1 with length 3 gives
      // offset 2, and the walk goes on at 5.
      m_program.comments.push_back({i + 1, length});
      i += 1 + length;
      continue;
    }
    if (!lengths) {
      // Shader model 1 has no lengths: an instruction's operands are the
      // tokens with bit 31 set that follow it.
      ShaderInstruction in;
      in.opcode = uint16_t(token);
      in.offset = i;
      m_program.instructions.push_back(in);
      ++i;
      while (i < m_available && (m_tokens[i] & kShaderParameterBit)) ++i;
      continue;
    }
    // Bit 31 cannot start an instruction. A checked read refuses it, while a plain walk steps over
    // the one token and tries the next.
    if (token & kShaderParameterBit) {
      if (m_check) {
        return fail(i, "parameter token " + hexToken(token) + " where an instruction belongs");
      }
      ++i;
      continue;
    }
    // The four-bit length counts the tokens after the instruction token, so an instruction spans 1
    // to 16 tokens in all.
    const size_t length = (token >> 24) & 0x0Fu;
    if (length > room) {
      return fail(i, "an instruction of " + std::to_string(length) + " tokens runs past the " +
                         std::to_string(m_available) + " tokens available");
    }
    if (!readInstruction(i, token, length)) return false;
    i += 1 + length;
  }
  // Every length was checked against the room left, so i equals m_available here and the reported
  // index is one past the last token.
  return fail(i, "no end token within " + std::to_string(m_available) + " tokens");
}

// The caller has made sure that `length` tokens follow `at`. The record joins the program at the
// very end, so a refused instruction is not appended.
bool ShaderTokenReader::readInstruction(size_t at, uint32_t token, size_t length) {
  ShaderInstruction in;
  in.opcode = uint16_t(token);
  in.control = uint8_t(token >> 16);
  in.predicated = (token >> 28) & 1u;
  in.offset = at;
  m_reserved.clear();
  const ShaderOpcodeInfo* info = shaderOpcodeInfo(in.opcode);
  if (m_check) {
    // These refusals come before decoding because the later steps depend on them: info must exist,
    // and its slot count must not be negative when countSlots adds it as unsigned.
    if (!info) return fail(at, "unknown opcode " + std::to_string(in.opcode));
    const int slots = m_program.version.pixel ? info->pixelSlots : info->vertexSlots;
    if (slots < 0) {
      return fail(at, std::string(info->name) + " is not an instruction of " + model());
    }
    if (in.predicated) return fail(at, "predication is not part of " + model());
    if (token & 0x60000000u) return fail(at, "reserved bits set in " + hexToken(token));
  }
  if (info && !in.predicated && info->sources >= 0 && !decodeOperands(*info, at, length, in)) {
    if (m_check) {
      return fail(at, "the operands of " + std::string(info->name) + " do not fill its length of " +
                          std::to_string(length));
    }
    // A walk without model checks keeps what it cannot decode as a bare
    // instruction: its length is all the walk needs.
    in = ShaderInstruction();
    // The failed decode may have filled in some operands, so the record is started afresh. The
    // predicated flag needs no restoring, since a predicated instruction does not reach the
    // decode.
    in.opcode = uint16_t(token);
    in.control = uint8_t(token >> 16);
    in.offset = at;
  }
  // Tested after decoding, because the note is made while the operands are read.
  if (m_check && !m_reserved.empty()) return fail(at, "reserved bits set in " + m_reserved);
  // The order matters: checkInstruction confirms the operand types and ranges that checkFlow
  // relies on when it takes a label number from sources[0]. The short circuit also keeps the first
  // error text from being overwritten.
  if (m_check && (!checkInstruction(*info, in) || !countSlots(*info, in) || !checkFlow(in))) {
    return false;
  }
  m_program.instructions.push_back(in);
  return true;
}

// Reads the operands in stream order: the dcl token, the destination, the literals, then the
// sources, each source followed by its address token if it has one. It sets no error text, so the
// caller chooses between failing and keeping a bare instruction.
bool ShaderTokenReader::decodeOperands(const ShaderOpcodeInfo& info, size_t at, size_t length,
                                       ShaderInstruction& in) {
  const uint32_t* p = m_tokens + at + 1;
  size_t k = 0;
  const uint8_t major = m_program.version.major;
  auto take = [&](uint32_t& out, bool parameter) {
    // The bound is the instruction's own length, so an operand cannot be taken from the
    // instruction that follows.
    if (k >= length) return false;
    out = p[k++];
    return !parameter || (out & kShaderParameterBit);
  };
  uint32_t t = 0;
  if (in.opcode == D3DSIO_DCL) {
    if (!take(t, true)) return false;
    in.declaration.token = t;
    in.declaration.usage = uint8_t(t & 0x1Fu);
    in.declaration.usageIndex = uint8_t((t >> 16) & 0xFu);
    in.declaration.samplerType = ShaderSamplerType((t >> 27) & 0xFu);
  }
  if (info.destination) {
    if (!take(t, true)) return false;
    ShaderDestination& d = in.destination;
    reserved(t, 0xC000u, "the destination token");
    // The type is split over two bit fields. For 0x800F0800 bits 28..30 give 0 and bits 11..12
    // give 8, so the type is 8 (ColorOut); index 0 and mask 0xF make it oC0 with all components.
    d.type = shaderRegisterType(t);
    d.index = uint16_t(t & 0x7FFu);
    d.writeMask = uint8_t((t >> 16) & 0xFu);
    const uint32_t modifiers = (t >> 20) & 0xFu;
    d.saturate = modifiers & 1u;
    d.partialPrecision = modifiers & 2u;
    d.centroid = modifiers & 4u;
    const int shift = int((t >> 24) & 0xFu);
    // The field is a four-bit signed number: 1 stays 1, 15 becomes -1 and 8 becomes -8.
    d.shift = int8_t(shift >= 8 ? shift - 16 : shift);
    if (modifiers & 8u) return false;
    if (t & 0x2000u) {
      // Only vs_3_0 addresses an output relatively.
      uint32_t relative = 0;
      // The address token is taken so that the length still adds up, but its contents are not kept
      // in the record.
      if (major < 3 || !take(relative, true)) return false;
    }
    in.hasDestination = true;
  }
  const int literals = in.opcode == D3DSIO_DEF || in.opcode == D3DSIO_DEFI ? 4
                       : in.opcode == D3DSIO_DEFB                          ? 1
                                                                           : 0;
  for (int n = 0; n < literals; ++n) {
    // Literals are raw values, so bit 31 is not required: the float 1.0 is 0x3F800000, with that
    // bit clear.
    if (!take(in.literal[n], false)) return false;
  }
  const int sources = shaderSourceCount(info, major);
  for (int n = 0; n < sources; ++n) {
    if (!take(t, true)) return false;
    ShaderSource& s = in.sources[n];
    reserved(t, 0xC000u, "the source token");
    s.type = shaderRegisterType(t);
    s.index = uint16_t(t & 0x7FFu);
    // Two bits per component, x lowest. A swizzle byte of 0xE4 gives 0, 1, 2, 3, the identity.
    for (int c = 0; c < 4; ++c) s.swizzle[c] = uint8_t((t >> (16 + 2 * c)) & 3u);
    s.modifier = ShaderSourceModifier((t >> 24) & 0xFu);
    // Bit 13 announces an address token, so such a source takes two tokens of the length.
    if (t & 0x2000u) {
      uint32_t r = 0;
      if (!take(r, true)) return false;
      s.relative.present = true;
      s.relative.type = shaderRegisterType(r);
      s.relative.index = uint16_t(r & 0x7FFu);
      s.relative.swizzle = uint8_t(r >> 16);
      s.relative.component = uint8_t((r >> 16) & 3u);
      // Only the type, the number and the swizzle of an address token are
      // used.
      reserved(r, 0x0F00E000u, "the relative address token");
    }
  }
  in.sourceCount = uint8_t(sources);
  // Leftover tokens fail as well as missing ones. One destination and one plain source use two
  // tokens, so a length of 3 ends with k at 2 and returns false.
  return k == length;
}

bool ShaderTokenReader::checkRegister(size_t at, ShaderRegister type, uint32_t index) {
  const uint32_t count = shaderRegisterCount(m_program.version.pixel, type);
  // Handled first so that count - 1 in the range message below cannot wrap.
  if (count == 0) {
    return fail(at,
                "register type " + std::to_string(unsigned(type)) + " is not part of " + model());
  }
  if (index >= count) {
    return fail(at, "register " + reg(type, index) + " is past " + model() + "'s " + reg(type, 0) +
                        ".." + reg(type, count - 1));
  }
  return true;
}

bool ShaderTokenReader::checkInstruction(const ShaderOpcodeInfo& info,
                                         const ShaderInstruction& in) {
  if (in.hasDestination && !checkDestination(in)) return false;
  for (int n = 0; n < in.sourceCount; ++n) {
    if (!checkSource(in, n)) return false;
  }
  // 0, 1 and 2 pass (plain, project, bias). 3, which would be both at once, is refused.
  if (in.opcode == D3DSIO_TEX && in.control > kShaderTexldBias) {
    return fail(in.offset, "unknown texld control " + std::to_string(in.control));
  }
  if (in.opcode != D3DSIO_TEX && in.opcode != D3DSIO_IFC && in.opcode != D3DSIO_BREAKC &&
      in.control != 0) {
    return fail(in.offset, std::string(info.name) + " takes no control bits");
  }
  return true;
}

// The register is range-checked first, then the switch decides which files this opcode may write,
// and the rules after it apply to all opcodes. The cases set `allowed` instead of failing, so one
// message covers a wrong register file.
bool ShaderTokenReader::checkDestination(const ShaderInstruction& in) {
  const ShaderDestination& d = in.destination;
  const bool pixel = m_program.version.pixel;
  const size_t at = in.offset;
  if (!checkRegister(at, d.type, d.index)) return false;
  const std::string name = reg(d.type, d.index);
  if (d.shift != 0) return fail(at, "a result shift belongs to shader model 1");
  if (!pixel && (d.saturate || d.partialPrecision || d.centroid)) {
    return fail(at, "result modifiers are not part of vs_2_0");
  }
  using R = ShaderRegister;
  bool allowed;
  switch (in.opcode) {
    case D3DSIO_DCL:
      // A declaration may say partial precision or centroid, never _sat.
      if (d.saturate) return fail(at, "dcl takes no _sat");
      // Address is t# in a pixel shader and a0 in a vertex shader, which is why a dcl of it needs
      // `pixel`.
      allowed = d.type == R::Input || (pixel && (d.type == R::Address || d.type == R::Sampler));
      if (allowed && d.type == R::Sampler) {
        if (d.partialPrecision || d.centroid) return fail(at, "a sampler's dcl takes no modifiers");
        const ShaderSamplerType s = in.declaration.samplerType;
        if (s != ShaderSamplerType::Texture2D && s != ShaderSamplerType::Cube &&
            s != ShaderSamplerType::Volume) {
          return fail(
              at, "dcl of " + name + " with unknown sampler type " + std::to_string(unsigned(s)));
        }
      } else if (allowed && !shaderUsageName(in.declaration.usage)) {
        return fail(
            at, "dcl of " + name + " with unknown usage " + std::to_string(in.declaration.usage));
      }
      if (allowed) {
        // What the declaration token holds for each kind of register: a
        // vertex input's usage and index, a sampler's texture type, and
        // nothing for ps_2_0's t# and v#.
        const uint32_t used = !pixel ? 0x800F001Fu : d.type == R::Sampler ? 0xF8000000u : 0x80000000u;
        // Any bit outside the ones used for this kind of register is refused. For a vertex input
        // the mask leaves bit 31, the usage index in bits 16..19 and the usage in bits 0..4.
        if (in.declaration.token & ~used) {
          return fail(at, "reserved bits set in the dcl token " + hexToken(in.declaration.token) +
                              " of " + name);
        }
        const DeclaredFile file = d.type == R::Sampler ? Samplers : d.type == R::Input ? Inputs : Textures;
        // Declaring the same register again just sets the same bit. The mask with 15 keeps the
        // shift within the word.
        m_declared[file] |= 1u << (d.index & 15u);
      }
      break;
    case D3DSIO_DEF:
    case D3DSIO_DEFI:
    case D3DSIO_DEFB:
      allowed = d.type == (in.opcode == D3DSIO_DEF    ? R::Const
                           : in.opcode == D3DSIO_DEFI ? R::ConstInt
                                                      : R::ConstBool);
      // A constant is defined whole: all four mask bits and no modifiers.
      if (allowed && (d.writeMask != 0xF || d.saturate || d.partialPrecision || d.centroid)) {
        return fail(at, std::string(shaderOpcodeName(in.opcode)) + " of " + name +
                            " with a write mask or a modifier");
      }
      if (allowed && in.opcode == D3DSIO_DEFB && in.literal[0] > 1) {
        return fail(at, "defb of " + name + " with " + std::to_string(in.literal[0]) +
                            ", neither true (1) nor false (0)");
      }
      break;
    case D3DSIO_MOVA:
      allowed = d.type == R::Address;
      break;
    case D3DSIO_TEXKILL:
      allowed = d.type == R::Temp || d.type == R::Address;
      // texkill's operand sits in the destination slot but is read, so a t# used here needs a dcl
      // like any source.
      if (d.type == R::Address) noteRead(d.type, d.index, at);
      break;
    default:
      allowed = pixel ? d.type == R::Temp || d.type == R::ColorOut || d.type == R::DepthOut
                      : d.type == R::Temp || d.type == R::RastOut || d.type == R::AttrOut ||
                            d.type == R::TexCrdOut;
      break;
  }
  if (!allowed) {
    return fail(at, std::string(shaderOpcodeName(in.opcode)) + " cannot write " + name);
  }
  // A sampler's dcl writes no components, so it is the one case that may have an empty mask.
  if (d.writeMask == 0 && !(in.opcode == D3DSIO_DCL && d.type == R::Sampler)) {
    return fail(at, "empty write mask on " + name);
  }
  // The limit comes from the rules, not the model: with renderTargets at 1, oC0 passes and oC1 is
  // refused although ps_2_0 has it.
  if (d.type == R::ColorOut && d.index >= m_rules.renderTargets) {
    return fail(at, "the body writes " + name + ", and the device draws into " +
                        (m_rules.renderTargets == 1 ? std::string("one render target")
                                                    : std::to_string(m_rules.renderTargets) +
                                                          " render targets"));
  }
  if (pixel && d.saturate && (d.type == R::ColorOut || d.type == R::DepthOut)) {
    return fail(at, "_sat on output register " + name);
  }
  if (d.saturate && (in.opcode == D3DSIO_FRC || in.opcode == D3DSIO_SINCOS ||
                     in.opcode == D3DSIO_TEX || in.opcode == D3DSIO_TEXKILL)) {
    return fail(at, "_sat is not taken by " + std::string(shaderOpcodeName(in.opcode)));
  }
  // The mask has x in bit 0 and y in bit 1, so 1, 2 and 3 are .x, .y and .xy.
  if (in.opcode == D3DSIO_SINCOS && d.writeMask != 1 && d.writeMask != 2 && d.writeMask != 3) {
    return fail(at, "sincos writes .x, .y or .xy");
  }
  return true;
}

// Works out the register file this operand position calls for, then holds the modifier, swizzle
// and relative address to it. `which` matters where the operands of one opcode differ, as in
// callnz, loop, texld and the matrix products.
bool ShaderTokenReader::checkSource(const ShaderInstruction& in, int which) {
  const ShaderSource& s = in.sources[which];
  const bool pixel = m_program.version.pixel;
  const size_t at = in.offset;
  if (!checkRegister(at, s.type, s.index)) return false;
  const std::string name = reg(s.type, s.index);
  using R = ShaderRegister;
  // The conditions of if and callnz may read a boolean negated (!b0).
  const bool condition = s.type == R::ConstBool && !pixel &&
                         (in.opcode == D3DSIO_IF || (in.opcode == D3DSIO_CALLNZ && which == 1));
  // None and negate pass here for every file; the test after noteRead then narrows negate to
  // arithmetic operands. The logical not is let through just for a boolean used as a condition.
  if (s.modifier != ShaderSourceModifier::None && s.modifier != ShaderSourceModifier::Negate &&
      !(s.modifier == ShaderSourceModifier::Not && condition)) {
    return fail(at, "source modifier " + std::to_string(unsigned(s.modifier)) + " on " + name +
                        " is not part of " + model());
  }
  R wanted = R::Temp;  // Temp: any readable register of arithmetic
  switch (in.opcode) {
    case D3DSIO_CALL:
    case D3DSIO_LABEL:
      wanted = R::Label;
      break;
    case D3DSIO_CALLNZ:
      wanted = which == 0 ? R::Label : R::ConstBool;
      break;
    case D3DSIO_LOOP:
      wanted = which == 0 ? R::Loop : R::ConstInt;
      break;
    case D3DSIO_REP:
      wanted = R::ConstInt;
      break;
    case D3DSIO_IF:
      wanted = R::ConstBool;
      break;
    case D3DSIO_TEX:
      wanted = which == 1 ? R::Sampler : R::Temp;
      break;
    default:
      break;
  }
  const bool readable = s.type == R::Temp || s.type == R::Input || s.type == R::Const ||
                        (pixel && s.type == R::Address);
  if (wanted == R::Temp ? !readable : s.type != wanted) {
    return fail(at, std::string(shaderOpcodeName(in.opcode)) + " cannot read " + name);
  }
  // Noted after the file test, so a register of the wrong kind is reported as such and not as
  // undeclared.
  noteRead(s.type, s.index, at);
  if (s.modifier == ShaderSourceModifier::Negate && wanted != R::Temp) {
    return fail(at, "negated " + name);
  }
  const bool identity =
      s.swizzle[0] == 0 && s.swizzle[1] == 1 && s.swizzle[2] == 2 && s.swizzle[3] == 3;
  // Relies on the opcodes of m4x4 to m3x2 being consecutive (20 to 24). Source 1 is the matrix;
  // the vector in source 0 may still be negated or swizzled.
  if (which == 1 && in.opcode >= D3DSIO_M4x4 && in.opcode <= D3DSIO_M3x2) {
    if (s.modifier == ShaderSourceModifier::Negate || !identity) {
      return fail(at, "the matrix of " + std::string(shaderOpcodeName(in.opcode)) +
                          " cannot be negated or swizzled");
    }
  }
  // ps_2_0 reads the identity, one component replicated or one of three
  // rotations; any other order is a 2_x feature.
  const uint32_t order = uint32_t(s.swizzle[0]) | uint32_t(s.swizzle[1]) << 2 |
                         uint32_t(s.swizzle[2]) << 4 | uint32_t(s.swizzle[3]) << 6;
  // `order` packs the swizzle back into its byte. Multiplying one component by 0x55 repeats it
  // four times, so .yyyy is 1 * 0x55 = 0x55. The other accepted values are .xyzw (0xE4), .yzxw
  // (0xC9), .zxyw (0xD2) and .wzyx (0x1B).
  if (pixel && order != 0xE4u && order != (order & 3u) * 0x55u &&
      order != 0xC9u && order != 0xD2u && order != 0x1Bu) {
    return fail(at, "the swizzle of " + name + " is not part of ps_2_0");
  }
  if (s.relative.present) {
    if (pixel || s.type != R::Const) return fail(at, "relative addressing of " + name);
    const bool a0 = s.relative.type == R::Address && s.relative.index == 0;
    const bool aL = s.relative.type == R::Loop && s.relative.index == 0;
    if (!a0 && !aL) {
      return fail(at, "relative address through " + reg(s.relative.type, s.relative.index));
    }
  }
  return true;
}

// Adds the instruction to the running totals first and tests after, so exactly 64 arithmetic slots
// pass in a pixel shader and the 65th fails at the instruction that brought it. A vertex shader
// puts everything in arithmeticSlots.
bool ShaderTokenReader::countSlots(const ShaderOpcodeInfo& info, const ShaderInstruction& in) {
  const bool pixel = m_program.version.pixel;
  const int slots = pixel ? info.pixelSlots : info.vertexSlots;
  if (pixel && info.texture) {
    m_program.textureSlots += uint32_t(slots);
  } else {
    m_program.arithmeticSlots += uint32_t(slots);
  }
  if (!pixel && m_program.arithmeticSlots > 256) {
    return fail(in.offset, "more than vs_2_0's 256 instruction slots");
  }
  if (pixel && m_program.arithmeticSlots > 64) {
    return fail(in.offset, "more than ps_2_0's 64 arithmetic instruction slots");
  }
  if (pixel && m_program.textureSlots > 32) {
    return fail(in.offset, "more than ps_2_0's 32 texture instruction slots");
  }
  return true;
}

// Keeps a stack of open blocks, each entry being the opcode that must be closed next, and gathers
// labels and calls for the end of the body. It must see every instruction in order, since a label
// is judged by the one just before it.
bool ShaderTokenReader::checkFlow(const ShaderInstruction& in) {
  const uint16_t op = in.opcode;
  const size_t at = in.offset;
  const uint16_t previous = m_previous;
  m_previous = op;
  const bool counted = op == D3DSIO_IF || op == D3DSIO_ELSE || op == D3DSIO_REP ||
                       op == D3DSIO_LOOP || op == D3DSIO_CALL || op == D3DSIO_CALLNZ;
  if (counted && ++m_flowCount > 16) {
    return fail(at, "more than vs_2_0's 16 static flow control instructions");
  }
  // Fails unless the innermost open block is `opener`, which also catches blocks that overlap. It
  // does not pop: else replaces the entry, and the end instructions pop it themselves.
  auto close = [&](uint16_t opener) {
    if (m_blocks.empty() || m_blocks.back() != opener) {
      return fail(at,
                  std::string(shaderOpcodeName(op)) + " without its " + shaderOpcodeName(opener));
    }
    return true;
  };
  switch (op) {
    case D3DSIO_IF:
      m_blocks.push_back(op);
      return true;
    case D3DSIO_LOOP:
    case D3DSIO_REP:
      // vs_2_0 documents one level; the reader takes the four a vs_2_x
      // device may report, which keeps a translated body's loops bounded,
      // and the assembler holds its own output to one.
      if (++m_loops > 4) return fail(at, "loop and rep nest more than four deep");
      m_blocks.push_back(op);
      return true;
    case D3DSIO_ELSE:
      // An if has one else: the block is the else's from here to endif.
      if (!m_blocks.empty() && m_blocks.back() == D3DSIO_ELSE) {
        return fail(at, "a second else in one if");
      }
      if (!close(D3DSIO_IF)) return false;
      m_blocks.back() = D3DSIO_ELSE;
      return true;
    case D3DSIO_ENDIF:
      // Turning an open else back into if lets one close() serve both forms: if pushes IF, else
      // makes it ELSE, and endif makes it IF again and pops it.
      if (!m_blocks.empty() && m_blocks.back() == D3DSIO_ELSE) m_blocks.back() = D3DSIO_IF;
      if (!close(D3DSIO_IF)) return false;
      m_blocks.pop_back();
      return true;
    case D3DSIO_ENDLOOP:
    case D3DSIO_ENDREP:
      if (!close(op == D3DSIO_ENDLOOP ? D3DSIO_LOOP : D3DSIO_REP)) return false;
      m_blocks.pop_back();
      --m_loops;
      return true;
    case D3DSIO_LABEL: {
      const uint32_t bit = 1u << (in.sources[0].index & 15u);
      // The block test keeps a subroutine from starting inside an open if or loop, which would
      // leave the stack shared between two functions.
      if (previous != D3DSIO_RET || !m_blocks.empty()) {
        return fail(at, "a label must follow the ret that ends the code before it");
      }
      if (m_labels & bit)
        return fail(at, "label l" + std::to_string(in.sources[0].index) + " given twice");
      m_labels |= bit;
      // Calls from here to the next label are charged to this subroutine.
      m_function = in.sources[0].index & 15;
      return true;
    }
    case D3DSIO_CALL:
    case D3DSIO_CALLNZ:
      // m_called answers whether a label is missing, and m_calls who calls whom, which the
      // recursion check needs.
      m_called |= 1u << (in.sources[0].index & 15u);
      m_calls[m_function] |= 1u << (in.sources[0].index & 15u);
      return true;
    default:
      return true;
  }
}

// The order of the checks sets which fault is reported when there are several: open blocks,
// missing labels, recursion, then undeclared reads. A label that is not called is accepted.
bool ShaderTokenReader::checkFlowAtEnd(size_t at) {
  if (!m_blocks.empty()) {
    return fail(at, std::string(shaderOpcodeName(m_blocks.back())) + " without its end");
  }
  const uint32_t missing = m_called & ~m_labels;
  for (uint32_t n = 0; n < 16; ++n) {
    if (missing & (1u << n)) return fail(at, "call of l" + std::to_string(n) + " with no label");
  }
  return checkCallsAtEnd(at) && checkDeclaredAtEnd();
}

// The main code is left out because no call can target it. With l0 calling l1 and l1 calling l0,
// reach[0] starts as {l1}, gains l0 from reach[1], and then holds its own bit, so l0 is reported.
// A direct self-call is there from the start.
bool ShaderTokenReader::checkCallsAtEnd(size_t at) {
  // A subroutine reached again from itself: the labels each one reaches,
  // grown until nothing changes (sixteen labels, so at most sixteen rounds).
  uint32_t reach[kMainCode];
  for (int n = 0; n < kMainCode; ++n) reach[n] = m_calls[n];
  for (bool grew = true; grew;) {
    grew = false;
    for (int n = 0; n < kMainCode; ++n) {
      uint32_t more = reach[n];
      for (int k = 0; k < kMainCode; ++k) {
        if (reach[n] & (1u << k)) more |= reach[k];
      }
      grew = grew || more != reach[n];
      reach[n] = more;
    }
  }
  for (int n = 0; n < kMainCode; ++n) {
    if (reach[n] & (1u << n)) return fail(at, "recursive call of l" + std::to_string(n));
  }
  return true;
}

// Files that need no dcl fall through to DeclaredFiles and are ignored; in a vertex shader that
// leaves v#. `at` is the offset of the instruction token, so errors point at the instruction and
// not the operand.
void ShaderTokenReader::noteRead(ShaderRegister type, uint16_t index, size_t at) {
  const bool pixel = m_program.version.pixel;
  const DeclaredFile file = type == ShaderRegister::Input                ? Inputs
                            : pixel && type == ShaderRegister::Address   ? Textures
                            : pixel && type == ShaderRegister::Sampler   ? Samplers
                                                                         : DeclaredFiles;
  if (file == DeclaredFiles || index >= 16) return;
  size_t& first = m_firstRead[file][index];
  if (at < first) first = at;
}

// Finds the smallest first-read offset among undeclared registers. If v0 is first read at token 9
// and t1 at token 5, neither declared, t1 is named. Unread registers hold SIZE_MAX and can never
// be below `first`.
bool ShaderTokenReader::checkDeclaredAtEnd() {
  // Declarations may stand anywhere in the body; the first read of a
  // register no dcl names is the one reported.
  size_t first = SIZE_MAX;
  std::string name;
  const ShaderRegister types[DeclaredFiles] = {ShaderRegister::Input, ShaderRegister::Address,
                                               ShaderRegister::Sampler};
  for (int file = 0; file < DeclaredFiles; ++file) {
    for (uint16_t n = 0; n < 16; ++n) {
      const size_t at = m_firstRead[file][n];
      // The strict comparison means that two undeclared registers read by one instruction give the
      // earlier in file order, then the lower number.
      if (at < first && !(m_declared[file] & (1u << n))) {
        first = at;
        name = reg(types[file], n);
      }
    }
  }
  if (first == SIZE_MAX) return true;
  return fail(first, name + " read without a dcl");
}

}  // namespace

bool readShader(const uint32_t* tokens, size_t available, const ShaderReadRules& rules,
                DecodedShader& program, std::string& error, size_t& errorToken) {
  ShaderTokenReader reader(tokens, available, rules, program, error);
  errorToken = 0;
  if (reader.run()) return true;
  errorToken = reader.errorToken();
  // A failed read leaves no partial body behind. The version and the slot counts stay as far as
  // the walk had got, so the return value must be tested before they are used.
  program.instructions.clear();
  program.comments.clear();
  program.tokenCount = 0;
  return false;
}

bool readShader(const uint32_t* tokens, size_t available, const ShaderReadRules& rules,
                DecodedShader& program, std::string& error) {
  size_t errorToken = 0;
  return readShader(tokens, available, rules, program, error, errorToken);
}

}  // namespace platform

// Translation of decoded vs_2_0 / ps_2_0 bodies into the GLSL part the
// device wraps: the walk over the instructions, static flow control as
// GLSL blocks with bounded loops, and subroutines as GLSL functions.
#include "platform/shaders/gl_shader_translator.h"

#include <algorithm>
#include <string>

#include "platform/shaders/gl_shader_emitter.h"

namespace platform {
namespace gl {

namespace {

// Turns a decoded shader into GLSL text in one forward pass over its instructions. run() drives
// it: it scans the declarations, emits one instruction after another until the first failure,
// checks the finished call graph and only then joins the pieces into a source string. flow()
// writes the opcodes numbered here as braces, for loops and function calls. Two stacks carry the
// state between instructions: m_blocks holds the blocks still open, and m_functions holds the main
// body followed by one entry per label, the last of which receives the text.
enum : uint16_t {
  D3DSIO_CALL = 25,
  D3DSIO_CALLNZ,
  D3DSIO_LOOP,
  D3DSIO_RET,
  D3DSIO_ENDLOOP,
  D3DSIO_LABEL,
  // The count restarts at 38, and the names after it continue from there up to breakc at 45, so
  // inserting or reordering a name would shift the opcodes that follow.
  D3DSIO_REP = 38,
  D3DSIO_ENDREP,
  D3DSIO_IF,
  D3DSIO_IFC,
  D3DSIO_ELSE,
  D3DSIO_ENDIF,
  D3DSIO_BREAK,
  D3DSIO_BREAKC,
};

// Nesting deeper than any 2.0 model allows is refused rather than written.
constexpr size_t kMostBlocks = 24;
// A loop or rep runs at most this many times, as the models define.
constexpr int kMostIterations = 255;
// Loop iterations of one run, all loops together: a 2.0 device executes at
// most 65,535 instructions of a shader, so no valid body reaches this; it
// bounds the work of one that nests loops through calls past the models.
constexpr int kIterationBudget = 65536;

// The operators carry their own spaces so that callers can join them straight between two
// operands. Control 0 and values above 6 give nullptr, which callers must test before building a
// string from it.
const char* comparison(uint8_t control) {
  switch (control) {
    case 1:
      return " > ";
    case 2:
      return " == ";
    case 3:
      return " >= ";
    case 4:
      return " < ";
    case 5:
      return " != ";
    case 6:
      return " <= ";
    default:
      return nullptr;
  }
}

}  // namespace

ShaderEmitter::ShaderEmitter(const DecodedShader& program, TranslatedShader& out)
    : m_program(program), m_out(out) {}

// Only the first reason is kept, so a general message from an outer caller doesn't replace a more
// exact one recorded deeper down. The result is always false, which lets callers write `return
// fail(...)`.
bool ShaderEmitter::fail(const std::string& why) {
  if (m_error.empty()) {
    m_error = why;
    if (m_current) m_error += " at token " + std::to_string(m_current->offset);
  }
  return false;
}

// The text goes to the function opened last, so run() must have pushed the main body before the
// first call. Depth is one level plus the indent of each open block: an if inside a loop gives 1 +
// 2 + 1 = 4 levels, or 8 spaces.
void ShaderEmitter::line(const std::string& text) {
  std::string& body = m_functions.back().body;
  size_t indent = 1;
  for (const Block& b : m_blocks) indent += b.indent;
  body.append(2 * indent, ' ');
  body += text;
  body += '\n';
}

// Openers write their header before pushing a block and closers pop before writing the brace, so
// that both sit at the same depth. Each closer also checks the innermost block's opcode, which
// refuses crossed or unmatched pairs.
bool ShaderEmitter::flow(const ShaderInstruction& in) {
  const auto open = [&](uint16_t opcode) {
    if (m_blocks.size() >= kMostBlocks) return fail("flow control nested too deep");
    // A loop's body sits two levels in: its block and its for.
    const bool loop = opcode == D3DSIO_LOOP || opcode == D3DSIO_REP;
    // The serial is taken here, after the loop's header has used the same number from m_loopSerial
    // in its variable names. It is never handed out twice, so nested loops can't clash.
    m_blocks.push_back(Block{opcode, loop ? m_loopSerial++ : -1, loop ? 2 : 1});
    return true;
  };
  const auto inLoop = [&]() {
    for (const Block& b : m_blocks) {
      if (b.opcode == D3DSIO_LOOP || b.opcode == D3DSIO_REP) return true;
    }
    return false;
  };
  std::string a, b;
  switch (in.opcode) {
    case D3DSIO_IF:
      if (in.sourceCount < 1 || !boolean(in.sources[0], a))
        return fail("if without a b# condition");
      line("if (" + a + ") {");
      return open(D3DSIO_IF);
    case D3DSIO_IFC: {
      const char* op = comparison(in.control);
      if (!op || in.sourceCount < 2) return fail("ifc without a comparison");
      if (!scalar(in.sources[0], a) || !scalar(in.sources[1], b)) return false;
      line("if (" + a + op + b + ") {");
      // An ifc is stored as a plain if, so else and endif need only one case for both.
      return open(D3DSIO_IF);
    }
    case D3DSIO_ELSE:
      if (m_blocks.empty() || m_blocks.back().opcode != D3DSIO_IF) return fail("else without if");
      // The if block is exchanged for an else block of the same depth. A second else then fails
      // the test above, while endif accepts either kind.
      m_blocks.pop_back();
      line("} else {");
      return open(D3DSIO_ELSE);
    case D3DSIO_ENDIF:
      if (m_blocks.empty() ||
          (m_blocks.back().opcode != D3DSIO_IF && m_blocks.back().opcode != D3DSIO_ELSE)) {
        return fail("endif without if");
      }
      m_blocks.pop_back();
      line("}");
      return true;
    case D3DSIO_LOOP: {
      if (in.sourceCount < 2 || !integer(in.sources[1], a)) return fail("loop without an i# count");
      // Makes run() set aL to zero at the start of the main function, so the outermost loop saves
      // a defined value.
      m_usesLoop = true;
      // aL belongs to the innermost loop; the enclosing loop's comes back
      // when this one ends.
      const std::string n = std::to_string(m_loopSerial);
      line("{");
      // The i# register holds count, start and step in x, y and z. With (3, 10, 2, 0) the body
      // runs three times with aL at 10, 12 and 14.
      line("  ivec4 d3d_loop" + n + " = " + a + ";");
      line("  int d3d_outer" + n + " = aL;");
      line("  aL = d3d_loop" + n + ".y;");
      m_usesBudget = true;
      // The clamp turns a negative count into no iterations and 300 into 255. d3d_steps is shared
      // by all loops of a run: two nested full loops use 255 * 255 + 255 = 65,280 steps and still
      // fit the budget, while a third full level would be cut short.
      line("  for (int d3d_i" + n + " = 0; d3d_i" + n + " < clamp(d3d_loop" + n + ".x, 0, " +
           std::to_string(kMostIterations) + ") && d3d_steps < " +
           std::to_string(kIterationBudget) + "; ++d3d_i" + n + ", ++d3d_steps) {");
      return open(D3DSIO_LOOP);
    }
    case D3DSIO_ENDLOOP: {
      if (m_blocks.empty() || m_blocks.back().opcode != D3DSIO_LOOP)
        return fail("endloop without loop");
      // The serial must be read before the pop, since it lives in the block being removed.
      const std::string n = std::to_string(m_blocks.back().serial);
      m_blocks.pop_back();
      // The step is added as the last statement of the body. A break jumps over it, which does no
      // harm because aL is restored right after the loop.
      line("    aL += d3d_loop" + n + ".z;");
      line("  }");
      line("  aL = d3d_outer" + n + ";");
      line("}");
      return true;
    }
    case D3DSIO_REP: {
      if (in.sourceCount < 1 || !integer(in.sources[0], a)) return fail("rep without an i# count");
      const std::string n = std::to_string(m_loopSerial);
      line("{");
      // A rep uses only x of its register and leaves aL alone, so an enclosing loop's index stays
      // readable inside it.
      line("  int d3d_rep" + n + " = clamp((" + a + ").x, 0, " + std::to_string(kMostIterations) +
           ");");
      m_usesBudget = true;
      line("  for (int d3d_i" + n + " = 0; d3d_i" + n + " < d3d_rep" + n + " && d3d_steps < " +
           std::to_string(kIterationBudget) + "; ++d3d_i" + n + ", ++d3d_steps) {");
      return open(D3DSIO_REP);
    }
    case D3DSIO_ENDREP:
      if (m_blocks.empty() || m_blocks.back().opcode != D3DSIO_REP)
        return fail("endrep without rep");
      m_blocks.pop_back();
      line("  }");
      line("}");
      return true;
    case D3DSIO_BREAK:
      // The search covers all open blocks, not just the innermost, because a break usually stands
      // inside an if within the loop. In GLSL it then leaves the nearest for.
      if (!inLoop()) return fail("break outside a loop");
      line("break;");
      return true;
    case D3DSIO_BREAKC: {
      const char* op = comparison(in.control);
      if (!op || in.sourceCount < 2 || !inLoop())
        return fail("breakc outside a loop or without a comparison");
      if (!scalar(in.sources[0], a) || !scalar(in.sources[1], b)) return false;
      line("if (" + a + op + b + ") break;");
      return true;
    }
    case D3DSIO_CALL:
    case D3DSIO_CALLNZ: {
      // The label is always the first source; callnz has its condition as the second. The index is
      // checked here because the label number becomes part of a function name.
      if (in.sourceCount < (in.opcode == D3DSIO_CALL ? 1 : 2) ||
          in.sources[0].type != ShaderRegister::Label || in.sources[0].index >= kShaderLabels) {
        return fail("call without a label");
      }
      const uint16_t label = in.sources[0].index;
      // The label may be defined further down, so the call is only noted here and resolved by
      // checkCalls() once the whole body is read.
      m_functions.back().calls.push_back(label);
      const std::string call = "d3d_l" + std::to_string(label) + "();";
      if (in.opcode == D3DSIO_CALL) {
        line(call);
      } else {
        if (!boolean(in.sources[1], a)) return false;
        line("if (" + a + ") " + call);
      }
      return true;
    }
    case D3DSIO_RET:
      line("return;");
      return true;
    case D3DSIO_LABEL: {
      if (in.sourceCount < 1 || in.sources[0].type != ShaderRegister::Label ||
          in.sources[0].index >= kShaderLabels) {
        return fail("label without a label register");
      }
      // m_blocks is shared by all functions, so a block left open here would have its closing
      // brace written into the next function.
      if (!m_blocks.empty()) return fail("label inside a block");
      const int label = in.sources[0].index;
      for (const Function& f : m_functions) {
        if (f.label == label) return fail("label l" + std::to_string(label) + " defined twice");
      }
      // From here on line() writes into this new function; the one before it is complete. The main
      // body has label -1, which no label register can match.
      m_functions.push_back(Function{label, {}, {}});
      return true;
    }
    default:
      return fail("flow instruction");
  }
}

bool ShaderEmitter::checkCalls() {
  // Every call names a label of the body, and no subroutine reaches itself
  // (GLSL has no recursion; a depth-first walk with colours finds cycles).
  const size_t n = m_functions.size();
  std::vector<std::vector<size_t>> edges(n);
  for (size_t i = 0; i < n; ++i) {
    for (uint16_t label : m_functions[i].calls) {
      size_t target = n;
      // Edges hold positions in m_functions rather than label numbers, since labels may come in
      // any order and with gaps.
      for (size_t j = 0; j < n; ++j) {
        if (m_functions[j].label == label) target = j;
      }
      if (target == n) return fail("call of the undefined label l" + std::to_string(label));
      edges[i].push_back(target);
    }
  }
  // Colour 0 is unvisited, 1 is on the current path and 2 is finished. If l1 calls l2 and l2 calls
  // l1, the walk meets l1 again at colour 1 and fails; a subroutine with two callers is met at
  // colour 2 and passes.
  std::vector<uint8_t> colour(n, 0);
  std::vector<std::pair<size_t, size_t>> stack;
  // Starting from every function also finds cycles among subroutines that main never reaches.
  for (size_t start = 0; start < n; ++start) {
    if (colour[start]) continue;
    stack.push_back({start, 0});
    colour[start] = 1;
    while (!stack.empty()) {
      // These are references into the stack, so `next++` advances the stored position. The push
      // below may move the storage, so neither may be used after it.
      auto& [node, next] = stack.back();
      if (next == edges[node].size()) {
        colour[node] = 2;
        stack.pop_back();
        continue;
      }
      const size_t to = edges[node][next++];
      if (colour[to] == 1)
        return fail("recursive call of l" + std::to_string(m_functions[to].label));
      if (colour[to] == 0) {
        colour[to] = 1;
        stack.push_back({to, 0});
      }
    }
  }
  return true;
}

bool ShaderEmitter::run(std::string& error) {
  const ShaderTokenVersion& v = m_program.version;
  m_pixel = v.pixel;
  m_out = TranslatedShader();
  m_out.pixel = m_pixel;
  if (v.major != 2) {
    error = std::string("only vs_2_0 and ps_2_0 bodies are translated, not ") +
            (m_pixel ? "ps_" : "vs_") + std::to_string(v.major) + "_" + std::to_string(v.minor);
    return false;
  }
  m_floatLimit = m_pixel ? kPixelFloatConstants : kVertexFloatConstants;
  bool ok = scanDeclarations();
  // The main body has to be entry 0: instructions before the first label land in it, and the
  // assembly below treats entries from 1 on as subroutines.
  m_functions.push_back(Function{-1, {}, {}});
  for (size_t i = 0; ok && i < m_program.instructions.size(); ++i) {
    const ShaderInstruction& in = m_program.instructions[i];
    m_current = &in;
    if (in.predicated) {
      ok = fail("predicated instruction");
    } else {
      ok = instruction(in);
    }
  }
  // The checks that follow concern the whole body, so their messages should not name the last
  // instruction's token.
  m_current = nullptr;
  if (ok && !m_blocks.empty()) ok = fail("flow control left open at the end");
  if (ok) ok = checkCalls();
  if (!ok) {
    error = m_error;
    // A failed translation leaves no half-filled result; even the pixel flag returns to its
    // default.
    m_out = TranslatedShader();
    return false;
  }
  std::sort(m_out.inputs.begin(), m_out.inputs.end(),
            [](const TranslatedInput& a, const TranslatedInput& b) { return a.reg < b.reg; });
  // One mask serves both stages: its bits are oC# in a pixel shader and oD# in a vertex shader,
  // hence the different fields.
  if (m_pixel) {
    m_out.colorOutputs = m_colorWrites;
  } else {
    m_out.colorVaryings = m_colorWrites;
    m_out.texCoordOutputs = m_texCoordWrites;
  }

  std::string s = std::string("// ") + (m_pixel ? "ps_2_0" : "vs_2_0") + " part\n";
  s += declarations();
  s += helpers();
  // Prototypes come first because main and the subroutines may call functions whose bodies are
  // written later.
  for (size_t i = 1; i < m_functions.size(); ++i) {
    s += "void d3d_l" + std::to_string(m_functions[i].label) + "();\n";
  }
  s += "void d3dShaderMain() {\n";
  // Temporaries start at zero so that every run computes the same.
  for (unsigned i = 0; i < kShaderTemps; ++i) {
    if (m_temps.test(i)) s += "  r" + std::to_string(i) + " = vec4(0.0);\n";
  }
  if (m_usesAddress) s += "  a0 = ivec4(0);\n";
  if (m_usesLoop) s += "  aL = 0;\n";
  // Resetting the counter here, and not in the subroutines, gives each run a full budget that its
  // calls share.
  if (m_usesBudget) s += "  d3d_steps = 0;\n";
  // Outputs the body writes start at zero; the others are left to the device.
  if (m_pixel) {
    for (int i = 0; i < 4; ++i) {
      if (m_colorWrites & (1u << i)) s += "  d3d_oC[" + std::to_string(i) + "] = vec4(0.0);\n";
    }
  } else {
    if (m_colorWrites & 1) s += "  vDiffuse = vec4(0.0);\n";
    if (m_colorWrites & 2) s += "  vSpecular = vec4(0.0);\n";
    for (int i = 0; i < 8; ++i) {
      if (m_texCoordWrites & (1u << i)) s += "  vTex[" + std::to_string(i) + "] = vec4(0.0);\n";
    }
  }
  s += m_functions[0].body;
  s += "}\n";
  for (size_t i = 1; i < m_functions.size(); ++i) {
    s += "void d3d_l" + std::to_string(m_functions[i].label) + "() {\n" + m_functions[i].body +
         "}\n";
  }
  m_out.source = std::move(s);
  return true;
}

// An emitter gathers functions, masks and flags as it goes and run() does not clear them, so each
// shader gets a new one.
bool translateShader(const DecodedShader& program, TranslatedShader& out, std::string& error) {
  ShaderEmitter emitter(program, out);
  return emitter.run(error);
}

}  // namespace gl
}  // namespace platform

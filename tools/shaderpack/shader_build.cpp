/*
 * Builds a shader program body from an assembly source file whose "constant" lines declare the
 * registers the engine fills. The text is preprocessed, the declarations are taken out, and the
 * remaining statements are assembled. The resulting tokens are decoded again so that each constant
 * register the code reads can be matched with a declaration; only then are the constants and
 * instructions joined into the body. Every line carries the file and number it came from through
 * these steps, so errors point at the source. A cache, if given, lets programs with the same
 * preprocessed text share one body.
 */
#include "tools/shaderpack/shader_build.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <sstream>

#include "core/win_file_stream.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/d3dx9/shader_preprocessor.h"
#include "platform/shaders/shader_reader.h"
#include "render/shader_constant_names.h"
#include "render/shader_define_list.h"
#include "render/shader_manager.h"

namespace shader_build {
namespace {

// A word of the declaration line and the enum value it stands for; the tables below are matched
// exactly, case included.
template <typename T>
struct Word {
  const char* text;
  T value;
};

const Word<platform::D3DXPARAMETER_CLASS> kClasses[] = {
    {"scalar", platform::D3DXPC_SCALAR},
    {"vector", platform::D3DXPC_VECTOR},
    {"matrix_rows", platform::D3DXPC_MATRIX_ROWS},
    {"matrix_columns", platform::D3DXPC_MATRIX_COLUMNS},
    {"object", platform::D3DXPC_OBJECT},
    {"struct", platform::D3DXPC_STRUCT},
};

const Word<platform::D3DXPARAMETER_TYPE> kTypes[] = {
    {"void", platform::D3DXPT_VOID},
    {"bool", platform::D3DXPT_BOOL},
    {"int", platform::D3DXPT_INT},
    {"float", platform::D3DXPT_FLOAT},
    {"string", platform::D3DXPT_STRING},
    {"texture", platform::D3DXPT_TEXTURE},
    {"texture1d", platform::D3DXPT_TEXTURE1D},
    {"texture2d", platform::D3DXPT_TEXTURE2D},
    {"texture3d", platform::D3DXPT_TEXTURE3D},
    {"texturecube", platform::D3DXPT_TEXTURECUBE},
    {"sampler", platform::D3DXPT_SAMPLER},
    {"sampler1d", platform::D3DXPT_SAMPLER1D},
    {"sampler2d", platform::D3DXPT_SAMPLER2D},
    {"sampler3d", platform::D3DXPT_SAMPLER3D},
    {"samplercube", platform::D3DXPT_SAMPLERCUBE},
};

const Word<platform::D3DXREGISTER_SET> kSets[] = {
    {"bool", platform::D3DXRS_BOOL},
    {"int4", platform::D3DXRS_INT4},
    {"float4", platform::D3DXRS_FLOAT4},
    {"sampler", platform::D3DXRS_SAMPLER},
};

// `value` is left alone when no word matches.
template <typename T, size_t N>
bool lookUpWord(const Word<T> (&words)[N], const std::string& text, T& value) {
  for (const Word<T>& word : words) {
    if (text == word.text) {
      value = word.value;
      return true;
    }
  }
  return false;
}

// A decimal number from 0 to `limit`.
bool parseDecimal(const std::string& text, long limit, uint16_t& value) {
  // The size bound keeps strtol from overflowing, and the digit test refuses the signs and leading
  // spaces it would accept. With a limit of 65535, "65535" passes while "65536", "+5" and "12a"
  // fail. The limit must not exceed 65535, as the result is narrowed to 16 bits.
  if (text.empty() || text.size() > 6 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (!end || *end || n < 0 || n > limit) return false;
  value = uint16_t(n);
  return true;
}

// The shape a class takes unless the line says otherwise.
void defaultShape(platform::ShaderBodyConstant& c) {
  // Called before the options are read, so that each one replaces a single number: a matrix_rows
  // constant with "rows=3" ends up 3 by 4.
  switch (c.parameterClass) {
    case platform::D3DXPC_SCALAR:
    case platform::D3DXPC_OBJECT:
    case platform::D3DXPC_STRUCT:
      c.rows = 1;
      c.columns = 1;
      break;
    case platform::D3DXPC_VECTOR:
      c.rows = 1;
      c.columns = 4;
      break;
    case platform::D3DXPC_MATRIX_ROWS:
    case platform::D3DXPC_MATRIX_COLUMNS:
      c.rows = 4;
      c.columns = 4;
      break;
  }
}

bool readWholeFile(const std::string& path, std::string& text) {
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file || file->size() < 0) return false;
  text.assign(size_t(file->size()), '\0');
  // An empty file is a success with empty text; there is nothing to read into.
  return text.empty() || file->readExact(&text[0], int32_t(text.size())) >= 0;
}

// Only a "/" at the end counts as a separator: "src" and "src/" both give "src/a.vsh", and an
// empty folder leaves the name as it is.
std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Opens #include names relative to the manifest's folder.
class FolderInclude : public platform::ID3DXInclude {
 public:
  explicit FolderInclude(std::string folder) : m_folder(std::move(folder)) {}

  // The include type and the including file's data are ignored, so a nested #include is also
  // looked up from the manifest's folder, not from the file that names it. The text handed out
  // belongs to this object and lasts until Close().
  platform::HRESULT Open(platform::D3DXINCLUDE_TYPE, const char* fileName, const void*,
                         const void** data, uint32_t* bytes) override {
    std::string text;
    if (!fileName || !readWholeFile(inFolder(m_folder, fileName), text) ||
        text.size() > 0xFFFFFFFFu) {
      return platform::E_FAIL;
    }
    m_open.push_back(std::move(text));
    *data = m_open.back().data();
    *bytes = uint32_t(m_open.back().size());
    return platform::D3D_OK;
  }
  platform::HRESULT Close(const void* data) override {
    // The data pointer is the only handle a caller has, so the text is found by its address, not
    // its content.
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
      if (it->data() == data) {
        m_open.erase(it);
        return platform::D3D_OK;
      }
    }
    return platform::E_FAIL;
  }

 private:
  std::string m_folder;
  // A list, because includes nest: opening another file must not move the texts whose pointers are
  // already in use. In a vector, growth would move short strings that hold their characters inside
  // themselves.
  std::list<std::string> m_open;
};

// A declaration with the place of its line.
struct Declaration {
  platform::ShaderBodyConstant constant;
  // Points into the line vector of run(), which must stay unchanged as long as the declarations
  // are used.
  const platform::ShaderSourceLine* line;
  // Set by checkRegisters() once an instruction reads one of the constant's registers.
  bool read = false;
};

// How many registers of each set a shader may use. checkRegisters() fills it by position, so the
// order of the fields matters.
struct RegisterLimits {
  uint32_t float4, int4, boolean, sampler;
};

const char* setLetter(platform::D3DXREGISTER_SET set) {
  switch (set) {
    case platform::D3DXRS_BOOL:
      return "b";
    case platform::D3DXRS_INT4:
      return "i";
    case platform::D3DXRS_FLOAT4:
      return "c";
    case platform::D3DXRS_SAMPLER:
      return "s";
  }
  return "?";
}

// A set with a limit of 0 has no registers in that kind of shader, so any constant declared in it
// is refused.
uint32_t setLimit(const RegisterLimits& limits, platform::D3DXREGISTER_SET set) {
  switch (set) {
    case platform::D3DXRS_BOOL:
      return limits.boolean;
    case platform::D3DXRS_INT4:
      return limits.int4;
    case platform::D3DXRS_FLOAT4:
      return limits.float4;
    case platform::D3DXRS_SAMPLER:
      return limits.sampler;
  }
  return 0;
}

// The register set a source operand reads from, if it is a constant.
bool constantSet(platform::ShaderRegister type, platform::D3DXREGISTER_SET& set) {
  // For other registers `set` is not assigned, so callers must test the result before using it.
  switch (type) {
    case platform::ShaderRegister::Const:
      set = platform::D3DXRS_FLOAT4;
      return true;
    case platform::ShaderRegister::ConstInt:
      set = platform::D3DXRS_INT4;
      return true;
    case platform::ShaderRegister::ConstBool:
      set = platform::D3DXRS_BOOL;
      return true;
    case platform::ShaderRegister::Sampler:
      set = platform::D3DXRS_SAMPLER;
      return true;
    default:
      return false;
  }
}

// The number of registers in a row that a matrix product reads through its second source; other
// instructions read one.
uint32_t matrixRows(uint16_t opcode) {
  switch (opcode) {
    case platform::D3DSIO_M4x4:
    case platform::D3DSIO_M3x4:
      return 4;
    case platform::D3DSIO_M4x3:
    case platform::D3DSIO_M3x3:
      return 3;
    case platform::D3DSIO_M3x2:
      return 2;
    default:
      return 1;
  }
}

// A count of 0 on the line asks for the number that follows from the constant's shape.
uint32_t registersOf(const platform::ShaderBodyConstant& c) {
  return c.registerCount ? c.registerCount : platform::shaderConstantRegisters(c);
}

// Serves one program: the declarations pile up in the object and are not cleared, so run() is
// meant to be called once. Errors are appended to the caller's text, and the folder and file names
// are held by reference.
class ProgramBuilder {
 public:
  ProgramBuilder(const std::string& folder, const std::string& file, std::string& errors)
      : m_folder(folder), m_file(file), m_errors(errors) {}

  bool run(const std::vector<ShaderDefine>& defines, std::vector<uint32_t>& body,
           ShaderBuildCache* cache);
  bool preprocess(const std::vector<ShaderDefine>& defines,
                  std::vector<platform::ShaderSourceLine>& lines);

 private:
  std::string place(const platform::ShaderSourceLine& line) const {
    return platform::shaderSourcePlace(line.file.empty() ? m_file : line.file, line.line);
  }
  bool fail(const platform::ShaderSourceLine& line, const std::string& what) {
    m_errors += place(line) + ": error: " + what + "\n";
    return false;
  }
  // Error lines of the preprocessor or the assembler, "(N): error: ..."
  // naming the line of `lines` N (or the main file), rewritten to name the
  // file and line they came from.
  void takeErrors(const std::string& text, const std::vector<platform::ShaderSourceLine>* lines);
  bool declaration(const platform::ShaderSourceLine& line, const std::vector<std::string>& words);
  bool checkRegisters(const platform::DecodedShader& program,
                      const std::vector<const platform::ShaderSourceLine*>& statements);

  const std::string& m_folder;
  const std::string& m_file;
  std::string& m_errors;
  std::vector<Declaration> m_declarations;
  ShaderConstantNameTable m_names;
};

void ProgramBuilder::takeErrors(const std::string& text,
                                const std::vector<platform::ShaderSourceLine>* lines) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == '(') {
      const size_t close = line.find(')');
      const int number = std::atoi(line.c_str() + 1);
      if (close != std::string::npos) {
        std::string where;
        if (lines && number >= 1 && size_t(number) <= lines->size()) {
          where = place((*lines)[size_t(number) - 1]);
        } else {
          where = platform::shaderSourcePlace(m_file, number);
        }
        line = where + line.substr(close + 1);
      }
    }
    // A message without a leading "(" is passed on unchanged.
    m_errors += line + "\n";
  }
}

bool ProgramBuilder::declaration(const platform::ShaderSourceLine& line,
                                 const std::vector<std::string>& words) {
  Declaration d;
  d.line = &line;
  std::string why;
  // The first word is "constant" itself and is left out.
  if (!parseShaderConstantDeclaration(
          std::vector<std::string>(words.begin() + 1, words.end()), d.constant, why)) {
    return fail(line, why);
  }
  // The lookup uses a lower-case copy without a leading "$"; the declaration keeps the name as it
  // was written.
  std::string lower = d.constant.name;
  if (!lower.empty() && lower[0] == '$') lower.erase(0, 1);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (m_names.find(lower.c_str()) == kUnknownShaderConstant) {
    return fail(line, "the constant [" + d.constant.name + "] is not a name the engine binds");
  }
  m_declarations.push_back(d);
  return true;
}

// Works in passes: give each declared register an owner, note the registers the code defines
// itself, then follow every source operand. It goes on after an error so that one build reports as
// many as it can.
bool ProgramBuilder::checkRegisters(
    const platform::DecodedShader& program,
    const std::vector<const platform::ShaderSourceLine*>& statements) {
  bool ok = true;
  const bool pixel = program.version.pixel;
  const char* model = pixel ? "ps_2_0" : "vs_2_0";
  // The limits follow from pixel or vertex alone. Pixel shaders get 32 float constants and 16
  // samplers, vertex shaders 256 float, 16 integer and 16 boolean constants.
  const RegisterLimits limits = pixel ? RegisterLimits{32, 0, 0, 16} : RegisterLimits{256, 16, 16, 0};
  // Who owns each register: (set, register) -> declaration.
  std::map<std::pair<int, uint32_t>, size_t> owner;
  for (size_t i = 0; i < m_declarations.size(); ++i) {
    const Declaration& d = m_declarations[i];
    const platform::ShaderBodyConstant& c = d.constant;
    const uint32_t first = c.registerIndex;
    const uint32_t count = registersOf(c);
    const uint32_t limit = setLimit(limits, c.registerSet);
    const std::string letter = setLetter(c.registerSet);
    // Four registers from c30 in a pixel shader reach 34, past 32. Such a constant claims no
    // register, so reads of them are reported below as well.
    if (count == 0 || first + count > limit) {
      ok = fail(*d.line, "the constant [" + c.name + "] takes " + letter + std::to_string(first) +
                             ".." + letter + std::to_string(first + count - 1) + ", past the " +
                             std::to_string(limit) + " " + letter + " registers of " + model);
      continue;
    }
    for (uint32_t r = first; r < first + count; ++r) {
      // The set is part of the key, since c0 and s0 are different registers.
      const auto key = std::make_pair(int(c.registerSet), r);
      const auto known = owner.find(key);
      if (known != owner.end()) {
        ok = fail(*d.line, "the constant [" + c.name + "] shares " + letter + std::to_string(r) +
                               " with [" + m_declarations[known->second].constant.name + "]");
        break;
      }
      owner.emplace(key, i);
    }
  }
  // Registers the code gives its own values.
  std::map<std::pair<int, uint32_t>, bool> defined;
  // Registers set by def, defi or defb get their value inside the program and need no declaration.
  for (const platform::ShaderInstruction& in : program.instructions) {
    platform::D3DXREGISTER_SET set;
    if ((in.opcode == platform::D3DSIO_DEF || in.opcode == platform::D3DSIO_DEFI ||
         in.opcode == platform::D3DSIO_DEFB) &&
        constantSet(in.destination.type, set)) {
      defined[std::make_pair(int(set), uint32_t(in.destination.index))] = true;
    }
  }
  // Statement n matches instruction n only if both lists are equally long. Otherwise an error
  // names just the file, rather than a wrong line.
  const bool mapped = statements.size() == program.instructions.size();
  for (size_t n = 0; n < program.instructions.size(); ++n) {
    const platform::ShaderInstruction& in = program.instructions[n];
    for (uint8_t k = 0; k < in.sourceCount; ++k) {
      const platform::ShaderSource& s = in.sources[k];
      platform::D3DXREGISTER_SET set;
      if (!constantSet(s.type, set)) continue;
      // The matrix products read as many registers as their matrix has rows.
      const uint32_t span = k == 1 ? matrixRows(in.opcode) : 1;
      // For "m4x4 r0, v0, c4" the second source has index 4 and span 4, so c4 to c7 must all be
      // known.
      for (uint32_t r = s.index; r < uint32_t(s.index) + span; ++r) {
        const auto key = std::make_pair(int(set), r);
        // Tested before the owner, so reading a register that the code defines does not count as
        // reading a constant declared over it.
        if (defined.count(key)) continue;
        const auto known = owner.find(key);
        if (known != owner.end()) {
          // One register read is enough for the whole constant.
          m_declarations[known->second].read = true;
          continue;
        }
        const std::string what = platform::shaderRegisterName(pixel, s.type, r) +
                                 " is read but no constant declares it";
        if (mapped) {
          ok = fail(*statements[n], what);
        } else {
          m_errors += m_file + ": error: " + what + "\n";
          ok = false;
        }
      }
    }
  }
  for (const Declaration& d : m_declarations) {
    // Held back after any other error, since an unread constant may just be a result of it. The
    // first one found clears `ok`, so at most one is reported.
    if (!d.read && ok) {
      ok = fail(*d.line, "the constant [" + d.constant.name + "] is declared but never read");
    }
  }
  return ok;
}

bool ProgramBuilder::preprocess(const std::vector<ShaderDefine>& defines,
                                std::vector<platform::ShaderSourceLine>& lines) {
  std::string source;
  if (!readWholeFile(inFolder(m_folder, m_file), source)) {
    m_errors += m_file + "(0): error: can't read [" + inFolder(m_folder, m_file) + "]\n";
    return false;
  }
  std::vector<platform::D3DXMACRO> macros;
  // The macros only point into `defines`, which has to outlive the call below.
  for (const ShaderDefine& d : defines) macros.push_back({d.name.c_str(), d.value.c_str()});
  // D3DX macro lists end with a pair of nulls.
  macros.push_back({nullptr, nullptr});

  FolderInclude include(m_folder);
  std::string found;
  if (!platform::preprocessShader(source.data(), source.size(), macros.data(), &include, lines,
                                  found)) {
    // No line list exists yet, so the numbers are taken as lines of the main file.
    takeErrors(found, nullptr);
    return false;
  }
  for (platform::ShaderSourceLine& line : lines) {
    if (line.file.empty()) line.file = m_file;
  }
  return true;
}

bool ProgramBuilder::run(const std::vector<ShaderDefine>& defines, std::vector<uint32_t>& body,
                         ShaderBuildCache* cache) {
  std::vector<platform::ShaderSourceLine> lines;
  if (!preprocess(defines, lines)) return false;
  // The body depends on the preprocessed text alone.
  std::string key;
  if (cache) {
    // The file name is not part of the key, so different files or defines that give the same text
    // share a body. A hit also skips the checks, which that text has already passed.
    for (const platform::ShaderSourceLine& line : lines) key += line.text + "\n";
    const auto known = cache->bodies.find(key);
    if (known != cache->bodies.end()) {
      body = known->second;
      return true;
    }
  }

  // The declarations come out; the statements stay, one a line, so that
  // the assembler's line numbers lead back to their files.
  std::vector<platform::ShaderSourceLine> kept;
  bool ok = true;
  for (const platform::ShaderSourceLine& line : lines) {
    std::istringstream words(line.text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "constant") {
      // The call stands before `&& ok` so that later declarations are still examined, and their
      // errors reported, after a bad one.
      ok = declaration(line, w) && ok;
      continue;
    }
    kept.push_back(line);
  }
  if (!ok) return false;
  std::string text;
  // Line n of this text is kept[n - 1], the relation takeErrors() depends on. Blank lines were
  // dropped above, so they don't shift it.
  for (const platform::ShaderSourceLine& line : kept) text += line.text + "\n";

  platform::ID3DXBuffer* assembled = nullptr;
  platform::ID3DXBuffer* messages = nullptr;
  const platform::HRESULT r =
      platform::D3DXAssembleShader(text.data(), uint32_t(text.size()), nullptr, nullptr, 0,
                                   &assembled, &messages);
  if (r != platform::D3D_OK || !assembled) {
    if (messages) {
      // The text is copied out of the buffer before Release() gives it up.
      takeErrors(std::string(static_cast<const char*>(messages->GetBufferPointer())), &kept);
      messages->Release();
    } else {
      m_errors += m_file + "(0): error: the assembler failed\n";
    }
    if (assembled) assembled->Release();
    return false;
  }
  if (messages) messages->Release();
  // The tokens are copied as 4-byte words so that the assembler's buffer can be released before
  // the checks, which have several ways out.
  std::vector<uint32_t> tokens(assembled->GetBufferSize() / 4);
  if (!tokens.empty()) std::memcpy(tokens.data(), assembled->GetBufferPointer(), tokens.size() * 4);
  assembled->Release();

  platform::DecodedShader program;
  std::string why;
  // At least a version and an end token are needed; the cut further down takes one from each side.
  if (tokens.size() < 2 || !platform::readShader(tokens.data(), tokens.size(),
                                                 platform::ShaderReadRules(), program, why)) {
    m_errors += m_file + "(0): error: " + why + "\n";
    return false;
  }
  // The first statement is the version; each later one is one instruction.
  std::vector<const platform::ShaderSourceLine*> statements;
  for (size_t i = 1; i < kept.size(); ++i) statements.push_back(&kept[i]);
  if (!checkRegisters(program, statements)) return false;

  std::vector<platform::ShaderBodyConstant> constants;
  for (const Declaration& d : m_declarations) constants.push_back(d.constant);
  // Drops the version token in front, which is passed separately, and the end token at the back:
  // six tokens leave four.
  const std::vector<uint32_t> instructions(tokens.begin() + 1, tokens.end() - 1);
  body = platform::writeShaderBody(tokens[0], constants, instructions);
  // Only a body that passed every check gets here, so failures are never cached and are reported
  // anew each time.
  if (cache) cache->bodies.emplace(std::move(key), body);
  return true;
}

}  // namespace
}  // namespace shader_build

// Takes the words after "constant", so w[0] is the name. When it returns false, `c` may be partly
// filled and should not be used.
bool parseShaderConstantDeclaration(const std::vector<std::string>& w,
                                    platform::ShaderBodyConstant& c, std::string& why) {
  using namespace shader_build;
  if (w.size() < 6) {
    why = "a constant line is: constant NAME CLASS TYPE SET REGISTER COUNT";
    return false;
  }
  c = platform::ShaderBodyConstant();
  c.name = w[0];
  if (c.name.empty() || c.name.size() > 127) {
    why = "bad constant name";
    return false;
  }
  if (!lookUpWord(kClasses, w[1], c.parameterClass)) {
    why = "unknown class [" + w[1] + "]";
    return false;
  }
  if (!lookUpWord(kTypes, w[2], c.type)) {
    why = "unknown type [" + w[2] + "]";
    return false;
  }
  if (!lookUpWord(kSets, w[3], c.registerSet)) {
    why = "unknown register set [" + w[3] + "]";
    return false;
  }
  // Only the 16-bit range is tested here; whether the shader model has the register is up to
  // checkRegisters().
  if (!parseDecimal(w[4], 65535, c.registerIndex)) {
    why = "bad register [" + w[4] + "]";
    return false;
  }
  // A count of 0 is accepted and has a meaning, see registersOf().
  if (!parseDecimal(w[5], 65535, c.registerCount)) {
    why = "bad count [" + w[5] + "]";
    return false;
  }
  defaultShape(c);
  for (size_t i = 6; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    // Without a "=" the whole word is the key and the value is empty, which parseDecimal() then
    // refuses.
    const std::string key = w[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : w[i].substr(eq + 1);
    uint16_t* field = key == "rows"       ? &c.rows
                      : key == "columns"  ? &c.columns
                      : key == "elements" ? &c.elements
                                          : nullptr;
    if (!field) {
      why = "unknown option [" + w[i] + "]";
      return false;
    }
    // Unlike the register count, a shape value of 0 has no meaning and is an error.
    if (!parseDecimal(value, 65535, *field) || *field == 0) {
      why = "bad value in [" + w[i] + "]";
      return false;
    }
  }
  return true;
}

// The manager lives only inside this call, so its defines are copied into strings. An entry
// without a value gets an empty one.
std::vector<ShaderDefine> engineShaderDefines() {
  ShaderManager manager;
  manager.useLoadedLimits();
  manager.writeDefines();
  std::vector<ShaderDefine> out;
  for (const ShaderDefineEntry& d : manager.defines().entries()) {
    out.push_back({d.name ? d.name : "", d.hasValue ? d.value : std::string()});
  }
  return out;
}

bool buildShaderProgram(const std::string& folder, const std::string& file,
                        const std::vector<ShaderDefine>& defines, std::vector<uint32_t>& body,
                        std::string& errors, ShaderBuildCache* cache) {
  // Cleared first, so a failed build leaves an empty body; `errors` is only appended to, which
  // lets a caller gather the messages of several programs.
  body.clear();
  shader_build::ProgramBuilder builder(folder, file, errors);
  return builder.run(defines, body, cache);
}

bool preprocessShaderFile(const std::string& folder, const std::string& file,
                          const std::vector<ShaderDefine>& defines,
                          std::vector<platform::ShaderSourceLine>& lines, std::string& errors) {
  lines.clear();
  shader_build::ProgramBuilder builder(folder, file, errors);
  // Stops after the preprocessor, so the "constant" lines are still among the result.
  return builder.preprocess(defines, lines);
}

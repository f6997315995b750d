#include "tools/shaderpack/shaderpack.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "core/field_io.h"
#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "platform/files.h"

namespace {
constexpr size_t kNameMax = 127;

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

template <typename T, size_t N>
bool lookUp(const Word<T> (&words)[N], const std::string& text, T& value) {
  for (const Word<T>& word : words) {
    if (text == word.text) {
      value = word.value;
      return true;
    }
  }
  return false;
}

// A decimal number from 0 to `limit`.
bool parseNumber(const std::string& text, long limit, uint16_t& value) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (!end || *end || n < 0 || n > limit || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  value = uint16_t(n);
  return true;
}

// The shape a class takes unless the line says otherwise.
void defaultShape(platform::ShaderBodyConstant& c) {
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

class Parser {
 public:
  Parser(std::vector<ShaderPackProgram>& programs, std::ostream& err)
      : m_programs(programs), m_err(err) {}

  bool line(int number, const std::string& text) {
    m_line = number;
    std::string content = text.substr(0, text.find('#'));
    std::istringstream words(content);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) return true;
    if (w[0] == "program") return program(w);
    if (w[0] == "constant") return constant(w);
    return fail("unknown line [" + w[0] + "]");
  }

 private:
  bool fail(const std::string& message) {
    m_err << "shaderpack: line " << m_line << ": " << message << "\n";
    return false;
  }

  bool program(const std::vector<std::string>& w) {
    if (w.size() != 2) return fail("a program line is: program FULLNAME");
    const std::string& name = w[1];
    if (name.size() > kNameMax) return fail("the name [" + name + "] is longer than 127");
    ShaderPackProgram p;
    p.fullName = name;
    if (name.compare(0, 6, "vs_2_0") == 0 && name.size() > 6) {
      p.version = platform::kVertexShader20;
    } else if (name.compare(0, 6, "ps_2_0") == 0 && name.size() > 6) {
      p.version = platform::kPixelShader20;
    } else {
      return fail("the name [" + name + "] starts with neither vs_2_0 nor ps_2_0 and an entry");
    }
    for (const ShaderPackProgram& known : m_programs) {
      if (known.fullName == name) return fail("the program [" + name + "] is listed twice");
    }
    m_programs.push_back(p);
    return true;
  }

  bool constant(const std::vector<std::string>& w) {
    if (m_programs.empty()) return fail("a constant before the first program");
    if (w.size() < 7) return fail("a constant line is: constant NAME CLASS TYPE SET REGISTER COUNT");
    platform::ShaderBodyConstant c;
    c.name = w[1];
    if (c.name.empty() || c.name.size() > kNameMax) return fail("bad constant name");
    if (!lookUp(kClasses, w[2], c.parameterClass)) return fail("unknown class [" + w[2] + "]");
    if (!lookUp(kTypes, w[3], c.type)) return fail("unknown type [" + w[3] + "]");
    if (!lookUp(kSets, w[4], c.registerSet)) return fail("unknown register set [" + w[4] + "]");
    if (!parseNumber(w[5], 65535, c.registerIndex)) return fail("bad register [" + w[5] + "]");
    if (!parseNumber(w[6], 65535, c.registerCount)) return fail("bad count [" + w[6] + "]");
    defaultShape(c);
    for (size_t i = 7; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      std::string key = w[i].substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : w[i].substr(eq + 1);
      uint16_t* field = key == "rows" ? &c.rows
                        : key == "columns" ? &c.columns
                        : key == "elements" ? &c.elements
                        : nullptr;
      if (!field) return fail("unknown option [" + w[i] + "]");
      if (!parseNumber(value, 65535, *field) || *field == 0) {
        return fail("bad value in [" + w[i] + "]");
      }
    }
    m_programs.back().constants.push_back(c);
    return true;
  }

  std::vector<ShaderPackProgram>& m_programs;
  std::ostream& m_err;
  int m_line = 0;
};

void usage(std::ostream& err) { err << "usage: shaderpack SOURCE OUTPUT\n"; }

bool readText(const std::string& path, std::string& text) {
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file || file->size() < 0) return false;
  text.assign(size_t(file->size()), '\0');
  return text.empty() || file->readExact(&text[0], int32_t(text.size())) >= 0;
}
}  // namespace

bool parseShaderPackSource(const std::string& text, std::vector<ShaderPackProgram>& programs,
                           std::ostream& err) {
  Parser parser(programs, err);
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!parser.line(++number, line)) return false;
  }
  return true;
}

int32_t writeShaderPackage(const std::vector<ShaderPackProgram>& programs, DataStream& out) {
  // The engine finds a body by bisection over names in byte order.
  std::map<std::string, const ShaderPackProgram*> sorted;
  for (const ShaderPackProgram& p : programs) sorted.emplace(p.fullName, &p);
  FieldWriter w(out);
  w.u32(uint32_t(sorted.size()));
  for (const auto& entry : sorted) {
    std::vector<uint8_t> body =
        platform::writeShaderBodyBytes(entry.second->version, entry.second->constants);
    w.text16(entry.first).u32(uint32_t(body.size()));
    if (!body.empty()) w.bytes(body.data(), int32_t(body.size()));
  }
  return w.result();
}

int shaderpackMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() != 2) {
    usage(err);
    return 2;
  }
  std::string text;
  if (!readText(args[0], text)) {
    err << "shaderpack: can't read [" << args[0] << "]\n";
    return 1;
  }
  std::vector<ShaderPackProgram> programs;
  if (!parseShaderPackSource(text, programs, err)) return 1;
  MemoryStream package;
  if (writeShaderPackage(programs, package) < 0) {
    err << "shaderpack: can't build the package\n";
    return 1;
  }
  createFoldersForFile(args[1]);
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(args[1]);
  if (!file || (package.size() > 0 && file->writeExact(package.buffer(), package.size()) < 0)) {
    err << "shaderpack: can't write [" << args[1] << "]\n";
    return 1;
  }
  out << "shaderpack: " << programs.size() << " programs into [" << args[1] << "]\n";
  return 0;
}

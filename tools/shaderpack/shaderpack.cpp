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
#include "tools/shaderpack/shader_build.h"

namespace {
constexpr size_t kNameMax = 127;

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
    platform::ShaderBodyConstant c;
    std::string why;
    if (!parseShaderConstantDeclaration(std::vector<std::string>(w.begin() + 1, w.end()), c, why)) {
      return fail(why);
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

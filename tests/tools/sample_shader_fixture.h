// A fixture for the sample's shader programs on the OpenGL device: a
// program is built from its source under sample/shaders with the engine's
// defines and the variant's own, made into a device shader, and its
// constants are set by name at the registers its declarations give, as
// the engine's constant table would.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3dx9/shader_assembler.h"
#include "platform/d3dx9/shader_preprocessor.h"
#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"
#include "tests/support/test_support.h"

namespace sample_shaders {

using Defines = std::vector<std::pair<std::string, std::string>>;

inline std::string folder() { return std::string(testSourceDir()) + "/sample/shaders"; }

// Opens the includes next to the sources.
class FolderInclude : public platform::ID3DXInclude {
 public:
  platform::HRESULT Open(platform::D3DXINCLUDE_TYPE, const char* name, const void*,
                         const void** data, uint32_t* bytes) override {
    std::ifstream in(folder() + "/" + name, std::ios::binary);
    if (!in) return platform::E_FAIL;
    std::ostringstream text;
    text << in.rdbuf();
    auto held = std::make_unique<std::string>(text.str());
    *data = held->data();
    *bytes = uint32_t(held->size());
    m_open[held->data()] = std::move(held);
    return platform::D3D_OK;
  }
  platform::HRESULT Close(const void* data) override {
    m_open.erase(data);
    return platform::D3D_OK;
  }

 private:
  std::map<const void*, std::unique_ptr<std::string>> m_open;
};

// One constant declaration: its class, first register and register count.
struct Declaration {
  std::string kind;
  int reg = 0;
  int count = 0;
};

struct BuiltProgram {
  std::vector<uint32_t> tokens;
  std::map<std::string, Declaration> constants;
  std::string errors;
};

// Preprocesses FILE with the engine's defines and `defines`, takes out the
// constant declarations and assembles the rest.
inline BuiltProgram buildSample(const std::string& file, const Defines& defines) {
  BuiltProgram out;
  std::ifstream in(folder() + "/" + file, std::ios::binary);
  if (!in) {
    out.errors = "no file " + file;
    return out;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  Defines all = {{"GAME_ENGINE_COMPILATION", "1"}, {"VENDOR_NVIDIA", "1"}, {"CARD_DEFAULT", "1"},
                 {"MAX_BONES", "78"},  {"MAX_PARTICLES", "61"},         {"NUM_DOF_TAPS", "7"}};
  all.insert(all.end(), defines.begin(), defines.end());
  std::vector<platform::D3DXMACRO> macros;
  for (const auto& d : all) macros.push_back({d.first.c_str(), d.second.c_str()});
  macros.push_back({nullptr, nullptr});
  FolderInclude include;
  std::vector<platform::ShaderSourceLine> lines;
  if (!platform::preprocessShader(source.data(), source.size(), macros.data(), &include, lines,
                                  out.errors)) {
    return out;
  }
  std::string assembly;
  for (const platform::ShaderSourceLine& line : lines) {
    std::istringstream words(line.text);
    std::string word;
    words >> word;
    if (word == "constant") {
      std::string name, kind, type, set;
      Declaration d;
      words >> name >> kind >> type >> set >> d.reg >> d.count;
      d.kind = kind;
      out.constants[name] = d;
      assembly += "\n";
      continue;
    }
    assembly += line.text + "\n";
  }
  if (!platform::assembleShader(assembly.data(), assembly.size(), nullptr, nullptr, out.tokens,
                                out.errors)) {
    out.tokens.clear();
  }
  return out;
}

}  // namespace sample_shaders

class SampleShaderTest : public GlDeviceShaderTest {
 protected:
  struct Program {
    bool vertex = true;
    std::map<std::string, sample_shaders::Declaration> constants;
  };

  // Builds and sets the vertex program FILE with `defines`.
  void useVertex(const std::string& file, const sample_shaders::Defines& defines) {
    const sample_shaders::BuiltProgram built = sample_shaders::buildSample(file, defines);
    ASSERT_FALSE(built.tokens.empty()) << file << ": " << built.errors;
    platform::IDirect3DVertexShader9* s = nullptr;
    ASSERT_EQ(device->CreateVertexShader(built.tokens.data(), &s), platform::D3D_OK);
    owned.push_back(s);
    device->SetVertexShader(s);
    vertexProgram = {true, built.constants};
  }
  void usePixel(const std::string& file, const sample_shaders::Defines& defines) {
    const sample_shaders::BuiltProgram built = sample_shaders::buildSample(file, defines);
    ASSERT_FALSE(built.tokens.empty()) << file << ": " << built.errors;
    platform::IDirect3DPixelShader9* s = nullptr;
    ASSERT_EQ(device->CreatePixelShader(built.tokens.data(), &s), platform::D3D_OK);
    owned.push_back(s);
    device->SetPixelShader(s);
    pixelProgram = {false, built.constants};
  }

  // Writes `registers` four-float registers of a declared constant.
  void write(const Program& p, const std::string& name, const std::vector<float>& values) {
    auto found = p.constants.find(name);
    ASSERT_NE(found, p.constants.end()) << name << " is not declared";
    const int registers = int(values.size() + 3) / 4;
    ASSERT_LE(registers, found->second.count) << name;
    std::vector<float> padded(size_t(registers) * 4, 0.0f);
    std::copy(values.begin(), values.end(), padded.begin());
    if (p.vertex) {
      device->SetVertexShaderConstantF(uint32_t(found->second.reg), padded.data(),
                                       uint32_t(registers));
    } else {
      device->SetPixelShaderConstantF(uint32_t(found->second.reg), padded.data(),
                                      uint32_t(registers));
    }
  }
  void setVector(const Program& p, const std::string& name, float x, float y = 0, float z = 0,
                 float w = 0) {
    write(p, name, {x, y, z, w});
  }
  // A row-vector matrix into its declaration's registers: a column a
  // register (matrix_columns) or a row a register, as many as declared.
  void setMatrix(const Program& p, const std::string& name, const platform::D3DMATRIX& m) {
    auto found = p.constants.find(name);
    ASSERT_NE(found, p.constants.end()) << name << " is not declared";
    const bool columns = found->second.kind == "matrix_columns";
    std::vector<float> values;
    for (int r = 0; r < found->second.count && r < 4; ++r) {
      for (int k = 0; k < 4; ++k) values.push_back(columns ? m.m[k][r] : m.m[r][k]);
    }
    write(p, name, values);
  }

  // Draws `vertices` as a list of triangles or as a strip.
  template <typename V>
  void drawTriangles(const std::vector<V>& vertices,
                     platform::IDirect3DVertexDeclaration9* declaration,
                     platform::D3DPRIMITIVETYPE type = platform::D3DPT_TRIANGLELIST) {
    void* data = nullptr;
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(V));
    ASSERT_LE(bytes, 4096u);
    ASSERT_EQ(buffer->Lock(0, bytes, &data, platform::D3DLOCK_DISCARD), platform::D3D_OK);
    std::memcpy(data, vertices.data(), bytes);
    ASSERT_EQ(buffer->Unlock(), platform::D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(V));
    const uint32_t n = uint32_t(vertices.size());
    const uint32_t primitives = type == platform::D3DPT_TRIANGLESTRIP ? n - 2 : n / 3;
    ASSERT_EQ(device->DrawPrimitive(type, 0, primitives), platform::D3D_OK);
  }

  Program vertexProgram;
  Program pixelProgram;
};

// A run-time folder with a shader package for the shader manager's tests:
// bodies are written without a compiler (version token, constant table
// comment, end token) and stored in the container format by name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "render/shader_sources.h"
#include "render/video_system.h"
#include "tests/files/database_fixture.h"

using ShaderBodies = std::map<std::string, std::vector<uint8_t>>;

// The container file: item count, then name (u16 length), data length and
// data per item, in byte order of the names.
inline std::string shaderContainerBytes(const ShaderBodies& bodies) {
  MemoryStream s;
  s.writeValue(uint32_t(bodies.size()));
  for (const auto& item : bodies) {
    s.writeString16(item.first);
    s.writeValue(uint32_t(item.second.size()));
    if (!item.second.empty()) s.write(item.second.data(), int32_t(item.second.size()));
  }
  return bytesOf(s);
}

inline std::vector<uint8_t> vertexBody(std::vector<platform::ShaderBodyConstant> constants = {}) {
  return platform::writeShaderBodyBytes(platform::kVertexShader20, constants);
}

inline std::vector<uint8_t> pixelBody(std::vector<platform::ShaderBodyConstant> constants = {}) {
  return platform::writeShaderBodyBytes(platform::kPixelShader20, constants);
}

// Constants of a body's table: a four-float vector, a scalar, a row- or
// column-major 4 x 4 matrix, a 2D sampler.
inline platform::ShaderBodyConstant vectorConstant(const char* name, uint16_t reg) {
  platform::ShaderBodyConstant c;
  c.name = name;
  c.registerIndex = reg;
  return c;
}

inline platform::ShaderBodyConstant scalarConstant(const char* name, uint16_t reg) {
  platform::ShaderBodyConstant c = vectorConstant(name, reg);
  c.parameterClass = platform::D3DXPC_SCALAR;
  c.columns = 1;
  return c;
}

inline platform::ShaderBodyConstant matrixConstant(const char* name, uint16_t reg) {
  platform::ShaderBodyConstant c = vectorConstant(name, reg);
  c.parameterClass = platform::D3DXPC_MATRIX_ROWS;
  c.rows = 4;
  return c;
}

// A matrix as the compiler stores a column-major one.
inline platform::ShaderBodyConstant columnMatrixConstant(const char* name, uint16_t reg) {
  platform::ShaderBodyConstant c = matrixConstant(name, reg);
  c.parameterClass = platform::D3DXPC_MATRIX_COLUMNS;
  return c;
}

inline platform::ShaderBodyConstant samplerConstant(const char* name, uint16_t reg) {
  platform::ShaderBodyConstant c;
  c.name = name;
  c.parameterClass = platform::D3DXPC_OBJECT;
  c.type = platform::D3DXPT_SAMPLER2D;
  c.registerSet = platform::D3DXRS_SAMPLER;
  c.registerIndex = reg;
  c.columns = 1;
  return c;
}

// A body for every fixed program that has a source: vertex slots 0..22 and
// pixel slots 0..29, each declaring `vTT0`.
inline ShaderBodies fixedProgramBodies() {
  ShaderSourceRegistry registry;
  platform::ShaderBodyConstant tt0;
  tt0.name = "vTT0";
  ShaderBodies bodies;
  for (int slot = 0; slot < 23; ++slot) {
    const ShaderSourceSlot& s = registry.vertexSlot(slot);
    if (s.sourceId >= 0) bodies["vs_2_0" + s.entryName] = vertexBody({tt0});
  }
  for (int slot = 0; slot < 30; ++slot) {
    const ShaderSourceSlot& s = registry.pixelSlot(slot);
    if (s.sourceId >= 0) bodies["ps_2_0" + s.entryName] = pixelBody({tt0});
  }
  return bodies;
}

// The manager reads the device kind from the video system; without one it
// loads as for a shader device, which these tests want.
class ShaderPackageTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    savedVideo = g_video;
    g_video = nullptr;
  }
  void TearDown() override {
    g_video = savedVideo;
    DatabaseTest::TearDown();
  }
  // Writes game.dat holding the shader package and opens the database.
  void installPackage(const ShaderBodies& bodies) { installPackageBytes(shaderContainerBytes(bodies)); }
  void installPackageBytes(const std::string& bytes) {
    writePackage("game.dat", {{".sbin", {{"shaders_0050", bytes}}}});
    openDatabase();
  }
  void openDatabase() {
    database = std::make_unique<FileDatabase>();
    ASSERT_TRUE(database->init(false));
    g_fileDatabase = database.get();
  }

  std::unique_ptr<FileDatabase> database;
  VideoSystem* savedVideo = nullptr;
};

// The shader-package tool: builds the shader package - a resource container
// of compiled bodies stored under their full names - from a readable source
// that lists each program and its constants. No shader compiler exists
// here: each body is the version token, the constant table comment and the
// end token, which is all the engine reads of one.
//   shaderpack SOURCE OUTPUT
//
// Source lines ("#" starts a comment, blank lines are skipped):
//   program FULLNAME          "vs_2_0..." or "ps_2_0..."
//   constant NAME CLASS TYPE SET REGISTER COUNT [rows=R] [columns=C] [elements=N]
// CLASS: scalar vector matrix_rows matrix_columns object struct
// TYPE: void bool int float string texture texture1d texture2d texture3d
//       texturecube sampler sampler1d sampler2d sampler3d samplercube
// SET: bool int4 float4 sampler; COUNT is the number of registers (0: as
// the shape takes).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3dx9/shader_body_writer.h"

class DataStream;

struct ShaderPackProgram {
  std::string fullName;  // at most 127 characters
  uint32_t version = 0;
  std::vector<platform::ShaderBodyConstant> constants;
};

// Parses the source text; false (reported on `err` with the line number)
// on a malformed line, an unknown word or a repeated program.
bool parseShaderPackSource(const std::string& text, std::vector<ShaderPackProgram>& programs,
                           std::ostream& err);
// Writes the package: the programs' bodies as container items in byte
// order of their names. Negative on a write failure.
int32_t writeShaderPackage(const std::vector<ShaderPackProgram>& programs, DataStream& out);
// The command line; the process exit code.
int shaderpackMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

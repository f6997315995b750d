// Building one shader program's body from its source: a vs_2_0 or ps_2_0
// assembly file run through the preprocessor with a list of defines, its
// `constant` declaration lines taken out and checked against the registers
// the assembled code reads, and the body written as the engine reads it
// (version token, constant table, instructions, end token).
//
// A declaration is a line of the source itself, anywhere (inside #if
// blocks where it varies):
//   constant NAME CLASS TYPE SET REGISTER COUNT [rows=R] [columns=C] [elements=N]
// CLASS: scalar vector matrix_rows matrix_columns object struct
// TYPE: void bool int float string texture texture1d texture2d texture3d
//       texturecube sampler sampler1d sampler2d sampler3d samplercube
// SET: bool int4 float4 sampler; COUNT is the number of registers (0: as
// the shape takes). NAME must be one of the engine's constant names.
//
// Every error is one line "FILE(LINE): error: what" (FILE relative to the
// folder) appended to `errors`.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3dx9/shader_body_writer.h"
#include "platform/d3dx9/shader_preprocessor.h"

struct ShaderDefine {
  std::string name;
  std::string value;  // empty for a define without value
};

// The defines the shader manager writes for its programs, in its order
// (the values of a load: MAX_BONES 78, MAX_PARTICLES 61).
std::vector<ShaderDefine> engineShaderDefines();

// Bodies already built, by the preprocessed text they came from: variants
// whose sources preprocess alike share one assembly.
struct ShaderBuildCache {
  std::unordered_map<std::string, std::vector<uint32_t>> bodies;
};

// Builds one program's body (token stream with its constant table) from
// FILE under FOLDER; #include names are relative to FOLDER. False with the
// error lines in `errors` on any fault of the source. With a cache, a
// source that preprocesses to a text built before takes that body.
bool buildShaderProgram(const std::string& folder, const std::string& file,
                        const std::vector<ShaderDefine>& defines, std::vector<uint32_t>& body,
                        std::string& errors, ShaderBuildCache* cache = nullptr);

// Reads FILE under FOLDER and preprocesses it as the build does, into its
// lines (those of the main file name it as the file given). False with the
// error lines in `errors`.
bool preprocessShaderFile(const std::string& folder, const std::string& file,
                          const std::vector<ShaderDefine>& defines,
                          std::vector<platform::ShaderSourceLine>& lines, std::string& errors);

// Parses the words of one declaration line (after "constant"); false with
// the reason in `why`.
bool parseShaderConstantDeclaration(const std::vector<std::string>& words,
                                    platform::ShaderBodyConstant& constant, std::string& why);

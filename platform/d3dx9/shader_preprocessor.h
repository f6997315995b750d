// The preprocessor in front of the shader assembler: comments (// ; and
// /* */), line continuations, #define / #undef with object- and
// function-like macros, #if / #ifdef / #ifndef / #elif / #else / #endif
// with integer expressions and defined(), #include through the caller's
// ID3DXInclude, and #error. Source is content: expansion and nesting are
// bounded, and every fault is an error line, never a crash.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"

namespace platform {

// One line of preprocessed text and where it came from.
struct ShaderSourceLine {
  std::string file;  // empty for the text given to the assembler
  int line = 0;
  std::string text;
};

// The place an error names: "(12)" or "name.vsh(3)".
std::string shaderSourcePlace(const std::string& file, int line);

// Preprocesses `length` bytes of `source`. Errors are appended to `errors`
// as lines "(LINE): error: what"; returns false when there was any.
bool preprocessShader(const char* source, size_t length, const D3DXMACRO* defines,
                      ID3DXInclude* include, std::vector<ShaderSourceLine>& out,
                      std::string& errors);

}  // namespace platform

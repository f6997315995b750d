// Shader bodies as assembly text, for test failures, package dumps and the
// devices' reports of a program they could not build: one statement a line in the assembler's own syntax, so that the text of a
// vs_2_0 or ps_2_0 body assembles back to the same tokens.
#pragma once

#include <string>

#include "platform/shaders/shader_reader.h"

namespace platform {

// The text of a decoded body; instructions the reader could not decode and
// comments become comment lines.
std::string disassembleShader(const DecodedShader& program);

// Reads `count` tokens without model checks and disassembles them; the
// reader's reason when they are not a body.
std::string disassembleShaderTokens(const uint32_t* tokens, size_t count);

}  // namespace platform

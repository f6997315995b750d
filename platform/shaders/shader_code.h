// One decoded shader body as a device keeps it: its tokens, its GLSL part
// and the disassembly a report shows of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shaders/gl_shader_translator.h"

namespace platform {
namespace gl {

struct ShaderCode {
  uint32_t id = 0;  // names the body in program keys; never reused
  bool pixel = false;
  std::vector<uint32_t> tokens;
  TranslatedShader translated;
  // What a log line shows of the body: its disassembly.
  std::string listing;
};

}  // namespace gl
}  // namespace platform

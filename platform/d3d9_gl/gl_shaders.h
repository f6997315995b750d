// The shader bodies of the OpenGL device: each distinct body is decoded and
// translated once, when the first shader object with its bytes is made, and
// shared by every later object with the same bytes, so a program linked for
// one pairs with all of them. Whether the device runs shaders at all is one
// switch (shaderProgramsEnabled); without it the device reports no shader
// versions and keeps the bodies only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/shaders/shader_code.h"
#include "platform/shaders/shader_reader.h"

namespace platform {
namespace gl {

// Whether OpenGL devices report vs_2_0 and ps_2_0 and run shader programs:
// what the test interface sets, else on unless the environment says
// ENGINE_D3D9_SHADERS=0 (the fixed-function device).
bool shaderProgramsEnabled();

// What the device takes of a body: vs_2_0 and ps_2_0 held to their models,
// a pixel body writing the one render target the device draws into.
ShaderReadRules shaderReadRules();

class ShaderLibrary {
 public:
  // Decodes the body at `function` (its end found by walking its tokens) as
  // a vertex (`pixel` false) or pixel shader of model 2.0 and, when
  // `translate` is set, translates it unless a body of the same bytes
  // already was. Null with one line in `error` for a body that is refused.
  std::shared_ptr<const ShaderCode> make(const uint32_t* function, bool pixel, bool translate,
                                         std::string& error);
  // Bodies translated since the library was made.
  uint32_t translations() const { return m_translations; }

 private:
  std::unordered_map<uint64_t, std::vector<std::weak_ptr<const ShaderCode>>> m_codes;
  uint32_t m_translations = 0;
};

}  // namespace gl
}  // namespace platform

// The GLSL of a program that runs shaders: the device's text around each
// translated part (the version line, the varyings, `main()` with Direct3D's
// clip-space fix-up after a vertex shader and the fixed-function fog,
// alpha test and target write after a pixel shader), and the
// fixed-function program's stage for the half without a shader.
#pragma once

#include "platform/shaders/gl_ffp_source.h"
#include "platform/shaders/shader_code.h"

namespace platform {
namespace gl {

// `key` holds what the half without a shader needs and, for the halves
// with one, flat shading, the clip planes (vertex), fog, the alpha test
// and the target (pixel). Either shader may be null, not both.
ProgramSource shaderProgramSource(const FfpKey& key, const ShaderCode* vertex,
                                  const ShaderCode* pixel);

}  // namespace gl
}  // namespace platform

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
// and the target (pixel). Either shader may be null, not both. The
// position, the texture coordinates and the point size a vertex shader
// writes and the depth a pixel shader writes reach the driver through
// `d3d_finite` (`guards` as ffpSource takes it).
ProgramSource shaderProgramSource(const FfpKey& key, const ShaderCode* vertex,
                                  const ShaderCode* pixel, bool guards = true);

}  // namespace gl
}  // namespace platform

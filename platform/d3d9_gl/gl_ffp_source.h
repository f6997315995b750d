// The GLSL 3.30 source of the vertex and fragment programs that do what
// Direct3D's fixed-function pipeline does for one key: transforms, lighting
// in camera space, vertex and table fog, texture coordinates and their
// transforms, the texture stages, specular add, fog blend and alpha test.
// Direct3D's clip-space conventions (depth 0..1, rows from the top, pixel
// centres on integers, pre-transformed vertices) are applied in the one
// function `d3dToGl` at the end of every vertex program.
#pragma once

#include <string>

#include "platform/d3d9_gl/gl_ffp_key.h"

namespace platform {
namespace gl {

struct ProgramSource {
  std::string vertex;
  std::string fragment;
};

ProgramSource ffpSource(const FfpKey& key);

}  // namespace gl
}  // namespace platform

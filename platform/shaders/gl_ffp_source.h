// The GLSL 3.30 source of the vertex and fragment programs that do what
// Direct3D's fixed-function pipeline does for one key: transforms, lighting
// in camera space, vertex and table fog, texture coordinates and their
// transforms, the texture stages, specular add, fog blend and alpha test.
// Direct3D's clip-space conventions (depth 0..1, rows from the top, pixel
// centres on integers, pre-transformed vertices) are applied in the one
// function `d3dToGl` at the end of every vertex program.
#pragma once

#include <string>

#include "platform/shaders/gl_ffp_key.h"

namespace platform {
namespace gl {

struct ProgramSource {
  std::string vertex;
  std::string fragment;
  // What a report of a compile or link failure shows of the program
  // (empty for a fixed-function one).
  std::string listing;
};

// `guards` false leaves the values the driver is handed unguarded (see
// finiteGuardSource): for measuring what the guards cost, never for drawing.
ProgramSource ffpSource(const FfpKey& key, bool guards = true);

// The GLSL of `d3d_finite`, for a vec4 and a float, which every stage of a
// program declares: a value that is not a number becomes 0 and any other
// is held to +-2^64, so that what reaches texture sampling, the rasteriser
// and the depth test is finite and stays so through interpolation (Mesa's
// compiled sampling faults on coordinates that are not). Without `guards`
// it hands its value on as it is.
const char* finiteGuardSource(bool guards);

// The pieces a shader program's stages share with the fixed-function ones:
// the declarations of the varyings both stages of a program agree on (with
// flat shading's qualifier), the uniform `uViewport` with `vec4
// d3dToGl(vec4 clip)` (Direct3D's clip space and pixel centres into GL's),
// the uniforms of the pixel tail, and the tail itself, which takes the
// pixel's colour in `current` through fog and the alpha test (key.fogMode,
// fogTable, fogW and alphaFunc) and writes it to the target.
std::string stageVaryings(bool vertexStage, bool flat);
const char* clipSpaceSource();
const char* pixelTailUniforms();
std::string fogAndAlphaTest(const FfpKey& key);
std::string fragmentOutput(const FfpKey& key);

}  // namespace gl
}  // namespace platform
